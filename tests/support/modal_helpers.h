#pragma once

// For tests that meet modal boxes: answering real ones, finding their buttons, and reading what
// the scripted provider was asked.

#include "foundation/message_box_provider.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers real modal boxes in tests: the action runs on the first modal widget that matches
// once it shows, from a timer served by the box's own event loop.
inline void when_modal_shows(
    std::function<void(QWidget *)> action, std::function<bool(QWidget *)> matches = [](QWidget *) { return true; })
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action, matches] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !matches(modal))
            return;
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> guard(modal);
        action(modal);
        // A failed check inside the action must not leave the test waiting on an open box.
        auto *dialog = qobject_cast<QDialog *>(guard.data());
        if (dialog && dialog->isVisible() && QApplication::activeModalWidget() == dialog)
            dialog->done(QDialog::Rejected);
    });
    timer->start();
}

inline QStringList button_texts(const QMessageBox *box)
{
    QStringList texts;
    for (const QAbstractButton *button : box->buttons())
        texts << button->text();
    return texts;
}

inline QAbstractButton *button_with_text(const QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Types a name into a real file dialog's name field, as the user does. QFileDialog::selectFile()
// leaves the field alone once it has the focus, which a freshly shown dialog may or may not
// have yet.
inline bool type_file_name(QFileDialog *dialog, const QString &name)
{
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!field)
        return false;
    // As the user has it: the field holds the focus while typing.
    QApplication::setActiveWindow(dialog);
    field->setFocus(Qt::OtherFocusReason);
    field->setText(name);
    return true;
}

// The titles of the boxes the scripted provider showed, in order.
inline QStringList titles(const ScriptedMessageBoxProvider &boxes)
{
    QStringList out;
    for (const MessageBoxRequest &request : boxes.requests())
        out << request.title;
    return out;
}
