#pragma once

#include "editor/tools/tool_manager.h"

#include <vector>

// The thirteen tools of the annotation tab, one row each in palette order (id and factory): the
// table the window's ToolManager is built over.
const std::vector<ToolManager::ToolRecipe> &annotator_tool_recipes();
