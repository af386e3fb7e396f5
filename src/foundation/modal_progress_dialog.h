#pragma once

#include <QProgressDialog>

class QProgressBar;

// A progress dialog that keeps the window it is modal to out of reach until its work is done:
// window-modal, shown at once, with no cancel button, and deaf to Escape and to the title bar's
// close button, so that what it covers cannot be half done behind the user's back. Only its owner
// closes it, with finish(), and deletes it then: a closed dialog left for a later deletion could be
// taken as the parent of the next dialog (the active window), and take that one with it.
class ModalProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    ModalProgressDialog(const QString &label, QWidget *parent);

    // Shows the share done, 0 to 100. Unlike QProgressDialog::setValue, which runs the event loop
    // for a modal dialog, it runs nothing: the work it reports may end, and its owner delete the
    // dialog, in the middle of such a run.
    void show_progress(int percent);
    // Closes the dialog for good.
    void finish();
    bool is_finished() const { return finished_; }

protected:
    // Escape reaches reject(), the close button closeEvent(): both are refused until finish().
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QProgressBar *bar_;
    bool finished_ = false;
};
