/*
 * Catches exceptions that escape event handlers, and those that end the process, and reports them.
 * Event delivery is wrapped so that a failure becomes a described error and goes to the hook,
 * which logs it and shows a box. If the box fails or one is already open, the record goes to a
 * file, and to the console if the file fails too. The terminate handler skips the box and aborts
 * after writing the record. A single flag, shared through the hook, marks that a box is open.
 */
#include "shell/quorvin_application.h"

#include "foundation/logger.h"
#include "foundation/user_errors.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTextStream>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

const QString OPERATION = QStringLiteral("le fonctionnement de l'application");
const QString TITLE = QStringLiteral("Erreur Critique");

QString demangled(const std::type_info *type)
{
    if (!type)
        return QStringLiteral("exception inconnue");
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter. If it fails, the
    // raw type name is used.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

// A box shown by the handler may itself run events that fail (a paint that throws on every
// repaint); those are written to the file instead of stacking boxes without end.
bool box_showing = false;

// The last resort when the file cannot be written, so it gives both failures as well as the
// original trace.
void write_to_console(const UncaughtError &error, const QString &display_error, const QString &log_error)
{
    std::fprintf(stderr, "ERREUR lors de l'affichage de l'erreur: %s\n", display_error.toUtf8().constData());
    std::fprintf(stderr, "ERREUR lors de l'écriture du log: %s\n", log_error.toUtf8().constData());
    std::fprintf(stderr, "%s\n", error.trace.toUtf8().constData());
    std::fflush(stderr);
}

// Appends the record to critical_errors.log; the error text on failure, empty on success.
QString append_critical_log(const UncaughtError &error, const QString &display_error)
{
    const QString path = critical_errors_log_path();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("impossible de créer le dossier %1").arg(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return file.errorString();
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << '\n'
        << QString(80, QLatin1Char('=')) << '\n'
        << QStringLiteral("ERREUR CRITIQUE - %1: %2").arg(error.type, error.message) << '\n'
        << QStringLiteral("Erreur lors de l'affichage: %1").arg(display_error) << '\n'
        << error.trace << '\n';
    // Buffered text reaches the file here, so a full disk, for example, shows up only after this
    // call and the status must be read afterwards.
    out.flush();
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        return file.errorString();
    file.close();
    logger().error(QStringLiteral("Erreur critique écrite dans %1").arg(path));
    return QString();
}

void report_display_failure(const UncaughtError &error, const QString &display_error)
{
    // Failures while writing the file are caught here and turned into console output, so that they
    // do not replace the error being reported.
    try {
        const QString log_error = append_critical_log(error, display_error);
        if (!log_error.isEmpty())
            write_to_console(error, display_error, log_error);
    } catch (const std::exception &e) {
        write_to_console(error, display_error, QString::fromUtf8(e.what()));
    } catch (...) {
        write_to_console(error, display_error, QStringLiteral("erreur inconnue"));
    }
}

void show_critical_box(const UncaughtError &error)
{
    // The exception itself is preferred, since its type is still available; the plain message
    // serves when no exception was captured.
    const UserError user_error
        = error.exception ? UserError::from_exception_ptr(error.exception) : UserError::from_message(error.message);
    present_user_friendly_error(nullptr, user_error, OPERATION, TITLE);
}

// The event only: the receiver may have been destroyed by the handler that failed.
QString describe_delivery(const QEvent *event)
{
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    // An event type without a name in the enum, such as a custom one, gives null and is shown as
    // "?" with its number. A paint event reads "Paint (12)".
    const char *type_name = event ? types.valueToKey(event->type()) : nullptr;
    return QStringLiteral("Pendant la livraison de l'événement %1 (%2)")
        .arg(type_name ? QString::fromUtf8(type_name) : QStringLiteral("?"))
        .arg(event ? int(event->type()) : -1);
}

void terminate_handler()
{
    // If reporting itself ends in terminate, the second entry skips straight to the abort.
    static bool terminating = false;
    if (!terminating) {
        terminating = true;
        // Terminate can also be called with no exception active, and then there is nothing to
        // describe.
        if (std::current_exception()) {
            try {
                const UncaughtError error
                    = describe_current_exception(QStringLiteral("Hors de la boucle d'événements"));
                logger().error(QStringLiteral("Exception non gérée détectée"), error.trace);
                report_display_failure(error, QStringLiteral("le processus se termine"));
            } catch (...) { }
        }
    }
    // A terminate handler must not return.
    std::abort();
}

} // namespace

UncaughtError describe_current_exception(const QString &where)
{
    UncaughtError error;
    // Must run inside a catch block, because it reads the exception being handled there; outside
    // one, the type is reported as unknown.
    error.exception = std::current_exception();
    error.type = demangled(abi::__cxa_current_exception_type());
    try {
        // Rethrowing is the way to reach the message of an exception held by pointer. For "throw
        // 42" the type is "int" and the message "(aucun message)".
        if (error.exception)
            std::rethrow_exception(error.exception);
    } catch (const std::exception &e) {
        error.message = QString::fromUtf8(e.what());
    } catch (...) {
        error.message = QStringLiteral("(aucun message)");
    }
    QStringList lines { QStringLiteral("Type: %1").arg(error.type), QStringLiteral("Message: %1").arg(error.message) };
    if (!where.isEmpty())
        lines << where;
    error.trace = lines.join(QLatin1Char('\n'));
    return error;
}

QString critical_errors_log_path()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".quorvin/logs/critical_errors.log"));
}

void install_terminate_handler()
{
    std::set_terminate(terminate_handler);
}

void exception_hook(const UncaughtError &error)
{
    try {
        // A logger that throws must not prevent the report that follows.
        logger().error(QStringLiteral("Exception non gérée détectée"), error.trace);
    } catch (...) { }

    // No box can be shown without an application object, so the error goes to the standard
    // streams.
    if (!QCoreApplication::instance()) {
        std::fprintf(
            stdout, "ERREUR CRITIQUE: %s: %s\n", error.type.toUtf8().constData(), error.message.toUtf8().constData());
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.trace.toUtf8().constData());
        std::fflush(stderr);
        return;
    }

    if (box_showing) {
        report_display_failure(error, QStringLiteral("une autre erreur critique est déjà affichée"));
        return;
    }

    // Set before the box opens, because its event loop can bring another failure back into this
    // function. Both catch blocks fall through to the reset below.
    box_showing = true;
    QString display_error;
    try {
        show_critical_box(error);
    } catch (const std::exception &e) {
        display_error = QString::fromUtf8(e.what());
        // An exception with an empty message is named by its type, so the record still says why
        // the box failed.
        if (display_error.isEmpty())
            display_error = demangled(&typeid(e));
    } catch (...) {
        display_error = demangled(abi::__cxa_current_exception_type());
    }
    box_showing = false;
    // Null means that the box was shown without an exception; a failure leaves a text that is not
    // null.
    if (!display_error.isNull())
        report_display_failure(error, display_error);
}

QuorvinApplication::QuorvinApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool QuorvinApplication::notify(QObject *receiver, QEvent *event)
{
    // Qt does not support exceptions passing through its event loop, so they stop at this call and
    // the application goes on with the next event.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        UncaughtError error;
        try {
            error = describe_current_exception(describe_delivery(event));
        } catch (...) {
            // If the description itself fails, a minimal error still reaches the hook.
            error.type = QStringLiteral("exception inconnue");
            error.exception = std::current_exception();
        }
        exception_hook(error);
    }
    // After a failure the event is reported as not handled.
    return false;
}

#include "moc_quorvin_application.cpp"
