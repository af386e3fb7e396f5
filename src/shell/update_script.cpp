#include "shell/update_script.h"

namespace {

// "timeout" refuses to run without a console (the fallback start has none) and would return at
// once, turning the wait loop into a busy loop; ping to the local host then waits instead.
const QString TWO_SECOND_WAIT = QStringLiteral("timeout /t 2 /nobreak >nul 2>&1 || ping -n 3 127.0.0.1 >nul");

// Windows paths with backslashes and without a trailing one (a drive root keeps its own).
QString windows_path(const QString &path)
{
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (native.size() > 3 && native.endsWith(QLatin1Char('\\')))
        native.chop(1);
    return native;
}

} // namespace

QString batch_escaped_in_quotes(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escaped;
}

QString batch_quoted(const QString &text)
{
    return QLatin1Char('"') + batch_escaped_in_quotes(text) + QLatin1Char('"');
}

QString powershell_quoted(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text) {
        quoted += c;
        // PowerShell ends a single-quoted string at any of these; doubled, each stands for itself.
        if (c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A)
            || c == QChar(0x201B))
            quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QStringList updater_script_lines(const UpdaterScriptPaths &paths)
{
    const QString dir = windows_path(paths.app_dir);
    const QString exe = batch_quoted(paths.exe_name);
    const QString old_exe = batch_quoted(paths.old_exe_name);
    const QString archive = windows_path(paths.archive_path);
    const QString error_log = batch_quoted(windows_path(paths.error_log_path));
    const QString script = batch_quoted(windows_path(paths.script_path));

    // The destination is the current location set from the literal folder, so no part of the
    // folder's name is ever read as a wildcard pattern.
    const QString unpack = QStringLiteral("$ErrorActionPreference = 'Stop'; $ProgressPreference = 'SilentlyContinue'; "
                                          "try { Set-Location -LiteralPath %1; "
                                          "Expand-Archive -LiteralPath %2 -DestinationPath '.' -Force; "
                                          "Write-Output 'Decompression reussie' } "
                                          "catch { Write-Output $_.Exception.Message; exit 1 }")
                               .arg(powershell_quoted(dir), powershell_quoted(archive));

    return {
        // First, so that no command of the script shows in the console, the next one included.
        QStringLiteral("@echo off"),
        // Before any other line, so those below (non-ASCII folder names) are read as UTF-8.
        QStringLiteral("chcp 65001 >nul"),
        QStringLiteral("setlocal DisableDelayedExpansion"),
        QStringLiteral("cd /d %1 || goto cd_failed").arg(batch_quoted(dir)),
        QStringLiteral("echo [UPDATE] Attente de la fermeture de l'application..."),
        QStringLiteral(":wait_loop"),
        TWO_SECOND_WAIT,
        QStringLiteral("tasklist /FI \"IMAGENAME eq %1\" 2>nul | find /I %2 >nul")
            .arg(batch_escaped_in_quotes(paths.exe_name), exe),
        QStringLiteral("if errorlevel 1 goto app_closed"),
        QStringLiteral("echo [UPDATE] L'application est encore en cours d'execution, attente..."),
        QStringLiteral("goto wait_loop"),
        QStringLiteral(":app_closed"),
        QStringLiteral("echo [UPDATE] L'application est fermee."),
        QStringLiteral("echo [UPDATE] Renommage de l'ancien executable..."),
        QStringLiteral("if exist %1 ren %1 %2").arg(exe, old_exe),
        QStringLiteral("echo [UPDATE] Decompression de la mise a jour..."),
        QStringLiteral("powershell -NoProfile -ExecutionPolicy Bypass -Command \"%1\"")
            .arg(batch_escaped_in_quotes(unpack)),
        QStringLiteral("if errorlevel 1 goto unpack_failed"),
        QStringLiteral("echo [UPDATE] Suppression de l'ancien executable..."),
        QStringLiteral("if exist %1 del /f /q %1").arg(old_exe),
        QStringLiteral("echo [UPDATE] Nettoyage du fichier temporaire..."),
        QStringLiteral("if exist %1 del /f /q %1").arg(batch_quoted(archive)),
        QStringLiteral("echo [UPDATE] Mise a jour installee avec succes !"),
        QStringLiteral("echo [UPDATE] Vous pouvez maintenant relancer l'application manuellement."),
        QStringLiteral("echo [UPDATE] Nettoyage du script updater..."),
        TWO_SECOND_WAIT,
        // Leaving the batch context first lets the script delete itself without the
        // interpreter complaining that it can no longer read it.
        QStringLiteral("(goto) 2>nul & del /f /q %1").arg(script),
        QStringLiteral(":cd_failed"),
        QStringLiteral(">>%1 echo Erreur: Impossible de changer vers le répertoire").arg(error_log),
        QStringLiteral("pause"),
        QStringLiteral("exit /b 1"),
        QStringLiteral(":unpack_failed"),
        QStringLiteral(">>%1 echo Erreur lors de la decompression").arg(error_log),
        // A half-unpacked new executable must not block the old one's return.
        QStringLiteral("if exist %1 if exist %2 del /f /q %2").arg(old_exe, exe),
        QStringLiteral("if exist %1 ren %1 %2").arg(old_exe, exe),
        QStringLiteral("pause"),
        QStringLiteral("exit /b 1"),
    };
}

QByteArray updater_script_bytes(const UpdaterScriptPaths &paths)
{
    return updater_script_lines(paths).join(QStringLiteral("\r\n")).append(QStringLiteral("\r\n")).toUtf8();
}
