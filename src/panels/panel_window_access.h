#pragma once

#include <QKeySequence>
#include <QList>

class QKeyEvent;
class QWidget;

// What a property panel needs of the main window to act on the shown tab's selection.
// The main window implements it; panels find it by a typed look-up up their parent chain,
// since they may not include the window's own header.
class PanelWindowAccess
{
public:
    virtual ~PanelWindowAccess() = default;

    // The widget of the window (for its focused widget).
    virtual QWidget *panel_window_widget() = 0;
    // The index shown by the window's tab bar: 0 the plan, 1 the annotation; -1 without one.
    virtual int shown_tab_index() const = 0;
    // Whether the plan scene has selected items; false without a plan tab.
    virtual bool plan_has_selection() const = 0;
    // Gives a key press to the plan tab's event handler (Delete removes its selection).
    virtual void plan_handle_key_press(QKeyEvent *event) = 0;
    // The annotation tab's event handler's delete_selected_items.
    virtual void annotation_delete_selected_items() = 0;
    // Hands the keyboard focus to the annotation canvas.
    virtual void focus_annotation_canvas() = 0;
    // The keys the window's undo and redo actions hold now, as the preferences set them; a
    // window without such actions gives none, and the panels then take the standard ones.
    virtual QList<QKeySequence> history_keys() const { return {}; }
};

// A widget that holds the main window (the properties manager, the furniture panel).
class MainWindowHolder
{
public:
    virtual ~MainWindowHolder() = default;
    virtual PanelWindowAccess *panel_main_window() const = 0;
};

// The main window of a panel: the panel's own when it holds one, else the first widget up its
// chain of parents that holds one or is the window itself; null when there is none.
PanelWindowAccess *find_panel_main_window(QWidget *panel);
