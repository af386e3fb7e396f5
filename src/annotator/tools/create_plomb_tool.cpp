#include "annotator/tools/create_plomb_tool.h"

#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "foundation/app_errors.h"
#include "foundation/logger.h"
#include "foundation/validators.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <algorithm>


CreatePlombTool::CreatePlombTool(ToolOwner *owner, std::optional<ToolServices> services)
    : ClickPlacementTool(owner, std::move(services))
{ }

std::optional<QString> CreatePlombTool::take_next_letter()
{
    AnnotatorTab *tab = annotator_tab();
    if (tab && tab->next_plomb_letter_override) {
        const QString letter = tab->next_plomb_letter_override->toUpper();
        tab->next_plomb_letter_override = next_letter_in_sequence(letter);
        return letter;
    }
    ProjectManager *project = project_manager();
    try {
        return compute_next_plomb_letter(project ? project->annotations() : AnnotationList {});
    } catch (const NumberingLimitError &e) {
        logger().warning(e.message());
        toast_error(e.message());
        return std::nullopt;
    }
}

void CreatePlombTool::place_at(const QPointF &scene_point)
{
    const ValidationResult<QPointF> point = validate_coordinates(scene_point.x(), scene_point.y());
    if (!point.valid) {
        toast_warning(point.message.value_or(QString()));
        return;
    }
    const std::optional<QString> letter = take_next_letter();
    if (!letter)
        return;

    AnnotatorTab *tab = annotator_tab();
    const PlombStyle style = tab ? tab->last_used_plomb_style : initial_plomb_style();
    auto record = std::make_shared<PlombModel>();
    record->id = new_record_id();
    record->position = *point.value;
    record->text = *letter;
    const int style_size = style_value<int>(style, "font_size", 0);
    record->font_size = style_size > 0 ? style_size : std::max(12, int(adaptive_size() * 1.3));
    record->color_hex = style_text(style, "color_hex", "#096A09");
    record->font_family = style_text(style, "font_family", "Arial");
    record->is_bold = style_value<bool>(style, "is_bold", false);
    record->is_italic = style_value<bool>(style, "is_italic", false);
    record->has_background = style_value<bool>(style, "has_background", false);
    record->has_border = style_value<bool>(style, "has_border", false);
    record->background_color = style_text(style, "background_color", "#FFFFFF");
    record->border_color = style_text(style, "border_color", "#000000");
    add_record(std::move(record));
}
