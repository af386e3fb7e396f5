#include "foundation/modal_progress_dialog.h"

#include <QCloseEvent>

ModalProgressDialog::ModalProgressDialog(const QString &label, QWidget *parent)
    : QProgressDialog(label, QString(), 0, 100, parent)
{
    setCancelButton(nullptr);
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
    setValue(0);
}

void ModalProgressDialog::finish()
{
    finished_ = true;
    close();
}

void ModalProgressDialog::reject()
{
    if (finished_)
        QProgressDialog::reject();
}

void ModalProgressDialog::closeEvent(QCloseEvent *event)
{
    if (!finished_) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}
