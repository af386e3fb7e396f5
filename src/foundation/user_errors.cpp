/*
 * Turns a described failure into a modal box, then into a help dialog when the user asks for more.
 * Both show overloads end in present_user_friendly_error: the one taking a std::exception converts
 * it first, the other catches whatever the display throws and logs it with the failure's own
 * message.
 */
#include "foundation/user_errors.h"

#include "foundation/error_help_dialog.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"

#include <QWidget>

namespace {

// Position of "Plus d'aide" in request.buttons, compared with the box's answer: reordering the
// buttons means changing it.
constexpr int HELP_BUTTON = 1;

} // namespace

void present_user_friendly_error(
    QWidget *parent, const UserError &error, const QString &operation, const QString &title)
{
    const ErrorMessage box = compose_error_box(error, operation, title);
    // Over the start-up's splash while it shows, or it would open under it.
    parent = box_parent(parent);
    MessageBoxRequest request;
    request.parent = parent;
    request.icon = QMessageBox::Critical;
    request.title = box.title;
    request.text = box.text;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::AcceptRole, QMessageBox::Ok },
        { QStringLiteral("Plus d'aide"), QMessageBox::HelpRole, QMessageBox::NoButton } };
    request.default_button = 0;
    // Escape answers like "OK", so dismissing the box does not open the help.
    request.escape_button = 0;
    if (message_box_provider().run_message_box(request) != HELP_BUTTON)
        return;
    // Over the box's window and in its look: the help belongs to the failure it explains.
    ErrorHelpDialog help(error, operation, parent);
    take_main_window_look(&help, parent);
    message_box_provider().run_dialog(help);
}

void show_user_friendly_error(QWidget *parent, const UserError &error, const QString &operation, const QString &title)
{
    try {
        present_user_friendly_error(parent, error, operation, title);
    } catch (const std::exception &e) {
        // Both texts go through one arg call, which replaces in a single pass: a "%2" inside the
        // failure's message stays as it is.
        logger().error(QStringLiteral("Impossible d'afficher l'erreur « %1 » : %2")
                           .arg(error.message, QString::fromUtf8(e.what())));
    } catch (...) {
        logger().error(QStringLiteral("Impossible d'afficher l'erreur « %1 »").arg(error.message));
    }
}

void show_user_friendly_error(
    QWidget *parent, const std::exception &error, const QString &operation, const QString &title)
{
    show_user_friendly_error(parent, UserError::from_exception(error), operation, title);
}
