#include "editor/editor_context.h"

#include "editor/editor_window.h"

QWidget *EditorContext::editor_window_widget()
{
    EditorWindow *window = editor_window();
    return window ? window->tool_owner_widget() : nullptr;
}
