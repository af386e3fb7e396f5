#include "annotator/tools/create_zpso_tool.h"

#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "annotator/tools/mark_placement.h"
#include "annotator/zpso_dialog.h"
#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/toast_notification.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/mark_layout.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <algorithm>

CreateZPSOTool::CreateZPSOTool(ToolOwner *owner, std::optional<ToolServices> services)
    : BaseTool(owner, std::move(services))
{ }

void CreateZPSOTool::activate()
{
    try {
        run_dialog();
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Création de la ZPSO impossible : %1").arg(QString::fromUtf8(error.what())));
        show_toast(QStringLiteral("error"), QStringLiteral("Impossible de créer la ZPSO."),
            ToastNotification::DEFAULT_DURATION_MS);
    }
    // The tool manager already records this tool as active, so the switch below is a plain
    // second switch that deactivates it.
    EditorContext *ctx = context();
    if (ctx && ctx->editor_annotator_tab())
        ctx->editor_annotator_tab()->activate_default_tool();
}

void CreateZPSOTool::run_dialog()
{
    ProjectManager *pm = project_manager();
    if (!pm)
        return;
    // Grouped samples and probes keep their ids, so a box may link to them as to any other.
    const std::vector<std::shared_ptr<AnnotationModel>> records = held_samples_and_probes(pm->annotations());
    if (records.empty()) {
        show_toast(
            QStringLiteral("info"), QStringLiteral("Aucun sondage n'a été créé sur ce plan."), NO_PROBE_TOAST_MS);
        return;
    }
    // The dock shows, behind the dialog, the style the box will take (the manager announces
    // the switch only once the activation is over, by then back at the default tool).
    EditorContext *ctx = context();
    if (ctx && ctx->editor_annotator_tab())
        ctx->editor_annotator_tab()->on_tool_activated(QStringLiteral("tool_zpso"));
    ZPSODialog dialog(records, owner()->tool_owner_widget());
    if (message_box_provider().run_dialog(dialog) != QDialog::Accepted)
        return;
    const auto chosen = dialog.get_selected_probes();
    if (chosen.empty()) {
        show_toast(QStringLiteral("warning"), QStringLiteral("Aucun sondage n'a été coché."),
            ToastNotification::DEFAULT_DURATION_MS);
        return;
    }
    create_zpso_from_selection(chosen, dialog.get_fleche_count());
}

QString CreateZPSOTool::zpso_label(QStringList numbers)
{
    std::stable_sort(numbers.begin(), numbers.end(), natural_less);
    return QString::fromLatin1("ZPSO: ") + numbers.join(QStringLiteral(", "));
}

std::shared_ptr<ZPSOModel> CreateZPSOTool::build_record(const std::vector<std::shared_ptr<AnnotationModel>> &records,
    int arrow_count, const QString &layer_id, const Json &style)
{
    auto box = std::make_shared<ZPSOModel>();
    box->id = new_record_id();
    box->layer_id = layer_id;
    box->box_size = style_value<int>(style, "box_size", 20);
    box->line_width = style_value<int>(style, "line_width", 3);
    box->color_hex = style_text(style, "color_hex", "#000000");
    box->font_family = style_text(style, "font_family", "Arial");
    box->line_style = style_text(style, "line_style", "Plein");
    box->arrowhead_style = style_text(style, "arrowhead_style", "Point");
    box->has_box_background = style_value<bool>(style, "has_box_background", true);

    QPointF sum;
    QStringList numbers;
    for (const auto &record : records) {
        sum += record->start_pos;
        numbers << record->number;
        box->linked_probe_ids << record->id;
    }
    const QPointF start
        = (records.empty() ? QPointF() : sum / double(records.size())) + QPointF(BOX_OFFSET, BOX_OFFSET);
    box->start_pos = start;
    box->position = start;
    box->text = zpso_label(numbers);
    // The tips clear of the box the label makes, however many numbers it holds; without an
    // arrow, end_pos is where one would point.
    const PointList tips = mark_layout::fanned_tips(*box, arrow_count);
    box->end_pos = tips.front();
    if (arrow_count <= 0)
        box->end_positions.clear();
    else
        box->end_positions = tips;
    return box;
}

void CreateZPSOTool::create_zpso_from_selection(
    const std::vector<std::shared_ptr<AnnotationModel>> &records, int arrow_count)
{
    if (records.empty())
        return;
    EditorContext *ctx = context();
    // The box takes the size samples take: the background's until the user chooses one.
    const Json style = ctx && ctx->editor_annotator_tab()
        ? ctx->editor_annotator_tab()->next_probe_style()
        : probe_style_for_next(Json::object(),
            compute_adaptive_box_size(
                ctx ? ctx->background_image_item : GraphicsItemPointer<QGraphicsPixmapItem> {}, project_manager(), 20));
    auto box = build_record(records, arrow_count, mark_placement::active_layer_id(*this), style);
    mark_placement::add_marks(*this, { std::move(box) });
}

void CreateZPSOTool::show_toast(const QString &kind, const QString &message, int duration_ms)
{
    EditorContext *ctx = context();
    ToastManager &toasts = ctx ? ctx->editor_toasts() : ToastManager::get_instance();
    toasts.show(message, kind, owner()->tool_owner_widget(), duration_ms);
}
