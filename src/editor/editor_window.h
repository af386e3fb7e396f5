#pragma once

#include "editor/tools/tool_owner.h"
#include "project/image_adjustment_settings.h"

#include <QPointer>
#include <QString>

class QWidget;

// What the editors ask of the main window beyond what a tool owner answers: the annotation
// tab's actions, the icons, the image adjustments the window holds, and the welcome screen over
// the empty canvas. The main window implements it; the editors see the window only through it
// (its ToolOwner answers give the dialog parent, the canvas, the status bar, the tab shown and
// the layer current). Interface thread only.
class EditorWindow : public ToolOwner
{
public:
    // The annotation tab's undo, redo, delete and selection-count displays, after a change of
    // selection. Must not change the selection.
    virtual void update_undo_redo_actions() = 0;
    // "resources/icons/common/<name>.png" under the resource folder; the file may be missing.
    virtual QString get_icon_path(const QString &icon_name) const = 0;
    // Enables the group and ungroup actions of the annotation tab.
    virtual void editor_set_group_actions_enabled(bool can_group, bool can_ungroup) = 0;
    // The adjustments the window's panel shows (the panel writes them into the window).
    virtual ImageAdjustmentSettings editor_image_adjustments() const = 0;
    // A background is shown: the adjustment panel becomes usable.
    virtual void editor_enable_image_adjustments() = 0;
    // A new start page for the empty canvas, a child of the viewport, styled from the theme,
    // not shown yet. The caller places it, shows it and records it in editor_welcome_screen.
    virtual QWidget *editor_make_welcome_screen(QWidget *viewport) = 0;
    // The start page shown now (null for none); the view manager alone sets it.
    virtual QPointer<QWidget> &editor_welcome_screen() = 0;
};
