#pragma once

#include "project/handle_type.h"

#include <Qt>

#include <optional>

// The pointer shape over a handle of a selected item, the same in both tabs' edit tools: the
// arrow over no handle and over an item's body.
Qt::CursorShape cursor_for_handle(const std::optional<HandleType> &handle);
