/*
 * Turns a plain Delete press in a panel's field into a deletion on the shown tab. The window is
 * looked up at each press, and its tab index decides whether the plan or the annotation side does
 * the deleting.
 */
#include "panels/delete_key_filter.h"

#include "panels/panel_window_access.h"

#include <QKeyEvent>

// A holder that answers null does not end the search, which goes on up the parents. The panel
// itself is tried as a holder only, its ancestors as holders first and then as the window.
PanelWindowAccess *find_panel_main_window(QWidget *panel)
{
    if (!panel)
        return nullptr;
    if (auto *holder = dynamic_cast<MainWindowHolder *>(panel)) {
        if (PanelWindowAccess *window = holder->panel_main_window())
            return window;
    }
    for (QWidget *widget = panel->parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *holder = dynamic_cast<MainWindowHolder *>(widget)) {
            if (PanelWindowAccess *window = holder->panel_main_window())
                return window;
        }
        if (auto *window = dynamic_cast<PanelWindowAccess *>(widget))
            return window;
    }
    return nullptr;
}

DeleteKeyFilter::DeleteKeyFilter(QWidget *panel)
    : QObject(panel)
    , parent_panel(panel)
{ }

bool DeleteKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            _delete_selection();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DeleteKeyFilter::_delete_selection()
{
    PanelWindowAccess *window = find_panel_main_window(parent_panel);
    if (!window)
        return;
    // Focus leaves the field first, so whatever the field does on losing it happens while the
    // selection still exists.
    if (QWidget *window_widget = window->panel_window_widget()) {
        if (QWidget *focused = window_widget->focusWidget())
            focused->clearFocus();
    }
    switch (window->shown_tab_index()) {
    case 0:
        if (window->plan_has_selection()) {
            // This event lives on the stack, valid only during the call.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            window->plan_handle_key_press(&press);
        }
        break;
    case 1:
        window->annotation_delete_selected_items();
        break;
    default:
        break;
    }
}

#include "moc_delete_key_filter.cpp"
