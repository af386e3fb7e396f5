#include "shell/annotation_service_calls.h"

#include "annotator/transform_service.h"
#include "shell/app_context.h"

#if __has_include("annotator/annotator_action_handler.h")
#include "annotator/annotator_action_handler.h"
#define QUORVIN_SERVICE_CALLS_HAVE_ACTION_HANDLER 1
#endif
#if __has_include("annotator/clipboard_service.h")
#include "annotator/clipboard_service.h"
#define QUORVIN_SERVICE_CALLS_HAVE_CLIPBOARD 1
#endif

namespace annotation_service_calls {

#ifdef QUORVIN_SERVICE_CALLS_HAVE_ACTION_HANDLER
#define QUORVIN_WITH_ACTION_HANDLER(call)                                                                             \
    do {                                                                                                               \
        if (context.annotator_action_handler)                                                                          \
            context.annotator_action_handler->call;                                                                    \
    } while (false)
#else
// Until the action handler exists its entries do nothing.
#define QUORVIN_WITH_ACTION_HANDLER(call) static_cast<void>(context)
#endif

void copy_selection(AppContext &context)
{
    QUORVIN_WITH_ACTION_HANDLER(copy_selection());
}

void paste_selection(AppContext &context, bool in_place)
{
    Q_UNUSED(in_place);
    QUORVIN_WITH_ACTION_HANDLER(paste_selection(in_place));
}

void duplicate_selection(AppContext &context, bool with_offset)
{
    Q_UNUSED(with_offset);
    QUORVIN_WITH_ACTION_HANDLER(duplicate_selection(with_offset));
}

void deselect_all(AppContext &context)
{
    QUORVIN_WITH_ACTION_HANDLER(deselect_all());
}

void rename_selected(AppContext &context)
{
    QUORVIN_WITH_ACTION_HANDLER(rename_selected());
}

void bring_to_front(AppContext &context)
{
    QUORVIN_WITH_ACTION_HANDLER(bring_to_front());
}

void send_to_back(AppContext &context)
{
    QUORVIN_WITH_ACTION_HANDLER(send_to_back());
}

void update_amiante_results(AppContext &context)
{
    QUORVIN_WITH_ACTION_HANDLER(update_amiante_results());
}

#ifdef QUORVIN_SERVICE_CALLS_HAVE_ACTION_HANDLER
void rotate_project(AppContext &context, int angle)
{
    QUORVIN_WITH_ACTION_HANDLER(rotate_project(angle));
}

void flip_project(AppContext &context, const QString &mode)
{
    QUORVIN_WITH_ACTION_HANDLER(flip_project(mode));
}
#else
// The handler only forwards the whole-image edits to the transform service.
void rotate_project(AppContext &context, int angle)
{
    if (context.transform_service)
        context.transform_service->rotate(angle);
}

void flip_project(AppContext &context, const QString &mode)
{
    if (context.transform_service)
        context.transform_service->flip(mode);
}
#endif

#undef QUORVIN_WITH_ACTION_HANDLER

bool copy_plan_selection(AppContext &context)
{
#ifdef QUORVIN_SERVICE_CALLS_HAVE_CLIPBOARD
    return context.clipboard_service && context.clipboard_service->copy_plan_selection();
#else
    Q_UNUSED(context);
    return false;
#endif
}

bool paste_plan_selection(AppContext &context)
{
#ifdef QUORVIN_SERVICE_CALLS_HAVE_CLIPBOARD
    return context.clipboard_service && context.clipboard_service->paste_plan_selection();
#else
    Q_UNUSED(context);
    return false;
#endif
}

} // namespace annotation_service_calls
