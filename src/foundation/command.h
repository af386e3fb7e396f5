#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// One undoable user action. Only the history runs commands: execute once when recorded, then
// undo and execute again as the user walks back and forth, so a command captures at
// construction everything both directions need (record copies and ids, never item pointers).
class Command
{
public:
    Command() = default;
    virtual ~Command() = default;
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

    // Applies the change. Called by the history when the command is recorded and again for each
    // redo, always after undo; it must bring the project to the same state every time.
    // Throws StaleObjectError when the objects it works on are gone (the history drops the entry),
    // CommandRefused when it declines to act, having changed nothing; any other exception reaches
    // the history's caller. Must not run other commands through the history.
    virtual void execute() = 0;

    // Reverts what the last execute did. Called only after a successful execute. Throws
    // StaleObjectError when its objects are gone; any other exception reaches the history's caller.
    virtual void undo() = 0;

    // The ids of the records (annotations, layers) this command reads or writes in either
    // direction, with the records and layers its stored copies name. When a record or layer
    // leaves the project outside the history, the entries naming it are dropped, with those that
    // can only follow them. Empty for a command that works on no annotation or layer record.
    virtual QStringList touched_record_ids() const { return {}; }
};

// Thrown by Command::execute when the command declines to act (for example an add refused at the
// item limit). The command has already told the user and has changed nothing, so the history
// records nothing, marks nothing, and its caller has nothing more to report.
class CommandRefused : public std::runtime_error
{
public:
    explicit CommandRefused(const QString &reason = QString())
        : std::runtime_error(reason.toStdString())
    { }
};
