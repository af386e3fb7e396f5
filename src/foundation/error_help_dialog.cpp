/*
 * Turns a failure and the operation it struck into one HTML page and shows it in a modal window.
 * The page is built by a free function that touches no widget, so its text can be had without
 * opening a dialog. The constructor hands that page to a read-only view and ties the button to
 * accept, which closes the window.
 */
#include "foundation/error_help_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString escaped(const QString &text)
{
    // Escaping must come first: done after the replacement, it would turn the added tags into
    // visible text. "a<b", a line break, then "c" gives "a&lt;b<br>c".
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

QString error_help_html(const UserError &error, const QString &operation)
{
    // Everything there is to try, in one list: the box's solutions, then its suggestions.
    QStringList suggestions;
    // The friendly message is one block of text, so its solutions are recognised by their leading
    // bullet; other lines are dropped. The bullet stays in the kept line and serves as the list
    // mark on the page.
    for (const QString &line : get_user_friendly_error_message(error, operation).text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("• ")))
            suggestions << escaped(line);
    }
    for (const QString &line : error_suggestions(error, operation))
        suggestions << escaped(line);
    QString html = QStringLiteral("<h3>Détails de l'erreur</h3>") + QStringLiteral("<p><b>Type\u00a0:</b> ")
        + escaped(error_kind_label(error.kind)) + QStringLiteral("</p>") + QStringLiteral("<p><b>Contexte\u00a0:</b> ")
        + escaped(operation) + QStringLiteral("</p>") + QStringLiteral("<p><b>Message\u00a0:</b> ")
        + escaped(error.message) + QStringLiteral("</p>") + QStringLiteral("<h3>Solutions possibles</h3><p>")
        + suggestions.join(QStringLiteral("<br>"))
        + QStringLiteral("</p><h3>Informations techniques</h3>"
                         "<p>Pour plus d'aide, consultez le fichier de log de l'application.</p>");
    // The class name is what the log and the support go by; the generic one tells them nothing.
    if (error.type_name != error_kind_type_name(ErrorKind::Other))
        html += QStringLiteral("<p><b>Nom technique\u00a0:</b> ") + escaped(error.type_name) + QStringLiteral("</p>");
    return html;
}

ErrorHelpDialog::ErrorHelpDialog(const UserError &error, const QString &operation, QWidget *parent)
    : QDialog(parent)
    , details_view_(new QTextEdit(this))
    , close_button_(new QPushButton(QStringLiteral("Fermer"), this))
{
    setWindowTitle(QStringLiteral("Aide - Résolution du problème"));
    setModal(true);
    setMinimumSize(500, 400);

    details_view_->setObjectName(QStringLiteral("error_help_view"));
    details_view_->setReadOnly(true);
    details_view_->setHtml(error_help_html(error, operation));
    close_button_->setObjectName(QStringLiteral("error_help_close_button"));
    connect(close_button_, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_button_);
    // Built with this as parent, the layout installs itself on the dialog; addLayout below then
    // hands it the button row.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(details_view_);
    layout->addLayout(buttons);
}

#include "moc_error_help_dialog.cpp"
