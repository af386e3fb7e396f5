#pragma once

class EditorContext;

// Turns the laboratory's asbestos results, entered in AmianteResultsDialog, into one undoable
// step that sets the result and the colour of every sample or probe whose result changed; the
// probes and ZPSO boxes then take the colours that follow. Created once by the application context.
class ProbeResultsService
{
public:
    static constexpr const char *POSITIVE_COLOR = "#FF0000";
    static constexpr const char *NEGATIVE_COLOR = "#22c55e";

    // The context must outlive the service; its services are read at each call.
    explicit ProbeResultsService(EditorContext *context);

    // Runs the dialog and records the changes as one history entry. True when a change was
    // applied; false when a service is missing, there is no sample or probe (the user is
    // told), the dialog was cancelled or nothing changed.
    bool update_amiante_results();

private:
    EditorContext *context_;
};
