#pragma once

#include "foundation/app_errors.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <exception>
#include <system_error>

class QFileDevice;

// One failure as the error box sees it: its kind, the class name kept for the support, its
// message and its errno-style number, and the French reason the box itself shows. A plain
// value, so it outlives the exception and travels in signals. Build it with one of the
// from_* functions:
//     catch (const std::exception &e) { show_user_friendly_error(parent, UserError::from_exception(e), ...); }
//     catch (...) { show_user_friendly_error(parent, UserError::from_current_exception(), ...); }
struct UserError
{
    ErrorKind kind = ErrorKind::Other;
    QString type_name = QStringLiteral("Error");
    // Everything known of the failure, a library's own words included; the help dialog shows it.
    QString message;
    int system_error = 0;
    // Why the operation failed, in French, ready for the box; empty when only a library's text
    // is known, which stays in the help dialog.
    QString reason;
    // The box's title when its caller gives none; empty: the classified one.
    QString title = QString();
    // What the user can do about this very failure, one line each (without bullet), where the
    // code that failed knows better than the classification: the box then shows the reason and
    // these lines as its solutions, and no suggestions.
    QStringList advice = QStringList();

    // Our AppError classes (their message is the reason), std::bad_alloc, std::system_error and
    // its subclasses, JSON parse errors; any other exception is of kind Other under its own
    // class name, without a reason.
    static UserError from_exception(const std::exception &error);
    // The exception being handled; only meaningful inside a catch block.
    static UserError from_current_exception();
    static UserError from_exception_ptr(const std::exception_ptr &error);
    // A system error code; the context, when given, is the reason and comes before the
    // system's own text in the message.
    static UserError from_error_code(const std::error_code &code, const QString &context = {});
    // The last error of a Qt file (QFile, QSaveFile); the message names the file.
    static UserError from_file(const QFileDevice &file);
    // A failure known only by its French message, which is also the reason; the type name is
    // the one of the kind's class.
    static UserError from_message(const QString &message, ErrorKind kind = ErrorKind::Other);
    // A French reason with the words of the library that failed (an archive or JSON reader),
    // which follow the reason in brackets in the message.
    static UserError from_reason(const QString &reason, const QString &detail, ErrorKind kind);

    // Operating-system and input/output failures, permission and missing-file ones included.
    bool is_os_error() const;

    friend bool operator==(const UserError &, const UserError &) = default;
};
Q_DECLARE_METATYPE(UserError)

// Name of the exception class of app_errors.h that carries the kind ("Error" for Other).
QString error_kind_type_name(ErrorKind kind);

// The French name of a kind, as the user reads it ("Fichier introuvable", "Erreur" for Other).
QString error_kind_label(ErrorKind kind);

// "de" followed by a French noun phrase, contracted as French wants it: "de le chargement"
// becomes "du chargement", "de les images" "des images"; any other phrase follows "de ".
QString french_de(const QString &phrase);

// Title and text of an error box.
struct ErrorMessage
{
    QString title;
    QString text;
};

// The classified title and French text for a failure during an operation (a noun phrase that
// follows "lors de", possibly empty): the explanation of the failure's case, its reason, and
// the case's solutions. A refusal's text is its reason alone. Never fails.
ErrorMessage get_user_friendly_error_message(const UserError &error, const QString &operation);

// Lines starting with "• " that help with this failure during the operation beside what the
// box's solutions already say; empty when they say it all (a corrupt file, a missing file, an
// image that cannot be read: nothing to retry).
QStringList error_suggestions(const UserError &error, const QString &operation = {});

// What the error box shows: the caller's title when not empty, else the failure's own, else
// the classified one, and the classified text followed by the suggestions, when there are any.
ErrorMessage compose_error_box(const UserError &error, const QString &operation, const QString &title = {});
