/*
 * Maps a QVariant to a JSON value by its stored type, with text as the form for types the switch
 * does not list.
 */
#include "project/property_changes.h"

#include <QMetaType>
#include <QVariant>

Json property_value_to_json(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    default:
        break;
    }
    // Tested after the switch, so a null QString has already returned as an empty text, not as
    // null.
    if (!value.isValid() || value.isNull())
        return nullptr;
    return value.toString().toStdString();
}
