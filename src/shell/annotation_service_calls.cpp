/*
 * Forwards menu and key commands to the services held by the AppContext, and skips a command whose
 * service is null. The annotation commands pass through with_action_handler, which makes that test
 * in one place; the two plan commands ask clipboard_service directly, because they have a result
 * to return.
 */
#include "shell/annotation_service_calls.h"

#include "annotator/annotator_action_handler.h"
#include "annotator/clipboard_service.h"
#include "shell/app_context.h"

namespace annotation_service_calls {

namespace {

// Runs an operation of the annotation action handler when the context has one (a bare test
// context may not).
template<typename Call>
void with_action_handler(AppContext &context, Call call)
{
    // The call runs before this function returns, so a lambda may capture its caller's arguments
    // by reference, as flip_project does with mode.
    if (context.annotator_action_handler)
        call(*context.annotator_action_handler);
}

} // namespace

void copy_selection(AppContext &context)
{
    with_action_handler(context, [](AnnotatorActionHandler &h) { h.copy_selection(); });
}

void paste_selection(AppContext &context, bool in_place)
{
    with_action_handler(context, [in_place](AnnotatorActionHandler &h) { h.paste_selection(in_place); });
}

void duplicate_selection(AppContext &context, bool with_offset)
{
    with_action_handler(context, [with_offset](AnnotatorActionHandler &h) { h.duplicate_selection(with_offset); });
}

void deselect_all(AppContext &context)
{
    with_action_handler(context, [](AnnotatorActionHandler &h) { h.deselect_all(); });
}

void rename_selected(AppContext &context)
{
    with_action_handler(context, [](AnnotatorActionHandler &h) { h.rename_selected(); });
}

void bring_to_front(AppContext &context)
{
    with_action_handler(context, [](AnnotatorActionHandler &h) { h.bring_to_front(); });
}

void send_to_back(AppContext &context)
{
    with_action_handler(context, [](AnnotatorActionHandler &h) { h.send_to_back(); });
}

void update_amiante_results(AppContext &context)
{
    with_action_handler(context, [](AnnotatorActionHandler &h) { h.update_amiante_results(); });
}

void rotate_project(AppContext &context, int angle)
{
    with_action_handler(context, [angle](AnnotatorActionHandler &h) { h.rotate_project(angle); });
}

void flip_project(AppContext &context, const QString &mode)
{
    with_action_handler(context, [&mode](AnnotatorActionHandler &h) { h.flip_project(mode); });
}

bool copy_plan_selection(AppContext &context)
{
    // False both when there is no service and when the service reports that it copied nothing. The
    // order of the && keeps a null service from being called.
    return context.clipboard_service && context.clipboard_service->copy_plan_selection();
}

bool paste_plan_selection(AppContext &context)
{
    return context.clipboard_service && context.clipboard_service->paste_plan_selection();
}

} // namespace annotation_service_calls
