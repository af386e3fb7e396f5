#pragma once

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;

// One button of a message box. A standard button keeps its role and icon from Qt but always
// shows `text`, so the French label never depends on the installed translations.
struct MessageButton
{
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
};

// Everything a modal message box shows. Texts are shown as plain text, so names from files
// and error details cannot inject markup.
struct MessageBoxRequest
{
    QPointer<QWidget> parent;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informative_text;
    QList<MessageButton> buttons;
    // Indices into buttons; -1 for none. Escape and closing the box answer escape_button.
    int default_button = -1;
    int escape_button = -1;
};

// Runs the modal boxes and dialogs of the program. The default one shows real widgets; tests
// install a ScriptedMessageBoxProvider so that flows with questions run unattended.
class MessageBoxProvider
{
public:
    virtual ~MessageBoxProvider() = default;
    // Shows the box modally on the interface thread and returns the index of the chosen
    // button, or request.escape_button when the box was closed without one. Must not throw.
    virtual int run_message_box(const MessageBoxRequest &request) = 0;
    // Runs a dialog built by the caller modally and returns its QDialog result code.
    // The dialog stays owned by the caller.
    virtual int run_dialog(QDialog &dialog) = 0;
    // Runs the colour chooser titled `title`, opened on `initial`: the valid colour chosen, or
    // none when it was cancelled. A provider that shows no chooser answers none.
    virtual std::optional<QColor> run_color_dialog(const QColor &initial, QWidget *parent, const QString &title);
};

// Real QMessageBox and QDialog::exec.
class WidgetMessageBoxProvider : public MessageBoxProvider
{
public:
    int run_message_box(const MessageBoxRequest &request) override;
    int run_dialog(QDialog &dialog) override;
    std::optional<QColor> run_color_dialog(const QColor &initial, QWidget *parent, const QString &title) override;
};

// The test stand-in: answers each box with the next queued button text, and with the escape
// button once the queue is empty or when the queued text names no button of that box.
// Records every request; dialogs go to on_dialog (when set) and answer dialog_result; colour
// choosers answer the next queued colour, and cancel once the queue is empty.
class ScriptedMessageBoxProvider : public MessageBoxProvider
{
public:
    struct ColorRequest
    {
        QString title;
        QColor initial;
    };

    int run_message_box(const MessageBoxRequest &request) override;
    int run_dialog(QDialog &dialog) override;
    std::optional<QColor> run_color_dialog(const QColor &initial, QWidget *parent, const QString &title) override;

    void answer(const QString &button_text) { answers_.append(button_text); }
    void answer_color(const QColor &color) { color_answers_.append(color); }
    const QList<ColorRequest> &color_requests() const { return color_requests_; }
    const QList<MessageBoxRequest> &requests() const { return requests_; }
    // Window titles of the dialogs run, in order.
    const QStringList &dialog_titles() const { return dialog_titles_; }
    void clear();

    std::function<void(QDialog &)> on_dialog;
    int dialog_result = 0;

private:
    QStringList answers_;
    QList<MessageBoxRequest> requests_;
    QStringList dialog_titles_;
    QList<QColor> color_answers_;
    QList<ColorRequest> color_requests_;
};

// The provider in use: the one installed, else a process-wide WidgetMessageBoxProvider.
MessageBoxProvider &message_box_provider();
// Installs a provider the caller keeps alive; nullptr restores the widget one.
void set_message_box_provider(MessageBoxProvider *provider);

// Installs a provider for the life of the scope and restores the previous one afterwards.
class ScopedMessageBoxProvider
{
public:
    explicit ScopedMessageBoxProvider(MessageBoxProvider &provider);
    ~ScopedMessageBoxProvider();
    ScopedMessageBoxProvider(const ScopedMessageBoxProvider &) = delete;
    ScopedMessageBoxProvider &operator=(const ScopedMessageBoxProvider &) = delete;

private:
    MessageBoxProvider *previous_;
};

// Shows the request through the provider in use: the index of the chosen button, or the
// escape button's index (-1 when it has none) when the box was closed. Never throws.
int run_message_box(const MessageBoxRequest &request);
