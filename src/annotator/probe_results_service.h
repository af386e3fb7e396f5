#pragma once

class EditorContext;

// Turns the laboratory's asbestos results, entered in AmianteResultsDialog, into one undoable
// step that sets the result and the colour of every sample or unlinked probe whose result
// changed; the linked probes and ZPSO boxes take, in that same step, the colours and results that
// follow (the document's rules). Created once by the application context.
class ProbeResultsService
{
public:
    // The context must outlive the service; its services are read at each call.
    explicit ProbeResultsService(EditorContext *context);

    // Runs the dialog and records the changes as one history entry. True when a change was
    // applied; false when a service is missing, there is no sample or probe (the user is
    // told), the dialog was cancelled or nothing changed.
    bool update_amiante_results();

private:
    EditorContext *context_;
};
