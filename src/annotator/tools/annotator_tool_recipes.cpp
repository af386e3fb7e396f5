/*
 * Maps each tool id of the annotation tab to a function that builds the tool for an owner. Most
 * rows use one template; the three probe rows share a class and differ in the type string their
 * factory passes, and the logo class serves two rows, with and without a preloaded picture.
 */
#include "annotator/tools/annotator_tool_recipes.h"

#include "annotator/tools/annotator_probe_tool.h"
#include "annotator/tools/create_highlight_tool.h"
#include "annotator/tools/create_logo_tool.h"
#include "annotator/tools/create_plomb_tool.h"
#include "annotator/tools/create_shape_tool.h"
#include "annotator/tools/create_text_tool.h"
#include "annotator/tools/create_zone_tool.h"
#include "annotator/tools/create_zpso_tool.h"
#include "annotator/tools/crop_tool.h"
#include "annotator/tools/edit_tool.h"
#include "editor/tools/base_tool.h"
#include "foundation/amiante_logo.h"

namespace {

// Fits any tool that can be built from the owner alone; further constructor parameters take their
// defaults.
template <class Tool> std::unique_ptr<BaseTool> annotator_tool_of(ToolOwner *owner)
{
    return std::make_unique<Tool>(owner);
}

// The logo tool that places the carried asbestos symbol without asking for a file.
std::unique_ptr<BaseTool> asbestos_logo_tool(ToolOwner *owner)
{
    // With a preloaded picture, place_at skips the file dialog and otherwise runs as for a chosen
    // logo.
    return std::make_unique<CreateLogoTool>(owner, QString::fromLatin1(LOGO_AMIANTE_B64));
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<ToolManager::ToolRecipe> &annotator_tool_recipes()
{
    // One row per tool, in palette order; a tool joins by replacing its factory.
    static const std::vector<ToolManager::ToolRecipe> recipes {
        { "tool_edit", annotator_tool_of<EditTool> },
        { "tool_prelevement", CreateProbeTool::make_sample_tool },
        { "tool_sv", CreateProbeTool::make_sv_tool },
        { "tool_sd", CreateProbeTool::make_sd_tool },
        { "tool_zpso", annotator_tool_of<CreateZPSOTool> },
        { "tool_text", annotator_tool_of<CreateTextTool> },
        { "tool_plomb", annotator_tool_of<CreatePlombTool> },
        { "tool_zone", annotator_tool_of<CreateZoneTool> },
        { "tool_shape", annotator_tool_of<CreateShapeTool> },
        { "tool_logo", annotator_tool_of<CreateLogoTool> },
        { "tool_amiante", asbestos_logo_tool },
        { "tool_highlight", annotator_tool_of<CreateHighlightTool> },
        { "tool_crop", annotator_tool_of<CropTool> },
    };
    return recipes;
}
