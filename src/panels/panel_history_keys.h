#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Lets the window's undo and redo keys (Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z) reach the shared history
// from a field of the properties dock. A field's own text undo claims them even with nothing
// typed, so after a step, a wheel turn or a click in a field they did nothing. Text typed and
// not yet reported is reported first: the key then undoes it as the history's last entry.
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
