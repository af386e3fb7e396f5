#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <mutex>
#include <source_location>
#include <vector>

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

QString log_level_name(LogLevel level);

// The one application logger. Entries are written whole from any thread; a sink
// that fails to write reports on stderr and never reaches the caller.
class Logger
{
public:
    using Where = std::source_location;

    void debug(const QString &message, const Where &where = Where::current());
    void info(const QString &message, const Where &where = Where::current());
    void warning(const QString &message, const Where &where = Where::current());
    void error(const QString &message, const Where &where = Where::current());
    void critical(const QString &message, const Where &where = Where::current());
    // An entry followed by the trace of the failure being reported.
    void error(const QString &message, const QString &trace, const Where &where = Where::current());
    void log(LogLevel level, const QString &message, const QString &trace, const Where &where);
    // Same, for sources that only know a file, line and function (Qt's own messages).
    void log_at(LogLevel level, const QString &message, const QString &trace, const char *file, int line,
                const char *function);

    bool is_enabled_for(LogLevel level) const;
    LogLevel level() const;
    // Path of the error file as opened; empty in quiet mode.
    QString error_log_path() const;
    QString debug_log_path() const;

private:
    friend Logger &setup_logger();
    struct Sink
    {
        LogLevel threshold;
        std::unique_ptr<QFile> file;
        bool console_format;
    };
    void remove_sinks();
    void add_file_sink(LogLevel threshold, const QString &path);
    void add_console_sink(LogLevel threshold);

    mutable std::mutex mutex_;
    LogLevel level_ = LogLevel::Warning;
    bool quiet_ = true;
    std::vector<Sink> sinks_;
    QString error_log_path_;
    QString debug_log_path_;
};

// The logger, in quiet mode until setup_logger has run.
Logger &logger();

// Configures the logger from the environment (QUORVIN_TESTING, QUORVIN_LOG_LEVEL,
// QUORVIN_CONSOLE_LOG); run once at process start. Running it again replaces the sinks.
Logger &setup_logger();

// Routes Qt's own messages (qWarning and friends) into the logger.
void install_qt_message_handler();
