#pragma once

#include <QString>

#include <memory>
#include <vector>

class AnnotationRecord;
class BaseTool;

// Where every annotation tool hands over the marks it made: onto the layer current in the
// layer list ("Calque actif" on the canvas), through one AddItemsCommand on the annotation
// history. Hiding or removing that layer then acts on what was just placed.
namespace mark_placement {

// The layer current in the tool's main window's layer list; "default" without one.
QString active_layer_id(BaseTool &tool);

// Puts every record on the active layer and adds them all in one AddItemsCommand. A hidden
// active layer is shown again first: a mark placed on it would vanish at the next refresh of
// the layers. False when there was no history to run the command; errors of the command reach
// the caller.
bool add_marks(BaseTool &tool, std::vector<std::shared_ptr<AnnotationRecord>> records);

} // namespace mark_placement
