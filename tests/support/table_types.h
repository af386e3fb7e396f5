#pragma once

// Types that several tests carry in their data-table columns, declared for Qt Test once: a
// folder's test files are compiled together, where a second declaration would clash.

#include "project/handle_type.h"
#include "project/record.h"

#include <QMetaType>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(std::optional<HandleType>)
Q_DECLARE_METATYPE(std::shared_ptr<PlanRecord>)

// "No handle" in a column of expected handles.
inline std::optional<HandleType> no_handle()
{
    return std::nullopt;
}
