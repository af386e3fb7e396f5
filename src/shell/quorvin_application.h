#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// A failure that nothing caught, as the process-wide handler reports it.
struct UncaughtError
{
    QString type; // the exception's kind ("std::runtime_error", ...)
    QString message; // its what(), or a note when it carries none
    QString trace; // kind, message and where it surfaced, one item a line
    std::exception_ptr exception;
};

// The exception being handled, described; call only inside a catch block. `where` names the
// place it surfaced (the event and its receiver) and goes into the trace.
UncaughtError describe_current_exception(const QString &where = QString());

// The process-wide handler of uncaught errors: logs "Exception non gérée détectée" with the
// trace and shows the "Erreur Critique" box for "le fonctionnement de l'application" (no parent);
// when the box cannot be shown, appends the error to critical_errors.log; when that fails too,
// writes to the console. Never throws. Interface thread.
void exception_hook(const UncaughtError &error);

// "~/.quorvin/logs/critical_errors.log" under the user's home folder.
QString critical_errors_log_path();

// Routes exceptions that would otherwise end the process without a word (thrown outside the
// event loop's reach, e.g. on a worker thread) to the log and critical_errors.log before the
// default termination. Installed once, first thing in main.
void install_terminate_handler();

// The application object: it delivers every event inside a guard, so an exception escaping a
// slot, an event handler or a timer reaches exception_hook and the event loop goes on.
class QuorvinApplication : public QApplication
{
    Q_OBJECT

public:
    QuorvinApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
