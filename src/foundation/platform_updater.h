#pragma once

#include <QString>

// What became of one attempt to start the updater script.
struct ScriptStart
{
    bool started = false;
    // Only for the start without a console: whether the process was still running right after
    // it started, its id, and its exit code when it had already ended.
    bool still_running = false;
    qint64 process_id = 0;
    int exit_code = 0;
    // Why it could not start, in words ready for the log.
    QString error;
};

// Opens the script with the system's default action for it; on Windows that is the command
// interpreter in a console window, so the user sees the installation and its pauses.
ScriptStart open_script_with_default_action(const QString &script_path);

// Starts the command interpreter on the script without a console window, the fallback when the
// default action fails.
ScriptStart start_script_without_console(const QString &script_path);
