/*
 * Resolves the active layer's id once, writes it into the records, reveals that layer if it is
 * hidden, then hands the records to the history as a single command.
 */
#include "annotator/tools/mark_placement.h"

#include "annotator/commands/add_items_command.h"
#include "editor/editor_context.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/tool_owner.h"
#include "project/layer_record.h"
#include "project/layer_service.h"
#include "project/project_manager.h"
#include "project/record.h"

namespace mark_placement {

namespace {

// Does nothing without a context or layer service, for an id the service cannot find, or for a
// layer already visible, which therefore emits no signal.
void show_layer_for_new_marks(EditorContext *context, const QString &layer_id)
{
    LayerService *layers = context ? context->editor_layer_service() : nullptr;
    const LayerRecord *layer = layers ? layers->find_layer_by_id(layer_id) : nullptr;
    if (!layer || layer->visible)
        return;
    // Not a history step, as for a paste: the layer stays shown after an undo. The scene shows
    // the layer's items as the document tells it.
    context->editor_project_manager()->document().set_layer_visible(layer_id, true);
    // Emitted after the flag is set, so that a list refilled in response reads the new visibility.
    emit context->editor_project_manager()->project_signals->layer_manager_needs_populate();
}

} // namespace

QString active_layer_id(BaseTool &tool)
{
    ToolOwner *window = tool.main_window();
    const QString chosen = window ? window->tool_active_layer_id() : QString();
    // An empty id from the window falls back to the default as well.
    return chosen.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : chosen;
}

bool add_marks(BaseTool &tool, std::vector<std::shared_ptr<AnnotationRecord>> records)
{
    const QString layer = active_layer_id(tool);
    const std::string layer_text = layer.toStdString();
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        // Records lacking this field are left without it; null entries are skipped but stay in the
        // list.
        if (record && record->has_field("layer_id"))
            record->set_field("layer_id", layer_text);
    }
    show_layer_for_new_marks(tool.context(), layer);
    // The list is moved away here, so the layer ids must be written before.
    return tool.execute_command(std::make_unique<AddItemsCommand>(tool.context(), std::move(records)));
}

} // namespace mark_placement
