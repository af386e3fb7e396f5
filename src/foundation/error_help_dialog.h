#pragma once

#include "foundation/error_classification.h"

#include <QDialog>

class QPushButton;
class QTextEdit;

// The "Plus d'aide" dialog of the error box: the failure's type, the operation, its own
// message and the suggestions, in a read-only view, with a "Fermer" button.
class ErrorHelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ErrorHelpDialog(const UserError &error, const QString &operation, QWidget *parent = nullptr);

    QTextEdit *details_view() const { return details_view_; }
    QPushButton *close_button() const { return close_button_; }

private:
    QTextEdit *details_view_;
    QPushButton *close_button_;
};

// Rich text of the dialog's view; every text that comes from the failure or the caller is
// escaped, so it shows literally.
QString error_help_html(const UserError &error, const QString &operation);
