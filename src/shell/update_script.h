#pragma once

#include <QString>
#include <QStringList>

// Everything the updater script names. Paths may use either separator; the script gets
// backslashes.
struct UpdaterScriptPaths
{
    QString app_dir;
    QString exe_name; // file name only, e.g. "Quorvin.exe"
    QString old_exe_name; // file name only, e.g. "Quorvin_old.exe"
    QString archive_path;
    QString error_log_path;
    QString script_path;
};

// A path or name as one double-quoted batch word: double quotes doubled and '%' doubled, so
// neither ends the word nor expands a variable. Other batch metacharacters are inert inside
// quotes, and the script turns delayed expansion off, so '!' is inert too.
QString batch_quoted(const QString &text);

// A path as one single-quoted PowerShell string: every quote PowerShell reads as a single
// quote (including the typographic ones) doubled. The result still sits in a batch line, so
// batch_escaped_in_quotes must be applied to the whole command.
QString powershell_quoted(const QString &text);

// "%" and '"' doubled, for text inside a double-quoted batch argument.
QString batch_escaped_in_quotes(const QString &text);

// The lines of the batch script that waits for the program to end, unpacks the archive over
// the installation folder and removes itself; failures go to the error log and leave the
// console open. Pure: the same paths always give the same lines.
QStringList updater_script_lines(const UpdaterScriptPaths &paths);

// The file's bytes: UTF-8 without a byte-order mark (the interpreter would read the mark as
// part of the first command), lines ended by CR LF.
QByteArray updater_script_bytes(const UpdaterScriptPaths &paths);
