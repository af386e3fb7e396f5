/*
 * Shared behaviour for tools that act on a single left release. The release is turned into a scene
 * point and passed to the subclass's place_at, which can call back for the mark size, the tab, a
 * message to the user and the final add. The helpers that use the editor context also work when
 * there is none.
 */
#include "annotator/tools/click_placement_tool.h"

#include "annotator/annotator_tab.h"
#include "annotator/tools/mark_placement.h"
#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "foundation/toast_notification.h"
#include "project/domain_logic.h"
#include "project/record.h"

#include <QGraphicsView>
#include <QMouseEvent>

ClickPlacementTool::ClickPlacementTool(ToolOwner *owner, std::optional<ToolServices> services)
    : BaseTool(owner, std::move(services))
{ }

void ClickPlacementTool::activate()
{
    if (QGraphicsView *canvas = view())
        canvas->setDragMode(QGraphicsView::NoDrag);
}

void ClickPlacementTool::on_release(QMouseEvent *event)
{
    if (!event || event->button() != Qt::LeftButton)
        return;
    place_at(scene_pos(event));
}

int ClickPlacementTool::adaptive_size()
{
    EditorContext *ctx = context();
    // An empty item pointer stands for the absent background, with 20 passed as the fallback size.
    if (!ctx)
        return compute_adaptive_box_size(GraphicsItemPointer<QGraphicsPixmapItem>(), project_manager(), 20);
    return compute_adaptive_box_size(ctx->background_image_item, project_manager(), 20);
}

AnnotatorTab *ClickPlacementTool::annotator_tab()
{
    EditorContext *ctx = context();
    return ctx ? ctx->editor_annotator_tab() : nullptr;
}

// Without a context there is no toast manager to ask, so the same text appears in a message box
// instead.
void ClickPlacementTool::toast_warning(const QString &message)
{
    EditorContext *ctx = context();
    QWidget *parent = owner()->tool_owner_widget();
    if (ctx)
        ctx->editor_toasts().show_warning(message, parent);
    else
        show_warning(parent, QStringLiteral("Attention"), message);
}

void ClickPlacementTool::toast_error(const QString &message)
{
    EditorContext *ctx = context();
    QWidget *parent = owner()->tool_owner_widget();
    if (ctx)
        ctx->editor_toasts().show_error(message, parent);
    else
        show_error(parent, QStringLiteral("Erreur"), message);
}

void ClickPlacementTool::add_record(std::shared_ptr<AnnotationRecord> record)
{
    // A null record is dropped here and never reaches the add command.
    if (!record)
        return;
    mark_placement::add_marks(*this, { std::move(record) });
}
