#pragma once

#include <QString>

class AppContext;

// The one place where the menus and the key dispatcher reach the annotation tab's action
// handler and the clipboard service. Each call does nothing while its service is absent.
namespace annotation_service_calls {

// The annotation action handler's operations, for the menu entries and keys.
void copy_selection(AppContext &context);
void paste_selection(AppContext &context, bool in_place);
void duplicate_selection(AppContext &context, bool with_offset);
void deselect_all(AppContext &context);
void rename_selected(AppContext &context);
void bring_to_front(AppContext &context);
void send_to_back(AppContext &context);
void rotate_project(AppContext &context, int angle);
void flip_project(AppContext &context, const QString &mode);
void update_amiante_results(AppContext &context);

// The plan tab's clipboard keys: true when something was copied (pasted).
bool copy_plan_selection(AppContext &context);
bool paste_plan_selection(AppContext &context);

} // namespace annotation_service_calls
