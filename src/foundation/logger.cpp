/*
 * Filters log entries by level, formats them once and writes them to a list of sinks, each with
 * its own threshold. The convenience methods and the Qt message handler all end in log_at, which
 * does the formatting and writing. setup_logger reads the environment and fills the sinks; until
 * then the logger is quiet and drops everything. One non-recursive mutex guards the level, the
 * paths and the sinks, so code that holds it must not log or call the locking accessors.
 */
#include "foundation/logger.h"

#include "foundation/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

QString now_text()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool env_is_true(const char *name)
{
    // An unset variable reads as an empty string and so counts as false; "TRUE" is accepted, "1"
    // is not.
    return qEnvironmentVariable(name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

LogLevel level_from_environment()
{
    // Upper-casing lets "debug" match "DEBUG". An unset or unknown name falls through to Info.
    const QString name = qEnvironmentVariable("QUORVIN_LOG_LEVEL").toUpper();
    for (LogLevel level : { LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Critical }) {
        if (name == log_level_name(level))
            return level;
    }
    return LogLevel::Info;
}

QString base_name(const char *path)
{
    return path ? QFileInfo(QString::fromUtf8(path)).fileName() : QString();
}

// "void Foo::bar(int) const" -> "bar", as a reader of the log expects.
QString bare_function_name(const char *signature)
{
    if (!signature)
        return {};
    QString text = QString::fromUtf8(signature);
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren > 0)
        text.truncate(paren);
    // The later of the two separators ends the prefix: in "void Foo::bar" the last colon is at 9
    // and the space at 4, so the name starts at 10. A plain "qt" has neither, giving -1, and is
    // returned whole.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char(':')), text.lastIndexOf(QLatin1Char(' ')));
    return cut >= 0 ? text.mid(cut + 1) : text;
}

void write_or_complain(QFile &file, const QByteArray &bytes)
{
    // Flushing after every entry hands it to the system at once, so it is not lost in the buffer
    // if the program crashes. A failure goes to stderr because log_at holds the mutex here, and
    // logging it would deadlock.
    if (file.write(bytes) != bytes.size() || !file.flush())
        std::cerr << "Erreur d'écriture du log : " << file.errorString().toStdString() << std::endl;
}

} // namespace

QString log_level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Critical:
        return QStringLiteral("CRITICAL");
    }
    // Reached by a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral("INFO");
}

void Logger::debug(const QString &message, const Where &where)
{
    // The location is passed on explicitly: left to a default argument here, it would name this
    // wrapper instead of the caller.
    log(LogLevel::Debug, message, {}, where);
}
void Logger::info(const QString &message, const Where &where)
{
    log(LogLevel::Info, message, {}, where);
}
void Logger::warning(const QString &message, const Where &where)
{
    log(LogLevel::Warning, message, {}, where);
}
void Logger::error(const QString &message, const Where &where)
{
    log(LogLevel::Error, message, {}, where);
}
void Logger::critical(const QString &message, const Where &where)
{
    log(LogLevel::Critical, message, {}, where);
}
void Logger::error(const QString &message, const QString &trace, const Where &where)
{
    log(LogLevel::Error, message, trace, where);
}

void Logger::log(LogLevel level, const QString &message, const QString &trace, const Where &where)
{
    log_at(level, message, trace, where.file_name(), int(where.line()), where.function_name());
}

void Logger::log_at(
    LogLevel level, const QString &message, const QString &trace, const char *file, int line, const char *function)
{
    // This check takes and releases the mutex by itself, before log_at locks it for writing.
    // Entries that are refused cost no formatting.
    if (!is_enabled_for(level))
        return;
    const QString level_text = log_level_name(level);
    const QString file_text = base_name(file);
    const QString sep = QStringLiteral(" - ");
    // A trace that lacks a final line break gets one, so the next entry starts on its own line.
    const QString trace_lines = trace.isEmpty() ? QString() : trace + (trace.endsWith('\n') ? "" : "\n");
    // A file entry reads "time - WARNING - [a.cpp:12:run] - message"; the console form below
    // leaves out the time and the function.
    const QByteArray file_line = (now_text() + sep + level_text + sep + '[' + file_text + ':' + QString::number(line)
        + ':' + bare_function_name(function) + ']' + sep + message + '\n' + trace_lines)
                                     .toUtf8();
    const QByteArray console_line
        = (level_text + sep + '[' + file_text + ':' + QString::number(line) + ']' + sep + message + '\n' + trace_lines)
              .toUtf8();

    // Held across all sinks, the lock keeps entries from different threads unmixed and in the same
    // order in every sink. Formatting is already done, so other threads wait only for the writing.
    std::lock_guard lock(mutex_);
    for (const Sink &sink : sinks_) {
        // Passing the logger's level is not enough. With the level at Debug, an Info entry (20)
        // misses the error file (30) but reaches the debug file (10).
        if (int(level) >= int(sink.threshold))
            write_or_complain(*sink.file, sink.console_format ? console_line : file_line);
    }
}

bool Logger::is_enabled_for(LogLevel level) const
{
    std::lock_guard lock(mutex_);
    return !quiet_ && int(level) >= int(level_);
}

LogLevel Logger::level() const
{
    std::lock_guard lock(mutex_);
    return level_;
}

QString Logger::error_log_path() const
{
    std::lock_guard lock(mutex_);
    return error_log_path_;
}

QString Logger::debug_log_path() const
{
    std::lock_guard lock(mutex_);
    return debug_log_path_;
}

