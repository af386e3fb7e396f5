/*
 * Turns mouse events on the canvas into numbered sample marks and into SV or SD probe marks. For
 * samples, a left press stores the start point and adds a dashed line, moves stretch the line, and
 * the release checks the drag, takes a number and builds the record. For the other types press and
 * move do nothing; the release opens the link dialog and derives label and arrows from the ticked
 * samples. Both paths style the record and end in add_record. The start point and the line are one
 * state, set by a press and cleared by reset.
 */
#include "annotator/tools/annotator_probe_tool.h"

#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "annotator/svsd_relation_dialog.h"
#include "annotator/tools/mark_placement.h"
#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"
#include "foundation/app_errors.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/toast_notification.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/mark_layout.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPen>

#include <algorithm>

namespace probe_tool_detail {

// Reads through double, so integer and fractional JSON numbers both pass and the fraction is cut:
// 2.7 gives 2. A missing key or another type gives nullopt, which leaves the default to the
// caller.
std::optional<int> style_int(const Json &style, const char *key)
{
    const auto it = style.find(key);
    if (it != style.end() && it->is_number())
        return static_cast<int>(it->get<double>());
    return std::nullopt;
}

// Only a JSON boolean counts: a missing key, a number or the string "true" gives the fallback.
bool style_bool(const Json &style, const char *key, bool fallback)
{
    const auto it = style.find(key);
    if (it != style.end() && it->is_boolean())
        return it->get<bool>();
    return fallback;
}

} // namespace probe_tool_detail

using namespace probe_tool_detail;

CreateProbeTool::CreateProbeTool(ToolOwner *owner, QString probe_type, std::optional<ToolServices> services)
    : BaseTool(owner, std::move(services))
    , probe_type_(std::move(probe_type))
{ }

std::unique_ptr<BaseTool> CreateProbeTool::make_sample_tool(ToolOwner *owner)
{
    return std::make_unique<CreateProbeTool>(owner, QStringLiteral("prelevement"));
}

std::unique_ptr<BaseTool> CreateProbeTool::make_sv_tool(ToolOwner *owner)
{
    return std::make_unique<CreateProbeTool>(owner, QStringLiteral("sv"));
}

std::unique_ptr<BaseTool> CreateProbeTool::make_sd_tool(ToolOwner *owner)
{
    return std::make_unique<CreateProbeTool>(owner, QStringLiteral("sd"));
}

// The scene owns the preview once it is added, so without this reset the dashed line would outlive
// the tool on the canvas.
CreateProbeTool::~CreateProbeTool()
{
    reset();
}

// Returns to idle from any point of a drag. With no preview it just clears the fields, so calling
// it twice changes nothing more.
void CreateProbeTool::reset()
{
    if (QGraphicsLineItem *preview = preview_item_.get()) {
        safe_remove_item_from_scene(preview);
        delete preview;
    }
    preview_item_ = {};
    start_pos_.reset();
}

void CreateProbeTool::activate()
{
    reset();
    // Cleared here rather than in reset, which also runs on each sample press and would bring the
    // hint back at every click.
    drag_hint_shown_ = false;
    if (QGraphicsView *canvas = view())
        canvas->setDragMode(QGraphicsView::NoDrag);
}

void CreateProbeTool::deactivate()
{
    reset();
    clear_status_message();
}

void CreateProbeTool::on_press(QMouseEvent *event)
{
    if (probe_type_ != QLatin1String("prelevement") || event->button() != Qt::LeftButton)
        return;
    // A press that follows another without a release drops the earlier line before a new one is
    // made.
    reset();
    // Without a scene the start point and preview stay empty, so the release that follows places
    // nothing.
    QGraphicsScene *target = scene();
    if (!target)
        return;
    const QPointF point = scene_pos(event);
    start_pos_ = point;
    auto *preview = new TrackedGraphicsItem<QGraphicsLineItem>(QLineF(point, point));
    preview->setPen(preview_pen(Qt::yellow, 2, Qt::DashLine));
    target->addItem(preview);
    preview_item_ = preview;
}

void CreateProbeTool::on_move(QMouseEvent *event)
{
    QGraphicsLineItem *preview = preview_item_.get();
    if (!preview || !start_pos_)
        return;
    preview->setLine(QLineF(*start_pos_, scene_pos(event)));
}

void CreateProbeTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = scene_pos(event);
    if (probe_type_ == QLatin1String("prelevement"))
        finish_sample(point);
    else
        place_probe(point);
}

Json CreateProbeTool::probe_style()
{
    EditorContext *ctx = context();
    if (ctx && ctx->editor_annotator_tab())
        return ctx->editor_annotator_tab()->next_probe_style();
    return probe_style_for_next(Json::object(),
        compute_adaptive_box_size(
            ctx ? ctx->background_image_item : GraphicsItemPointer<QGraphicsPixmapItem> {}, project_manager(), 20));
}

// Each value has its own fallback: an empty style gives box size 20, line width 3 and black.
// default_head applies when the style names no arrowhead; samples pass "Plein", probes "Point".
void CreateProbeTool::apply_style(AnnotationModel &record, const Json &style, const QString &default_head)
{
    record.box_size = style_int(style, "box_size").value_or(20);
    record.line_width = style_int(style, "line_width").value_or(3);
    record.color_hex = style_text(style, "color_hex", "#000000");
    record.font_family = style_text(style, "font_family", "Arial");
    record.line_style = style_text(style, "line_style", "Plein");
    // The temporary UTF-8 bytes live until the end of this statement, long enough for the call
    // that reads them.
    record.arrowhead_style = style_text(style, "arrowhead_style", default_head.toUtf8().constData());
    record.has_box_background = style_bool(style, "has_box_background", true);
    record.show_number = style_bool(style, "show_number", true);
}

