/*
 * Answers the editor window's tool owner widget, or null without a window.
 */
#include "annotator/editor_context.h"

#include "annotator/editor_window.h"

QWidget *EditorContext::editor_window_widget()
{
    EditorWindow *window = editor_window();
    return window ? window->tool_owner_widget() : nullptr;
}
