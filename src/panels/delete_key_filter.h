#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Makes Delete (with no modifier) in a panel's field delete the shown tab's selection instead of
// a character. The key is consumed whatever the deletion achieves; Backspace and Delete with a
// modifier reach the field as usual.
class DeleteKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit DeleteKeyFilter(QWidget *panel);

    QPointer<QWidget> parent_panel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _delete_selection();
};
