#pragma once

// What the history needs of the application around it: the application context implements it,
// so this folder stays free of the shell's headers.
class HistoryContext
{
public:
    virtual ~HistoryContext() = default;

    // Flags the open project as modified. Called on the interface thread after every recorded
    // command and every successful undo or redo; must not touch the history.
    virtual void mark_as_unsaved() = 0;

    // Flags the autosave as due (the autosave manager's mark_dirty). Called right after
    // mark_as_unsaved, under the same rules.
    virtual void mark_autosave_dirty() = 0;
};
