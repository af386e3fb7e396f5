#pragma once

#include "foundation/json.h"

#include <QByteArray>

// JSON text as a test writes it, parsed; a test's own text is well formed.
inline Json json(const QByteArray &text)
{
    return Json::parse(text.constData(), text.constData() + text.size());
}
