/*
 * Recognises property panels in two independent ways, by C++ type and by declared signals.
 */
#include "editor/property_panel.h"

#include <QMetaMethod>
#include <QObject>

PropertyPanel *as_property_panel(QObject *object)
{
    // A cross-cast between unrelated bases, resolved at run time; a null object gives null.
    return dynamic_cast<PropertyPanel *>(object);
}

bool is_property_panel(const QObject *object)
{
    if (!object)
        return false;
    const QMetaObject *meta = object->metaObject();
    // Starting at 0 takes in inherited signals too.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        const QByteArray name = method.name();
        if (name == "property_value_changed" || name == "property_changed")
            return true;
    }
    return false;
}
