/*
 * Collects clicked vertices, previews the outline and turns it into a record for the command
 * executor. While a drawing is in progress, points_ holds the placed vertices followed by one
 * floating point that follows the mouse: a press inserts ahead of it, a move overwrites it and
 * finishing drops it. Finishing, giving up and Escape all end in deactivate, which empties points_
 * and removes the preview, so the next press starts a new polygon.
 */
#include "editor/tools/base_polygon_tool.h"

#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/toast_notification.h"
#include "foundation/validators.h"
#include "project/record_conversions.h"
#include "project/record_schema.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>
#include <QPolygonF>
#include <QUuid>

#include <algorithm>
#include <exception>

const BasePolygonTool::StatusMessages BasePolygonTool::DEFAULT_STATUS {
    QStringLiteral("Cliquez pour placer le premier point. Clic droit ou Entrée pour terminer."),
    QStringLiteral("Cliquez pour ajouter un point. Clic droit ou Entrée pour terminer."),
};

BasePolygonTool::BasePolygonTool(ToolOwner *owner)
    : BasePolygonTool(owner, Options {})
{ }

// The options are taken by value and moved out field by field; the base constructor takes only the
// services, so the other fields are still intact for the members. A minimum below 3 is raised to
// 3, the fewest vertices that enclose an area, and an empty preview factory falls back to
// default_preview.
BasePolygonTool::BasePolygonTool(ToolOwner *owner, Options options)
    : BaseTool(owner, std::move(options.services))
    , model_class_(options.model_class)
    , prompt_(std::move(options.prompt))
    , min_vertices_(std::max(3, options.min_vertices))
    , model_builder_(std::move(options.model_builder))
    , command_executor_(std::move(options.command_executor))
    , preview_factory_(options.preview_factory ? std::move(options.preview_factory) : PreviewFactory(&default_preview))
    , status_messages_(options.status_messages.value_or(DEFAULT_STATUS))
{ }

BasePolygonTool::~BasePolygonTool()
{
    remove_preview();
}

void BasePolygonTool::activate()
{
    // Activated again over a drawing in progress (the scene was rebuilt): the outline goes on.
    show_status_message(points_.isEmpty() ? status_messages_.first_point : status_messages_.further_points);
}

void BasePolygonTool::deactivate()
{
    points_.clear();
    remove_preview();
    clear_status_message();
}

void BasePolygonTool::on_press(QMouseEvent *event)
{
    // A right press finishes the outline without adding a vertex where it was made.
    if (event->button() == Qt::RightButton) {
        finalize_drawing();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = vertex_at(scene_pos(event));
    if (points_.isEmpty()) {
        // The first press stores the point twice: once as the placed vertex, once as the floating
        // point.
        points_ = { point, point };
        show_status_message(status_messages_.further_points);
    } else {
        // Inserted before the floating point: with A placed and F floating, a press at B turns [A,
        // F] into [A, B, F].
        points_.insert(points_.size() - 1, point);
    }
    update_preview();
}

void BasePolygonTool::on_move(QMouseEvent *event)
{
    if (points_.isEmpty())
        return;
    points_.last() = vertex_at(scene_pos(event));
    update_preview();
}

void BasePolygonTool::on_double_click(QMouseEvent *)
{
    // Qt delivers the double click in place of the second press, so the first press has already
    // placed the vertex and none is added here.
    finalize_drawing();
}

void BasePolygonTool::on_key_press(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finalize_drawing();
        break;
    case Qt::Key_Escape:
        deactivate();
        break;
    default:
        break;
    }
}

void BasePolygonTool::update_preview()
{
    // The preview is rebuilt at each change, and the old item must go before preview_ is
    // overwritten.
    remove_preview();
    if (points_.size() < 2)
        return;
    QGraphicsItem *item = preview_factory_(*this, points_);
    if (!item)
        return;
    if (!LiveItemRegistry::contains(item)) {
        // The tool could not tell when such an item dies with a rebuilt scene.
        logger().error(QStringLiteral("Aperçu de polygone non suivi : supprimé"));
        delete_owned_item(item);
        return;
    }
    preview_ = item;
}

void BasePolygonTool::remove_preview()
{
    delete_owned_item(preview_);
}

QGraphicsItem *BasePolygonTool::default_preview(BasePolygonTool &tool, const QList<QPointF> &points)
{
    QGraphicsScene *target = tool.scene();
    // Without a scene there is no preview, but the points are still collected.
    if (!target)
        return nullptr;
    auto *item = new TrackedGraphicsItem<QGraphicsPolygonItem>(QPolygonF(points));
    item->setPen(preview_pen(QColor(QString::fromLatin1(PREVIEW_COLOR)), 2, Qt::DashLine));
    item->setBrush(Qt::NoBrush);
    target->addItem(item);
    return item;
}

void BasePolygonTool::finalize_drawing()
{
    // The extra one is the floating point. With a minimum of 3, two clicks hold three entries and
    // the drawing is dropped without a message; three clicks hold four and pass.
    if (points_.size() < min_vertices_ + 1) {
        deactivate();
        return;
    }
    // Leaves out the floating point, so the mouse position at the finish never becomes a vertex.
    const PointList vertices(points_.cbegin(), points_.cend() - 1);
    try {
        // A custom builder replaces the default one entirely, prompt included. A null record means
        // that nothing is to be added, and the executor is not called.
        std::shared_ptr<Record> record
            = model_builder_ ? model_builder_(*this, vertices) : build_default_model(vertices);
        if (record && command_executor_)
            command_executor_(*this, record);
    } catch (...) {
        // The drawing never outlives the attempt, whatever the command did.
        deactivate();
        throw;
    }
    deactivate();
}

std::shared_ptr<Record> BasePolygonTool::build_default_model(const PointList &vertices)
{
    if (!model_class_)
        return nullptr;
    Json fields = Json::object();
    fields["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Json point_list = Json::array();
    for (const QPointF &vertex : vertices)
        point_list.push_back(record_conversion::point_json(vertex));
    fields["points"] = std::move(point_list);

    if (prompt_) {
        // Asked before finalize_drawing clears the drawing, so points_ and the preview are still
        // in place during the input.
        const std::optional<QString> answer
            = run_text_input({ owner()->tool_owner_widget(), prompt_->title, prompt_->label, prompt_->default_text });
        // Cancelling and an empty answer both discard the polygon silently; only a name that fails
        // validation is reported.
        if (!answer || answer->isEmpty())
            return nullptr;
        const ValidationResult<QString> checked = validate_text_input(*answer, NAME_MAX_LENGTH, QStringLiteral("nom"));
        if (!checked.valid) {
            report_invalid_name(checked.message.value_or(QString()));
            return nullptr;
        }
        // Stores the validator's value, not the raw answer.
        fields["name"] = checked.value->toStdString();
    }
    try {
        // A failed build is logged and becomes a null record, ending like a cancelled prompt,
        // whereas an exception from the executor or a custom builder travels on through
        // finalize_drawing to the caller.
        return record_layer::build(*model_class_, fields);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Création du polygone impossible : %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void BasePolygonTool::report_invalid_name(const QString &message)
{
    QWidget *parent = owner()->tool_owner_widget();
    EditorContext *ctx = owner()->tool_context();
    // With an editor context the warning is a toast; without one it falls back to a message box.
    if (ctx)
        ctx->editor_toasts().show_warning(message, parent);
    else
        show_warning(parent, QStringLiteral("Nom invalide"), message);
}
