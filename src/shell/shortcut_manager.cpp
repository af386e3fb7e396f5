/*
 * Runs one key press through a chain of rules, each of which takes it, ends the search or passes
 * it on. Fixed keys come first, then the window's action map, the tool keys from the preferences,
 * Delete from a properties panel and last the active tool. The rules keep nothing between presses;
 * they ask the window afresh which tab is shown and whether a text field has the focus. Their
 * effects go through the window, its tool managers and the annotation service calls.
 */
#include "shell/shortcut_manager.h"

#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/user_errors.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "shell/annotation_service_calls.h"
#include "shell/app_context.h"
#include "shell/shortcut_rules.h"
#include "shell/ui_main_window.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTextEdit>

#include <exception>

namespace {

// Every properties panel announces its edits with one of these signals.
bool shortcut_offers_panel_signal(const QObject *object)
{
    // The count includes inherited methods, so a subclass of a panel is recognised too; the match
    // is on the signal's name, whatever its arguments.
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal
            && (method.name() == "property_value_changed" || method.name() == "property_changed"))
            return true;
    }
    return false;
}

} // namespace

ShortcutManager::ShortcutManager(MainWindow *main_window)
    : _main_window(main_window)
{ }

bool ShortcutManager::_is_text_field_focused() const
{
    // Without a window or a focused widget the pointer is null, every cast below gives null and
    // the answer is false.
    const QWidget *focus = _main_window ? _main_window->focusWidget() : nullptr;
    return qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus)
        || qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QSpinBox *>(focus)
        || qobject_cast<const QDoubleSpinBox *>(focus) || qobject_cast<const QComboBox *>(focus);
}

bool ShortcutManager::_plan_tab_shown() const
{
    // Relies on handle_key_event having ruled out a null window. A missing tab bar counts as "not
    // the plan", so the rules then take their annotation branch.
    return _main_window->tab_bar && _main_window->tab_bar->currentIndex() == 0;
}

bool ShortcutManager::handle_key_event(QKeyEvent *event)
{
    if (!event || !_main_window || !_main_window->context)
        return false;
    // Keypad keys carry an extra modifier. Left in, it would make Delete on the keypad fail the
    // comparison with NoModifier further down.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const int key = event->key();

    Outcome outcome = Outcome::Next;
    // For the three Ctrl keys only Ctrl is required, so Ctrl+Shift+C copies as well; with Z, Shift
    // chooses redo.
    if (ctrl && key == Qt::Key_C)
        outcome = _clipboard_copy();
    else if (ctrl && key == Qt::Key_V)
        outcome = _clipboard_paste();
    else if (ctrl && key == Qt::Key_Z)
        outcome = _undo_or_redo(modifiers.testFlag(Qt::ShiftModifier));
    else if (key == Qt::Key_Space && modifiers == Qt::NoModifier)
        outcome = _space_tool_switch();
    // Next is both the starting value and a rule's way of passing, so a key without a fixed rule
    // enters the chain here.
    if (outcome == Outcome::Next)
        outcome = _action_map(event);
    if (outcome == Outcome::Next)
        outcome = _tool_key(event);
    if (outcome == Outcome::Next && key == Qt::Key_Delete && modifiers == Qt::NoModifier)
        outcome = _delete_in_panel(event);
    if (outcome == Outcome::Next)
        outcome = _active_tool(event);

    // NotHandled and a chain that ran out on Next end alike: the caller still has the key press to
    // deal with.
    if (outcome != Outcome::Handled)
        return false;
    event->accept();
    return true;
}

ShortcutManager::Outcome ShortcutManager::_clipboard_copy()
{
    // Ends the chain instead of passing on, so that no later rule, such as a copy action in the
    // map, acts on the drawing while the user is in a text field. Paste, undo and the Space switch
    // open with the same guard.
    if (_is_text_field_focused())
        return Outcome::NotHandled;
    if (_plan_tab_shown())
        return annotation_service_calls::copy_plan_selection(*_main_window->context) ? Outcome::Handled : Outcome::Next;
    QAction *copy = _main_window->actions.value(QStringLiteral("ann_copy"));
    if (copy && copy->isEnabled()) {
        copy->trigger();
        return Outcome::Handled;
    }
    return Outcome::Next;
}

ShortcutManager::Outcome ShortcutManager::_clipboard_paste()
{
    if (_is_text_field_focused())
        return Outcome::NotHandled;
    if (_plan_tab_shown())
        return annotation_service_calls::paste_plan_selection(*_main_window->context) ? Outcome::Handled
                                                                                      : Outcome::Next;
    // Unlike the plan branch, this one reports Handled whatever the paste did, so the later rules
    // do not see the key.
    annotation_service_calls::paste_selection(*_main_window->context, true);
    return Outcome::Handled;
}

