#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Lets the window's undo and redo keys reach the shared history from a field of the properties
// dock: the keys the window's actions hold, as the preferences set them (Ctrl+Z, Ctrl+Y and
// Ctrl+Shift+Z by default, and these when there is no window). A field's own text editing
// claims such keys even with nothing typed (Ctrl+Z its undo, Ctrl+U the erasing of its line),
// so after a step, a wheel turn or a click in a field they did nothing, or worse. Text typed
// and not yet reported is reported first: the key then undoes it as the history's last entry.
class PanelHistoryKeys : public QObject
{
    Q_OBJECT

public:
    // Watches the focused widget while it lies inside `scope` (the properties manager).
    explicit PanelHistoryKeys(QWidget *scope);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _on_focus_changed(QWidget *old, QWidget *now);

    QWidget *scope_;
    QPointer<QWidget> watched_;
};
