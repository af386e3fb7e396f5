/*
 * Picks the pointer shape from the handle: vertical arrows for line ends and width, diagonal
 * arrows for corners, a cross for rotation.
 */
#include "editor/tools/handle_cursor.h"

Qt::CursorShape cursor_for_handle(const std::optional<HandleType> &handle)
{
    if (!handle)
        return Qt::ArrowCursor;
    switch (*handle) {
    case HandleType::START:
    case HandleType::END:
    case HandleType::P1:
    case HandleType::P2:
    case HandleType::WIDTH:
        return Qt::SizeVerCursor;
    case HandleType::ROTATION:
        return Qt::CrossCursor;
    // Opposite corners share the diagonal that joins them, here top left to bottom right.
    case HandleType::TOP_LEFT:
    case HandleType::BOTTOM_RIGHT:
        return Qt::SizeFDiagCursor;
    case HandleType::TOP_RIGHT:
    case HandleType::BOTTOM_LEFT:
        return Qt::SizeBDiagCursor;
    case HandleType::BODY:
        break;
    }
    return Qt::ArrowCursor;
}
