#pragma once

#include "editor/tools/base_tool.h"

#include <memory>

class AnnotationRecord;
class AnnotatorTab;
class QString;

// Base of the tools that place one annotation where the left button is released (texts, lead
// letters, shapes, logos): the view stops dragging while they are active, and they share the
// size of new marks taken from the background, the refusal toasts and the one add command.
class ClickPlacementTool : public BaseTool
{
public:
    explicit ClickPlacementTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);

    // The view's drag mode becomes none; nothing else changes.
    void activate() override;
    // Ignores every button but the left one, then hands the scene point to place_at.
    void on_release(QMouseEvent *event) override;

    // What the tool does at a left release on `scene_point`. May run modal dialogs; must add
    // at most one command, and none after a refusal.
    virtual void place_at(const QPointF &scene_point) = 0;

    // The size of new marks from the shown background (1.5 % of its shorter side within 15
    // and 100), 20 without one.
    int adaptive_size();
    // The annotation tab of the main window, or null (a tool without a window, in tests).
    AnnotatorTab *annotator_tab();

protected:
    // Refusals reach the user as toasts on the tool's window.
    void toast_warning(const QString &message);
    void toast_error(const QString &message);
    // Adds the record on the active layer through one AddItemsCommand on the annotation history.
    void add_record(std::shared_ptr<AnnotationRecord> record);
};