// Takes no lock, like the two add methods below: setup_logger already holds mutex_ when it calls
// them, and locking again would deadlock.
void Logger::remove_sinks()
{
    // Closing a QFile that wraps stdout leaves the stream itself open.
    sinks_.clear();
}

void Logger::add_file_sink(LogLevel threshold, const QString &path)
{
    // QFile opens by the UTF-16 name: a user folder outside the ANSI code page of
    // Windows (C:\Users\Łukasz) must not leave the user without a log.
    auto file = std::make_unique<QFile>(path);
    // Append keeps the entries of earlier sessions. A file that cannot be opened throws before any
    // sink is added, and setup_logger catches it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(QStringLiteral("%1 : %2").arg(path, file->errorString()).toStdString());
    sinks_.push_back({ threshold, std::move(file), false });
}

void Logger::add_console_sink(LogLevel threshold)
{
    auto file = std::make_unique<QFile>();
    // DontCloseHandle leaves stdout usable by the rest of the program after this sink is removed.
    if (!file->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw std::runtime_error(QStringLiteral("stdout\u00a0: %1").arg(file->errorString()).toStdString());
    sinks_.push_back({ threshold, std::move(file), true });
}

Logger &logger()
{
    static Logger instance;
    return instance;
}

Logger &setup_logger()
{
    Logger &log = logger();
    // Test mode returns before any folder or file is created, and also undoes an earlier normal
    // setup.
    if (env_is_true("QUORVIN_TESTING")) {
        std::lock_guard lock(log.mutex_);
        log.remove_sinks();
        log.quiet_ = true;
        log.level_ = LogLevel::Warning;
        log.error_log_path_.clear();
        log.debug_log_path_.clear();
        return log;
    }

    // Bare names are the fallback: if the logs folder cannot be made, the files open in the
    // current working directory.
    QString error_path = QStringLiteral("error_log.txt");
    QString debug_path = QStringLiteral("debug_log.txt");
    const QString folder = QDir(app_data_dir()).filePath(QStringLiteral("logs"));
    // std::filesystem rather than QDir::mkpath: the warning must carry the system's reason.
    std::error_code failure;
    // With an error code instead of exceptions, a failure leads to the fallback. A folder that
    // already exists is not an error.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), failure);
    if (!failure) {
        error_path = QDir(folder).filePath(error_path);
        debug_path = QDir(folder).filePath(debug_path);
    } else {
        std::cout << QStringLiteral("AVERTISSEMENT : Impossible de créer le log dans APPDATA (%1).")
                         .arg(QString::fromLocal8Bit(failure.message()))
                         .toStdString()
                  << std::endl;
    }

    const LogLevel level = level_from_environment();
    try {
        {
            // The inner block releases the lock before the session banner below, whose info calls
            // take it again. Other threads see either the old configuration or the new one, not a
            // mix.
            std::lock_guard lock(log.mutex_);
            log.quiet_ = false;
            log.level_ = level;
            log.remove_sinks();
            // A path is published only once its file is open: the bug report shows it.
            log.error_log_path_.clear();
            log.debug_log_path_.clear();
            log.add_file_sink(LogLevel::Warning, error_path);
            log.error_log_path_ = QFileInfo(error_path).absoluteFilePath();
            if (level == LogLevel::Debug) {
                log.add_file_sink(LogLevel::Debug, debug_path);
                log.debug_log_path_ = QFileInfo(debug_path).absoluteFilePath();
            }
            if (env_is_true("QUORVIN_CONSOLE_LOG"))
                log.add_console_sink(level);
        }
        const QString rule(70, QLatin1Char('='));
        // The error file starts at Warning, so this banner goes to the debug file or the console
        // when one is open, and nowhere otherwise.
        log.info(rule);
        log.info(QStringLiteral("Logger initialisé - Niveau: ") + log_level_name(level));
        log.info(QStringLiteral("Fichiers de log: %1").arg(log.error_log_path()));
        log.debug(QStringLiteral("Fichier debug: %1").arg(log.debug_log_path()));
        log.info(QStringLiteral("Démarrage de la session - ") + now_text());
        log.info(rule);
    } catch (const std::exception &e) {
        // Sinks opened before the failure stay in use: if the debug file fails, the error file
        // still receives entries and its path stays published. The message goes to the standard
        // streams because the logger may have no sink.
        std::cout << "ERREUR CRITIQUE : Impossible de configurer le logger. Erreur : " << e.what() << std::endl;
        std::cerr << "std::exception: " << e.what() << std::endl;
    }
    return log;
}

namespace {

void route_qt_message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogLevel level = LogLevel::Debug;
    switch (type) {
    case QtDebugMsg:
        level = LogLevel::Debug;
        break;
    case QtInfoMsg:
        level = LogLevel::Info;
        break;
    case QtWarningMsg:
        level = LogLevel::Warning;
        break;
    case QtCriticalMsg:
        // Qt's critical maps to Error, one step down, because Critical is kept for fatal messages,
        // after which Qt ends the program.
        level = LogLevel::Error;
        break;
    case QtFatalMsg:
        level = LogLevel::Critical;
        break;
    }
    // Qt leaves the file and function null when it was built or called without that context; such
    // an entry shows as [qt:0:qt].
    logger().log_at(level, message, {}, context.file ? context.file : "qt", context.line,
        context.function ? context.function : "qt");
}

} // namespace

void install_qt_message_handler()
{
    // Replaces Qt's default output, so its messages now obey the logger's level and are dropped
    // while it is quiet.
    qInstallMessageHandler(route_qt_message);
}