ShortcutManager::Outcome ShortcutManager::_undo_or_redo(bool redo)
{
    if (_is_text_field_focused())
        return Outcome::NotHandled;
    // A failing entry has already left the history: trying again would take back (or apply)
    // a second entry the user never asked for, so the failure is only reported.
    try {
        if (redo)
            _main_window->unified_redo();
        else
            _main_window->unified_undo();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        logger().error(redo ? QStringLiteral("Erreur lors du redo: %1").arg(text)
                            : QStringLiteral("Erreur lors de l'undo: %1").arg(text));
        show_user_friendly_error(_main_window, e,
            redo ? QStringLiteral("le rétablissement de l'action") : QStringLiteral("l'annulation de l'action"));
    } catch (...) {
        logger().error(redo ? QStringLiteral("Erreur lors du redo: erreur inconnue")
                            : QStringLiteral("Erreur lors de l'undo: erreur inconnue"));
        // The exception has no name here, so the error must be built while this block is still
        // handling it.
        show_user_friendly_error(_main_window, UserError::from_current_exception(),
            redo ? QStringLiteral("le rétablissement de l'action") : QStringLiteral("l'annulation de l'action"));
    }
    // Handled even after a failure, or the action map could start an undo or redo action for the
    // same press.
    return Outcome::Handled;
}

ShortcutManager::Outcome ShortcutManager::_space_tool_switch()
{
    if (_is_text_field_focused())
        return Outcome::NotHandled;
    ToolManager *tools = _main_window->context->tool_manager.get();
    if (_plan_tab_shown() || !tools)
        return Outcome::Next;
    // No active tool gives an empty id, which matches neither name; Space then goes on to the
    // later rules, as it does with any other tool.
    const QString active = tools->get_active_tool_id().value_or(QString());
    if (active == QLatin1String("tool_edit")) {
        tools->activate_tool(QStringLiteral("tool_prelevement"));
        return Outcome::Handled;
    }
    if (active == QLatin1String("tool_prelevement")) {
        tools->activate_tool(QStringLiteral("tool_edit"));
        return Outcome::Handled;
    }
    return Outcome::Next;
}

ShortcutManager::Outcome ShortcutManager::_action_map(QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    for (const auto &[id, action] : _main_window->actions) {
        // A disabled action does not end the loop, so another one with the same key can still take
        // the press.
        if (action && !action->shortcut().isEmpty() && action->shortcut() == pressed && action->isEnabled()) {
            action->trigger();
            return Outcome::Handled;
        }
    }
    return Outcome::Next;
}

ShortcutManager::Outcome ShortcutManager::_tool_key(QKeyEvent *event)
{
    // The plan tab keeps its letters for its own tools; a text field keeps them for typing.
    ToolManager *tools = _main_window->context->tool_manager.get();
    if (_plan_tab_shown() || !tools || _is_text_field_focused())
        return Outcome::Next;
    // The keypad modifier is dropped, so a digit typed on the keypad matches a tool key set to
    // that digit.
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    const Json saved
        = _main_window->context->settings_manager->get(QStringLiteral("preferences.shortcuts"), Json::object());
    for (const QString &id : tool_key_ids()) {
        // An empty sequence means the tool has no key. If two tools held the same key, the earlier
        // in tool_key_ids would win.
        const QKeySequence key = effective_key_sequence(id, saved);
        if (!key.isEmpty() && key == pressed) {
            tools->activate_tool(id);
            return Outcome::Handled;
        }
    }
    return Outcome::Next;
}

ShortcutManager::Outcome ShortcutManager::_delete_in_panel(QKeyEvent *event)
{
    QWidget *focus = _main_window->focusWidget();
    bool in_panel = false;
    // The focus is usually on a field inside the panel, so its parents are searched too. The walk
    // starts at the focused widget, so finding a panel also proves that focus is not null.
    for (QWidget *widget = focus; widget && !in_panel; widget = widget->parentWidget())
        in_panel = shortcut_offers_panel_signal(widget);
    if (!in_panel)
        return Outcome::Next;
    // A line edit or spin box emits editingFinished when it loses the focus, so this comes before
    // the deletion.
    focus->clearFocus();
    if (_plan_tab_shown()) {
        // With nothing selected on the plan, the press goes on to the plan's active tool, the
        // focus being cleared already.
        if (!_main_window->plan_has_selection())
            return Outcome::Next;
        _main_window->plan_handle_key_press(event);
        return Outcome::Handled;
    }
    _main_window->annotation_delete_selected_items();
    return Outcome::Handled;
}

ShortcutManager::Outcome ShortcutManager::_active_tool(QKeyEvent *event)
{
    BaseTool *tool = nullptr;
    if (_plan_tab_shown()) {
        PlanDrawerTab *plan = _main_window->plan_drawer_tab_widget;
        if (plan && plan->tool_manager)
            tool = plan->tool_manager->get_active_tool();
    } else if (_main_window->context->tool_manager) {
        tool = _main_window->context->tool_manager->get_active_tool();
    }
    if (!tool)
        return Outcome::Next;
    // Accepted beforehand, so a tool refuses a key by calling ignore(); one that leaves the flag
    // alone counts as having handled it.
    event->accept();
    tool->on_key_press(event);
    return event->isAccepted() ? Outcome::Handled : Outcome::Next;
}
