#include "annotator/tools/create_text_tool.h"

#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "editor/tools/tool_owner.h"
#include "foundation/message_box_provider.h"
#include "foundation/validators.h"
#include "project/annotation_models.h"
#include "project/record.h"
#include "project/record_conversions.h"

CreateTextTool::CreateTextTool(ToolOwner *owner, std::optional<ToolServices> services)
    : ClickPlacementTool(owner, std::move(services))
{ }

void CreateTextTool::place_at(const QPointF &scene_point)
{
    // A text too long stays in the question with the reason, for the user to shorten: what
    // was typed is never thrown away.
    TextInputRequest question { owner()->tool_owner_widget(), QStringLiteral("Ajouter du Texte"),
        QStringLiteral("Texte\u00a0:"), QStringLiteral("Nouveau Texte") };
    question.refusal = [](const QString &typed) -> std::optional<QString> {
        const ValidationResult<QString> checked = validate_text_input(typed, TEXT_MAX_LENGTH, QStringLiteral("texte"));
        if (checked.valid)
            return std::nullopt;
        return QStringLiteral("%1\u00a0: il compte %2 caractères. Raccourcissez-le pour l'ajouter.")
            .arg(checked.message.value_or(QString()))
            .arg(typed.toUcs4().size());
    };
    const std::optional<QString> answer = run_text_input(question);
    if (!answer || answer->isEmpty())
        return;
    const ValidationResult<QPointF> point = validate_coordinates(scene_point.x(), scene_point.y());
    if (!point.valid) {
        toast_warning(point.message.value_or(QString()));
        return;
    }
    const ValidationResult<QString> text = validate_text_input(*answer, TEXT_MAX_LENGTH, QStringLiteral("texte"));
    if (!text.valid) {
        toast_warning(text.message.value_or(QString()));
        return;
    }
    auto record = std::make_shared<TextModel>();
    record->id = new_record_id();
    record->position = *point.value;
    record->text = *text.value;
    // What the text tool's page shows: the remembered text style, sized by the background
    // until a size is chosen.
    AnnotatorTab *tab = annotator_tab();
    apply_lettering_style(*record,
        tab ? tab->next_text_style() : lettering_style_for_next(initial_text_style(), adaptive_size()), "#000000");
    add_record(std::move(record));
}
