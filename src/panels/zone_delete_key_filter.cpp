/*
 * Event filter, owned by the panel, that turns a plain press of Delete into the panel's
 * delete_requested signal and passes other events on.
 */
#include "panels/zone_delete_key_filter.h"

#include "panels/zone_properties_panel.h"

#include <QEvent>
#include <QKeyEvent>

ZoneDeleteKeyFilter::ZoneDeleteKeyFilter(ZonePropertiesPanel *panel)
    : QObject(panel)
    , panel_(panel)
{ }

bool ZoneDeleteKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Delete carries the keypad flag, which is no modifier of the user's.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
            emit panel_->delete_requested();
            // Returning true ends the event here, so the field keeps its text.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_zone_delete_key_filter.cpp"
