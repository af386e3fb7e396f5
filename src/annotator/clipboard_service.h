#pragma once

#include "project/project_state.h"

#include <QString>

class EditorContext;

// Copies the selected objects of either tab to the system clipboard as JSON text and pastes
// them back as new objects through the history, so that a paste is undoable. The clipboard
// holds the copy: a paste can be repeated and always offsets from the copied coordinates.
// Holds only the context and reads the services from it at each use; the plan's side goes
// through the plan tab's PlanClipboardTarget. Interface thread only.
class ClipboardService
{
public:
    // Objects within this distance of a copied sample, probe or ZPSO box are taken for its
    // label and left out of the copy.
    static constexpr double NEARBY_TEXT_MARGIN = 10.0;

    explicit ClipboardService(EditorContext *context);

    // False when nothing was copied; no message is shown for it.
    bool copy_selection();
    // False when nothing was pasted: no usable clipboard text, a hidden layer left hidden,
    // records that could not be built (told in a warning toast) or the item limit.
    bool paste_selection(bool in_place = false);
    bool copy_plan_selection();
    bool paste_plan_selection(bool in_place = false);

private:
    // Answers whether the paste may go on into the target layer (it may show the layer).
    bool ensure_layer_visible(const QString &layer_id);
    QString active_layer_id() const;

    EditorContext *context_;
};
