/*
 * Lets the user drag a rectangle over the photo and, once confirmed, runs a CropCommand with it.
 * The press creates the rubber item, moves stretch it from the press point, and the release reads
 * its rectangle and removes it. reset() is the common clean-up for a new press, a release, a tool
 * switch and destruction, so it must work with or without a rubber.
 */
#include "annotator/tools/crop_tool.h"

#include "annotator/annotator_tab.h"
#include "annotator/commands/image_transform_commands.h"
#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"
#include "foundation/message_boxes.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPen>

CropTool::~CropTool()
{
    reset();
}

void CropTool::activate()
{
    reset();
}

void CropTool::deactivate()
{
    reset();
}

void CropTool::reset()
{
    // The tracked pointer reads null once the scene has deleted the rubber, which prevents a
    // second delete. Otherwise the item leaves the scene first, as the tool then has to delete it
    // itself.
    if (QGraphicsRectItem *rubber = rubber_.get()) {
        safe_remove_item_from_scene(rubber);
        delete rubber;
    }
    rubber_ = {};
    press_point_.reset();
}

void CropTool::on_press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QGraphicsScene *target = scene();
    if (!target)
        return;
    // A press whose release never arrived would otherwise leave its rubber on the scene.
    reset();
    const QPointF point = scene_pos(event);
    press_point_ = point;
    auto *rubber = new TrackedGraphicsItem<QGraphicsRectItem>(QRectF(point, point));
    rubber->setPen(preview_pen(rubber_colour(), PEN_WIDTH, Qt::SolidLine));
    QColor fill = rubber_colour();
    fill.setAlpha(FILL_ALPHA);
    rubber->setBrush(fill);
    target->addItem(rubber);
    rubber_ = rubber;
}

void CropTool::on_move(QMouseEvent *event)
{
    QGraphicsRectItem *rubber = rubber_.get();
    if (!rubber || !press_point_)
        return;
    // Dragging up or left gives negative sides; normalising keeps the rectangle valid in each
    // direction.
    rubber->setRect(QRectF(*press_point_, scene_pos(event)).normalized());
}

void CropTool::on_release(QMouseEvent *event)
{
    QGraphicsRectItem *rubber = rubber_.get();
    if (!rubber || event->button() != Qt::LeftButton) {
        // A rubber that died with a rebuild leaves nothing to crop but its press point.
        if (!rubber && event->button() == Qt::LeftButton)
            reset();
        return;
    }
    const QRectF rect = rubber->rect().normalized();
    // The rectangle was copied just above because this call deletes the rubber.
    reset();
    if (rect.width() < MIN_SIZE || rect.height() < MIN_SIZE)
        return;

    ToolOwner *window = main_window();
    const bool confirmed
        = ask_yes_no(window ? window->tool_owner_widget() : nullptr, QStringLiteral("Confirmer le rognage"),
            QStringLiteral("Rogner l'image selon cette sélection\u00a0?"), QStringLiteral("no"),
            QStringLiteral("Les annotations hors de la zone seront perdues. Cette action est annulable (Ctrl+Z)."));
    if (confirmed)
        execute_command(std::make_unique<CropCommand>(context(), rect));
    reset();
    // A refusal also leaves the tool; only a rectangle that is too small keeps it active.
    return_to_default_tool();
}

void CropTool::return_to_default_tool()
{
    EditorContext *app = context();
    if (app && app->editor_annotator_tab())
        app->editor_annotator_tab()->activate_default_tool();
}
