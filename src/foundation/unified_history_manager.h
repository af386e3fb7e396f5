#pragma once

#include "foundation/command.h"
#include "foundation/history_context.h"
#include "foundation/tab_type.h"
#include "foundation/unified_command.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The one undo/redo history of both tabs. Undo always takes the most recent change whichever
// tab is shown and reports the tab it came from, so the caller can show that tab. After every
// change of the stacks it refreshes the undo and redo actions; after every applied step it flags
// the project modified and the autosave due. Interface thread only.
class UnifiedHistoryManager : public QObject
{
    Q_OBJECT

public:
    // Stale entries tried by one undo or redo before it gives up.
    static constexpr int MAX_STALE_ATTEMPTS = 10;

    // The context is not owned and must outlive the manager. An empty callback is allowed.
    UnifiedHistoryManager(HistoryContext &context, std::function<void()> update_actions, QObject *parent = nullptr);
    ~UnifiedHistoryManager() override;

    // For a context built before the window whose actions the callback refreshes.
    void set_update_actions_callback(std::function<void()> update_actions);

    // Called before every undo and redo, so that a gesture still held (a drag whose button is
    // down) ends first and the step meets the records as the history left them. The interrupter
    // must not run history steps; it is forgotten once its owner is destroyed.
    using GestureInterrupter = std::function<void()>;
    void add_gesture_interrupter(const QObject *owner, GestureInterrupter interrupter);

    // The tab given to entries recorded without one; the UI manager sets it on every tab switch.
    void set_current_tab(TabType tab);
    std::optional<TabType> current_tab() const { return current_tab_; }

    // Runs the command and records it under the given tab, else the current one, else the
    // annotation tab. A refused command (CommandRefused) is dropped silently; any other failure
    // reaches the caller with nothing recorded. A null command throws std::invalid_argument.
    void execute(std::unique_ptr<Command> command, std::optional<TabType> tab = std::nullopt);

    // The tab of the entry undone (applied again), or none when the stack was empty or every
    // entry tried was stale or the step was refused. A refused step (CommandRefused: the
    // records changed behind the history's back, a limit) has applied nothing; its entry is
    // dropped, as a stale one is, so that the next call reaches the entry below it, and
    // step_refused tells why. A failure other than these drops the failing entry, refreshes the
    // actions and reaches the caller.
    std::optional<TabType> undo();
    std::optional<TabType> redo();

    // Empties both stacks and refreshes the actions; the project is not marked.
    void clear();
    // Drops every entry of either stack for which the predicate holds (their objects are gone
    // for good) and refreshes the actions; the other entries keep their order. The number dropped.
    int remove_entries_if(const std::function<bool(const UnifiedCommand &)> &predicate);
    // Drops the entries whose command touches any of these ids (records or layers that left the
    // project outside the history), and the entries that can only come with them: on the undo
    // stack every older one, on the redo stack every later one. The number dropped.
    int remove_entries_touching(const QSet<QString> &record_ids);

    // "Impossible d'annuler cette action (reason). …": the text step_refused carries.
    static QString refused_step_message(bool undoing, const QString &reason);

    bool can_undo() const { return !undo_stack_.empty(); }
    bool can_redo() const { return !redo_stack_.empty(); }
    int undo_count() const { return int(undo_stack_.size()); }
    int redo_count() const { return int(redo_stack_.size()); }

signals:
    // An undo (redo) was refused and its entry dropped: the French text for the user, naming
    // the refusal's reason and what became of the entry. Emitted after the actions refresh.
    void step_refused(const QString &message);

private:
    using Stack = std::vector<std::unique_ptr<UnifiedCommand>>;
    enum class Direction { Undo, Redo };

    std::optional<TabType> step(Direction direction);
    void notify_actions();
    void notify_actions_keeping_failure() noexcept;
    void mark_changed();

    void interrupt_gestures();

    HistoryContext &context_;
    std::function<void()> update_actions_;
    std::vector<std::pair<QPointer<const QObject>, GestureInterrupter>> interrupters_;
    std::optional<TabType> current_tab_;
    // Oldest first; the next entry to undo (redo) is the last.
    Stack undo_stack_;
    Stack redo_stack_;
};
