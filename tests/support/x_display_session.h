#pragma once

// Runs the real `quorvin` binary on a virtual X display of its own (Xvfb) and drives it as
// a user would, with real input events (xdotool). No window manager runs there: windows get
// the keyboard focus from windowfocus, and a close request is the WM_DELETE_WINDOW message
// that a window manager would send. Every wait on the program's windows takes the program
// too, and ends as soon as it has ended: a program that died at start-up fails its test at
// once, with its exit state and output (program_report), instead of after the whole wait.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <optional>

// The program under test: QUORVIN_BINARY, else beside or above the test binary.
inline QString quorvin_binary_path()
{
    const QString configured = qEnvironmentVariable("QUORVIN_BINARY");
    if (!configured.isEmpty())
        return configured;
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate : { here.filePath(QStringLiteral("../src/quorvin")),
             here.filePath(QStringLiteral("../quorvin")), here.filePath(QStringLiteral("quorvin")) }) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

class XDisplaySession
{
public:
    XDisplaySession() = default;
    XDisplaySession(const XDisplaySession &) = delete;
    XDisplaySession &operator=(const XDisplaySession &) = delete;
    ~XDisplaySession() { stop(); }

    // The tools this needs, or the name of the first one missing.
    static QString missing_tool()
    {
        for (const char *tool : { "Xvfb", "xdotool", "import" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QString::fromLatin1(tool);
        }
        return {};
    }

    // A server of its own: Xvfb picks a free display itself and writes its number (-displayfd),
    // so two tests starting at once never share one, as the guesses of `xvfb-run -a` could.
    // -noreset: by default the server resets whenever its last client leaves (a killed program,
    // the end of an xdotool call), and a program connecting during that reset is turned away
    // ("could not connect to display") and ends before showing anything. A user's desktop
    // always has clients; here nothing else holds the display between two runs.
    // False when it did not come up.
    bool start(const QString &screen = QStringLiteral("1280x1024x24"))
    {
        holder_.setProgram(QStringLiteral("Xvfb"));
        holder_.setArguments(
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), screen,
                QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset") });
        holder_.setStandardErrorFile(QProcess::nullDevice());
        holder_.start();
        if (!holder_.waitForStarted(10000))
            return false;
        QString number;
        QElapsedTimer clock;
        clock.start();
        while (number.isEmpty() && holder_.state() == QProcess::Running && clock.elapsed() < 30000) {
            holder_.waitForReadyRead(500);
            if (holder_.canReadLine())
                number = QString::fromLocal8Bit(holder_.readLine()).trimmed();
        }
        bool numeric = false;
        number.toInt(&numeric);
        if (!numeric)
            return false;
        holder_pid_ = holder_.processId();
        display_ = QLatin1Char(':') + number;
        return true;
    }

    void stop()
    {
        if (holder_pid_ > 0)
            ::kill(pid_t(holder_pid_), SIGTERM);
        holder_pid_ = 0;
        if (holder_.state() != QProcess::NotRunning && !holder_.waitForFinished(10000)) {
            holder_.kill();
            holder_.waitForFinished(5000);
        }
    }

    // The program's environment: fresh per-user folders, this display, no update service.
    // The log is echoed to the program's output: Qt's own start-up errors (no display, no
    // platform plugin) go through the log and would otherwise reach only its file.
    QProcessEnvironment environment(const QString &appdata, const QString &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), appdata);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("UPDATE_TEST_URL"), QStringLiteral("off"));
        // The program logs, so that a failure can be read in its log.
        env.remove(QStringLiteral("QUORVIN_TESTING"));
        env.insert(QStringLiteral("QUORVIN_CONSOLE_LOG"), QStringLiteral("true"));
        return env;
    }

    // Starts the program on this display with that environment, in the home folder, its output
    // and errors in one channel for program_report. False when it could not be started.
    bool start_program(
        QProcess &process, const QStringList &arguments, const QString &appdata, const QString &home) const
    {
        process.setProcessEnvironment(environment(appdata, home));
        process.setWorkingDirectory(home);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(quorvin_binary_path(), arguments);
        return process.waitForStarted(10000);
    }

    // How the program stands, for a failure message: running or how it ended, then the end of
    // what it wrote (its log included). Reads without consuming, so a later report has it all.
    static QString program_report(QProcess &process)
    {
        QString state;
        if (process.state() != QProcess::NotRunning)
            state = QStringLiteral("the program is still running");
        else if (process.error() == QProcess::FailedToStart)
            state = QStringLiteral("the program did not start (%1)").arg(process.errorString());
        else if (process.exitStatus() == QProcess::CrashExit)
            state = QStringLiteral("the program was ended by signal %1").arg(process.exitCode());
        else
            state = QStringLiteral("the program ended with code %1").arg(process.exitCode());
        constexpr qint64 KEPT = 8000;
        const QByteArray output = process.peek(process.bytesAvailable());
        const QString shown = QString::fromLocal8Bit(output.size() > KEPT ? output.right(KEPT) : output);
        return state + QStringLiteral("; its output") + (output.size() > KEPT ? QStringLiteral(" (end)") : QString())
            + QStringLiteral(":\n") + shown;
    }

    // Runs a tool of the X display; its standard output, trimmed.
    QString run(const QString &tool, const QStringList &arguments, int timeout_ms = 10000) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        process.setProcessEnvironment(env);
        process.start(tool, arguments);
        if (!process.waitForFinished(timeout_ms)) {
            process.kill();
            process.waitForFinished(2000);
            return {};
        }
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }
    QString xdotool(const QStringList &arguments) const { return run(QStringLiteral("xdotool"), arguments); }

    // The ids of the visible windows whose name matches the pattern; nothing when the search
    // itself failed, which is not the same as no window: xdotool did not finish, or a window
    // went while it walked the tree (it then stops on the X error, with the same exit code as
    // for no match, but with the error on its standard error).
    std::optional<QStringList> search(const QString &pattern) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern });
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(2000);
            return std::nullopt;
        }
        // xdotool ends with 1 when nothing matched.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1)
            return std::nullopt;
        if (process.exitCode() == 1 && !process.readAllStandardError().trimmed().isEmpty())
            return std::nullopt;
        const QString found = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
    }
    // The visible windows that match, searching again while the search fails (a window going
    // meanwhile); none when it keeps failing.
    QStringList windows(const QString &pattern) const
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (const std::optional<QStringList> found = search(pattern))
                return *found;
            QTest::qWait(200);
        }
        qWarning("xdotool could not search the windows of %s", qPrintable(display_));
        return {};
    }

    // The id of the first visible window whose name matches the pattern, waiting up to
    // timeout_ms or until the program, when given, has ended; empty when none came.
    QString wait_for_window(const QString &pattern, int timeout_ms, const QProcess *program = nullptr) const
    {
        QString window;
        poll(timeout_ms, program, [&] {
            const QStringList found = windows(pattern);
            if (!found.isEmpty())
                window = found.first().trimmed();
            return !found.isEmpty();
        });
        return window;
    }

    // True once at least `count` visible windows match the pattern, waiting up to timeout_ms or
    // until the program, when given, has ended.
    bool wait_for_windows(
        const QString &pattern, qsizetype count, int timeout_ms, const QProcess *program = nullptr) const
    {
        return poll(timeout_ms, program, [&] { return windows(pattern).size() >= count; });
    }

    // True once no visible window matches the pattern, waiting up to timeout_ms.
    bool wait_for_no_window(const QString &pattern, int timeout_ms) const
    {
        return poll(timeout_ms, nullptr, [&] {
            const std::optional<QStringList> found = search(pattern);
            return found && found->isEmpty();
        });
    }

    // True once that window is no longer shown, waiting up to timeout_ms or until the program,
    // when given, has ended (its windows then went with it).
    bool wait_until_gone(
        const QString &window, const QString &pattern, int timeout_ms, const QProcess *program = nullptr) const
    {
        return poll(timeout_ms, nullptr, [&] {
            if (program && program->state() == QProcess::NotRunning)
                return true;
            const std::optional<QStringList> found = search(pattern);
            return found && !found->contains(window);
        });
    }

    // Waits for the box of that exact title (up to timeout_ms, or until the program, when given,
    // has ended) and answers it with the key; true once it is gone. After each key it waits
    // for the box to go before it tries again: a program slow to take the key would otherwise
    // get a second one, which the next box would take.
    bool answer_box(
        const QString &title, const QString &key, int timeout_ms = 30000, const QProcess *program = nullptr) const
    {
        // The titles hold no character that a pattern would read specially.
        const QString pattern = QLatin1Char('^') + title + QLatin1Char('$');
        const QString box = wait_for_window(pattern, timeout_ms, program);
        if (box.isEmpty())
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            focus(box);
            key_press(key);
            if (wait_until_gone(box, pattern, KEY_TAKEN_WAIT_MS, program))
                return true;
        }
        return false;
    }

    void focus(const QString &window) const
    {
        xdotool({ QStringLiteral("windowfocus"), window });
        QTest::qWait(300);
    }
    void key_press(const QString &key) const
    {
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key });
        QTest::qWait(200);
    }
    // A click at a point of the window, in its own coordinates.
    void click(const QString &window, int x, int y) const
    {
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
            QString::number(y) });
        QTest::qWait(150);
        xdotool({ QStringLiteral("click"), QStringLiteral("1") });
        QTest::qWait(300);
    }

    // The whole screen, as the user sees it (popup menus included).
    QImage grab_screen() const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("import"),
            { QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") });
        if (!process.waitForFinished(20000))
            return {};
        return QImage::fromData(process.readAllStandardOutput(), "PNG");
    }

    // What a window manager sends for the title bar's close button. False when libX11 or the
    // display cannot be reached.
    bool request_close(const QString &window) const
    {
        QLibrary x11(QStringLiteral("X11"), 6);
        using OpenDisplay = void *(*)(const char *);
        using InternAtom = unsigned long (*)(void *, const char *, int);
        using SendEvent = int (*)(void *, unsigned long, int, long, void *);
        using Flush = int (*)(void *);
        using CloseDisplay = int (*)(void *);
        const auto open_display = reinterpret_cast<OpenDisplay>(x11.resolve("XOpenDisplay"));
        const auto intern_atom = reinterpret_cast<InternAtom>(x11.resolve("XInternAtom"));
        const auto send_event = reinterpret_cast<SendEvent>(x11.resolve("XSendEvent"));
        const auto flush = reinterpret_cast<Flush>(x11.resolve("XFlush"));
        const auto close_display = reinterpret_cast<CloseDisplay>(x11.resolve("XCloseDisplay"));
        if (!open_display || !intern_atom || !send_event || !flush || !close_display)
            return false;
        void *display = open_display(display_.toLocal8Bit().constData());
        if (!display)
            return false;
        // XClientMessageEvent, padded to the size of XEvent.
        struct ClientMessage
        {
            int type;
            unsigned long serial;
            int send_event;
            void *display;
            unsigned long window;
            unsigned long message_type;
            int format;
            long data[5];
            long pad[12];
        } message {};
        constexpr int CLIENT_MESSAGE = 33;
        message.type = CLIENT_MESSAGE;
        message.send_event = 1;
        message.display = display;
        message.window = window.toULong();
        message.message_type = intern_atom(display, "WM_PROTOCOLS", 0);
        message.format = 32;
        message.data[0] = long(intern_atom(display, "WM_DELETE_WINDOW", 0));
        message.data[1] = 0; // CurrentTime
        const int sent = send_event(display, message.window, 0, 0, &message);
        flush(display);
        close_display(display);
        return sent != 0;
    }

    QString display() const { return display_; }

private:
    // Tries the condition again and again, events processed between, until it holds (true), the
    // time is up or the program, when given, has ended (false).
    template <typename Condition> static bool poll(int timeout_ms, const QProcess *program, Condition condition)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            if (condition())
                return true;
            if (program && program->state() == QProcess::NotRunning)
                return false;
            QTest::qWait(200);
        } while (clock.elapsed() < timeout_ms);
        return false;
    }

    // How long a box may take to go after its key, on a loaded machine, before the key counts
    // as lost and is sent again.
    static constexpr int KEY_TAKEN_WAIT_MS = 20000;

    QProcess holder_;
    qint64 holder_pid_ = 0;
    QString display_;
};
