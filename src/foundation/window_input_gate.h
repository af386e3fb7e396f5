#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Holds back the user's input to one window while an operation that reads its content runs in
// nested event loops (an export's render): keys, shortcuts, the mouse, the wheel, drops and the
// close of the window, whatever widget has the focus. The window still repaints and its timers
// run. A window of its own (a question asked meanwhile) and the `spared` widget with its
// children (the overlay) still take input. A close asked meanwhile is carried out when the gate
// opens. Interface thread only.
class WindowInputGate : public QObject
{
    Q_OBJECT

public:
    WindowInputGate(QWidget *window, QWidget *spared = nullptr);
    ~WindowInputGate() override;

    // Lets input through again; a close held back is carried out, later in the event loop.
    void open();
    bool is_closed() const { return closed_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongs_to_window(QObject *receiver) const;

    QPointer<QWidget> window_;
    QPointer<QWidget> spared_;
    bool closed_ = true;
    bool close_held_ = false;
};
