#pragma once

#include <QObject>

class QMainWindow;
class QWidget;

// In the window's docks a field (step box, combo box, slider) takes the wheel only while it holds
// the keyboard focus, which a click or Tab gave it: turning the wheel to scroll a tall page must
// neither change the values that pass under the pointer nor hand them the focus (their text
// undo would then take Ctrl+Z). The wheel scrolls the page instead. Installed on the application
// for the window's lifetime.
class DockWheelGuard : public QObject
{
    Q_OBJECT

public:
    explicit DockWheelGuard(QMainWindow *window);
    ~DockWheelGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The field that a wheel at `widget` reaches (the widget itself or its nearest ancestor that
    // takes the wheel) when it lies in one of the window's docks, else null.
    QWidget *_dock_field_at(QWidget *widget) const;
    // Qt gives the wheel focus on the way in, before the field sees the event: a field met
    // unfocused keeps the keyboard focus policies and loses the wheel one.
    void _stop_wheel_focus(QObject *window_handle, const QPointF &position) const;

    QMainWindow *window_;
};
