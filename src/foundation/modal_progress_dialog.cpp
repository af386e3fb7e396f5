/*
 * One flag, finished_, decides whether reject() and closeEvent() let the dialog go, and the
 * percentage goes straight to the bar the dialog owns.
 */
#include "foundation/modal_progress_dialog.h"

#include <QCloseEvent>
#include <QProgressBar>

ModalProgressDialog::ModalProgressDialog(const QString &label, QWidget *parent)
    : QProgressDialog(label, QString(), 0, 100, parent)
    , bar_(new QProgressBar(this))
{
    bar_->setRange(0, 100);
    bar_->setValue(0);
    setBar(bar_);
    setCancelButton(nullptr);
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
}

void ModalProgressDialog::show_progress(int percent)
{
    bar_->setValue(percent);
}

void ModalProgressDialog::finish()
{
    // Raised before close(), which sends the close event at once: with the flag still down,
    // closeEvent() would ignore it.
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

#include "moc_modal_progress_dialog.cpp"
