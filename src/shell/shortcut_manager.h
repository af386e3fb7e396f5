#pragma once

class MainWindow;
class QKeyEvent;

// The main window's handler of the key presses that no enabled action took. It tries, in this
// order: the current tab's clipboard keys, undo and redo, the Space switch between the edit
// and sample tools, the keys of the action map, the annotation tools' keys, Delete inside a
// properties panel, and the active tool's own keys. Interface thread only; holds no state
// besides the window.
class ShortcutManager
{
public:
    explicit ShortcutManager(MainWindow *main_window);

    // True when the key was handled; the event is then accepted.
    bool handle_key_event(QKeyEvent *event);
    // A line, text or plain-text edit, a spin box, double spin box, combo or font combo box
    // (subclasses included) holds the window's focus.
    bool _is_text_field_focused() const;

private:
    // Each rule: handled, not handled (the dispatch ends), or no answer (the next rule).
    enum class Outcome { Handled, NotHandled, Next };
    Outcome _clipboard_copy();
    Outcome _clipboard_paste();
    Outcome _undo_or_redo(bool redo);
    Outcome _space_tool_switch();
    Outcome _action_map(QKeyEvent *event);
    Outcome _tool_key(QKeyEvent *event);
    Outcome _delete_in_panel(QKeyEvent *event);
    Outcome _active_tool(QKeyEvent *event);
    bool _plan_tab_shown() const;

    MainWindow *_main_window;
};
