/*
 * Keeps an event filter on the focused widget inside the scope and catches its ShortcutOverride
 * events, with which a field can claim a key before shortcuts run. For an undo or redo key, typed
 * input is reported first, then the event is withheld from the field.
 */
#include "panels/panel_history_keys.h"

#include "panels/panel_window_access.h"
#include "panels/pending_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

bool is_history_key(const QKeyEvent &key, const QList<QKeySequence> &window_keys)
{
    const QKeyCombination pressed(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key()));
    // The window's keys replace the standard ones entirely: if it holds only Ctrl+U, Ctrl+Z gives
    // false here.
    if (!window_keys.isEmpty())
        return window_keys.contains(QKeySequence(pressed));
    if (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo))
        return true;
    return pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Z)
        || pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
        || pressed == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
}

} // namespace

PanelHistoryKeys::PanelHistoryKeys(QWidget *scope)
    : QObject(scope)
    , scope_(scope)
{
    connect(qApp, &QApplication::focusChanged, this, &PanelHistoryKeys::_on_focus_changed);
}

void PanelHistoryKeys::_on_focus_changed(QWidget *, QWidget *now)
{
    // The QPointer is null once the watched widget is destroyed, so a dead object is not touched.
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = now && scope_->isAncestorOf(now) ? now : nullptr;
    if (watched_)
        watched_->installEventFilter(this);
}

bool PanelHistoryKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || watched != watched_)
        return false;
    const PanelWindowAccess *window = find_panel_main_window(scope_);
    if (!is_history_key(*static_cast<QKeyEvent *>(event), window ? window->history_keys() : QList<QKeySequence>()))
        return false;
    report_typed_input(scope_);
    // Left unclaimed, the key goes on to the window's undo and redo actions.
    event->ignore();
    // True stops the event before the field can accept the key for its own editing.
    return true;
}

#include "moc_panel_history_keys.cpp"
