/*
 * Turns a click into a lead-letter record carrying the next letter and the current style. place_at
 * checks the point first and only then calls take_next_letter, because taking a letter can advance
 * the override kept on the tab; a refused point therefore uses up no letter. When no letter comes
 * back, nothing is added.
 */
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
        // The following letter is stored at once, so the next click reads that one and not the
        // same letter again.
        tab->next_plomb_letter_override = next_letter_in_sequence(letter);
        return letter;
    }
    ProjectManager *project = project_manager();
    try {
        // Without a project the letter is computed from an empty list, as on a plan with no
        // annotations.
        return compute_next_plomb_letter(project ? project->annotations() : AnnotationList {});
    } catch (const NumberingLimitError &e) {
        logger().warning(e.message());
        toast_error(e.message());
        // The missing letter makes place_at stop before it builds a record.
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
    const PlombStyle style
        = tab ? tab->next_plomb_style() : lettering_style_for_next(initial_plomb_style(), adaptive_size());
    auto record = std::make_shared<PlombModel>();
    record->id = new_record_id();
    record->position = *point.value;
    record->text = *letter;
    apply_lettering_style(*record, style, "#096A09");
    add_record(std::move(record));
}
