/*
 * Starts a script on Windows in one of two ways and reports the outcome in a ScriptStart. The
 * first hands it to the shell's default action and learns only whether that was accepted. The
 * second runs cmd.exe without a window and watches it briefly, so it can also give a process id
 * and either a running state or an exit code. Elsewhere both log a line and return an error.
 */
#include "foundation/platform_updater.h"

#include "foundation/logger.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>

#include <string>
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif
#endif

namespace {

#ifdef Q_OS_WIN
QString last_error_text(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // The returned length tells whether the system had a message; if not, the bare code is shown.
    // trimmed() removes the line break that system messages end with.
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("erreur système %1").arg(code);
    if (buffer)
        LocalFree(buffer);
    return text;
}
#else
const QString NOT_ON_THIS_SYSTEM
    = QStringLiteral("le lancement du script de mise à jour n'est possible que sous Windows");
#endif

} // namespace

ScriptStart open_script_with_default_action(const QString &script_path)
{
    ScriptStart result;
#ifdef Q_OS_WIN
    // Both strings are kept in locals because info holds bare pointers into them, which must stay
    // valid until ShellExecuteExW returns.
    const std::wstring file = QDir::toNativeSeparators(script_path).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(script_path).absolutePath()).toStdWString();
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof(info);
    // The first flag has the launch completed before the call returns, the second keeps the shell
    // from showing its own error box, so the failure reaches the caller through result.error.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        result.started = true;
    } else {
        result.error = last_error_text(GetLastError());
    }
#else
    logger().debug(QStringLiteral("Ouverture de %1 ignorée : %2").arg(script_path, NOT_ON_THIS_SYSTEM));
    result.error = NOT_ON_THIS_SYSTEM;
#endif
    return result;
}

ScriptStart start_script_without_console(const QString &script_path)
{
    ScriptStart result;
#ifdef Q_OS_WIN
    wchar_t system_folder[MAX_PATH] {};
    const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
    // The interpreter by its full path: a cmd.exe planted in the working folder is never run.
    std::wstring interpreter = length ? std::wstring(system_folder, length) + L"\\cmd.exe" : L"cmd.exe";
    // cmd /c strips the outer pair of quotes and keeps the quoted path inside intact.
    std::wstring command
        = L"\"" + interpreter + L"\" /d /c \"\"" + QDir::toNativeSeparators(script_path).toStdWString() + L"\"\"";
    // The script starts in its own folder, so relative paths inside it do not depend on where this
    // program was started.
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(script_path).absolutePath()).toStdWString();
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line, hence the modifiable data() of a string and
    // not a literal.
    if (!CreateProcessW(interpreter.c_str(), command.data(), nullptr, nullptr, FALSE,
            CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup, &process)) {
        result.error = last_error_text(GetLastError());
        return result;
    }
    result.started = true;
    // Set as soon as the process exists: started stays true even if it ends at once, so
    // still_running and exit_code must be read too.
    result.process_id = qint64(process.dwProcessId);
    // The script's first act is a two-second wait, so a process gone this soon failed.
    const DWORD waited = WaitForSingleObject(process.hProcess, 200);
    // Running out the 200 ms is the good case. The caller is blocked for that long at most; a
    // process that ends sooner cuts the wait short, and its exit code is fetched.
    if (waited == WAIT_TIMEOUT) {
        result.still_running = true;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exit_code = int(code);
    }
    // Closing the handles does not end the process; it only releases this program's hold on it,
    // and both must be closed or they leak.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
#else
    logger().debug(QStringLiteral("Démarrage de %1 ignoré : %2").arg(script_path, NOT_ON_THIS_SYSTEM));
    result.error = NOT_ON_THIS_SYSTEM;
#endif
    return result;
}