// Each exit goes through reset, so no dashed line is left behind whether the drag is refused or
// accepted. A release without a matching press finds no preview and stops at the first test.
void CreateProbeTool::finish_sample(const QPointF &release_point)
{
    if (!preview_item_ || !start_pos_) {
        reset();
        return;
    }
    // Copied because reset empties start_pos_ while the point is still needed for the record.
    const QPointF start = *start_pos_;
    // The length is |dx| + |dy|: a move of 3 and 1 gives 4 and counts as a click, while 3 and 2
    // gives 5 and places a sample.
    if ((release_point - start).manhattanLength() < MIN_DRAG_LENGTH) {
        reset();
        // A click places nothing: the user is told once how a sample is placed.
        if (!drag_hint_shown_) {
            drag_hint_shown_ = true;
            show_toast(QStringLiteral("info"), QString::fromUtf8(DRAG_HINT), ToastNotification::DEFAULT_DURATION_MS);
        }
        return;
    }
    ProjectManager *pm = project_manager();
    if (!pm) {
        reset();
        return;
    }
    const Json style = probe_style();
    auto record = std::make_shared<AnnotationModel>();
    record->id = new_record_id();
    record->probe_type = probe_type_;
    record->start_pos = start;
    record->end_pos = release_point;
    record->end_positions = { release_point };
    // The number is asked for after the drag has passed its checks. When the limit is reached, the
    // user sees the error's own message and no record is added.
    try {
        record->number = pm->get_next_number(probe_type_);
    } catch (const NumberingLimitError &error) {
        logger().warning(QStringLiteral("Prélèvement refusé : %1").arg(error.message()));
        show_toast(QStringLiteral("error"), error.message(), ToastNotification::DEFAULT_DURATION_MS);
        reset();
        return;
    }
    apply_style(*record, style, QStringLiteral("Plein"));
    // Takes the dashed line out of the scene before the mark is added.
    reset();
    add_record(std::move(record));
}

QString CreateProbeTool::probe_label(const QString &probe_type, QStringList numbers)
{
    // The list is a copy, so the caller's order is untouched. For "sv" with P10 and P2 the label
    // is "SV: P2, P10".
    std::stable_sort(numbers.begin(), numbers.end(), natural_less);
    return probe_type.toUpper() + QStringLiteral(": ") + numbers.join(QStringLiteral(", "));
}

void CreateProbeTool::place_probe(const QPointF &click)
{
    ProjectManager *pm = project_manager();
    if (!pm)
        return;
    // Grouped samples too: they keep their ids, so a probe may link to them.
    AnnotationList probes;
    bool has_sample = false;
    for (const std::shared_ptr<AnnotationModel> &record : held_samples_and_probes(pm->annotations())) {
        probes.push_back(record);
        has_sample = has_sample || record->probe_type == QLatin1String("prelevement");
    }
    // The list also holds earlier SV and SD probes, so its being non-empty is not enough: the
    // dialog shows samples only and would open with no rows.
    if (!has_sample) {
        show_toast(QStringLiteral("info"),
            QStringLiteral("Veuillez créer au moins un prélèvement avant de créer un SV ou SD."), NO_SAMPLE_TOAST_MS);
        return;
    }

    SVSDRelationDialog dialog(probes, owner()->tool_owner_widget());
    if (message_box_provider().run_dialog(dialog) != QDialog::Accepted)
        return;
    // Accepting with nothing ticked ends like a cancel, so a probe is always linked to at least
    // one sample.
    const auto linked = dialog.get_selected_probes();
    if (linked.empty())
        return;

    const Json style = probe_style();
    auto record = std::make_shared<AnnotationModel>();
    record->id = new_record_id();
    record->probe_type = probe_type_;
    record->start_pos = click;
    apply_style(*record, style, QStringLiteral("Point"));
    QStringList numbers;
    for (const auto &sample : linked) {
        // The ids keep the dialog's row order; only the label is sorted.
        numbers << sample->number;
        record->linked_probe_ids << sample->id;
    }
    // Label and style must be in place before the tips are computed, since fanned_tips works from
    // the record itself.
    record->number = probe_label(probe_type_, numbers);
    // Clear of the box the label makes, however many numbers it holds.
    record->end_positions = mark_layout::fanned_tips(*record, dialog.get_fleche_count());
    // end_pos repeats the first tip, as in a sample, where the single tip fills both fields.
    record->end_pos = record->end_positions.front();
    add_record(std::move(record));
}

// Last step of both paths. The exception's text goes to the log, while the toast shows a fixed
// sentence.
void CreateProbeTool::add_record(std::shared_ptr<AnnotationModel> record)
{
    try {
        mark_placement::add_marks(*this, { std::move(record) });
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Ajout d'un prélèvement impossible : %1").arg(QString::fromUtf8(error.what())));
        show_toast(QStringLiteral("error"), QStringLiteral("Impossible d'ajouter le prélèvement."),
            ToastNotification::DEFAULT_DURATION_MS);
    }
}

void CreateProbeTool::show_toast(const QString &kind, const QString &message, int duration_ms)
{
    EditorContext *ctx = context();
    // Without a context the shared toast manager is used, so messages still have somewhere to go.
    ToastManager &toasts = ctx ? ctx->editor_toasts() : ToastManager::get_instance();
    toasts.show(message, kind, owner()->tool_owner_widget(), duration_ms);
}
