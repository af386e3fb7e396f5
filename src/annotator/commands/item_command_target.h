#pragma once

#include <QPointer>

class AnnotatorTab;
class EditorContext;
class HistoryContext;
class ProjectManager;
class QGraphicsScene;
class QWidget;
class ToastManager;
class ViewManager;

// What an annotation command acts on, fixed when the command is made: the project's records,
// the annotation scene where their items are found by record id at each execute and undo, and
// the parts that follow a change. A command keeps these and nothing else (never the context it
// was made from, never an item); none is owned, and all outlive the history. Any may be null
// (a bare context, a test): the command then does what it can without it.
struct ItemCommandTarget
{
    ItemCommandTarget() = default;
    // Resolved from the maker's context, once; a null context gives an empty target. Not
    // explicit: a maker passes its context as it is.
    ItemCommandTarget(EditorContext *context);

    ProjectManager *project = nullptr;
    QGraphicsScene *scene = nullptr;
    // The style new marks take (adds) and the announcement of a change (property edits).
    QPointer<AnnotatorTab> tab;
    // Where warnings are told, and the window they are told over.
    ToastManager *toasts = nullptr;
    QWidget *window = nullptr;
    // The whole-image edits and the layers' visibility.
    ViewManager *view_manager = nullptr;
    // The unsaved mark a command sets itself (a layer merge, outside the history's own).
    HistoryContext *history_context = nullptr;
};
