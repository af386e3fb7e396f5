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
    // Rich text only for texts built by the program, with every outside part escaped.
    Qt::TextFormat text_format = Qt::PlainText;
};

// A save-file dialog: the caller's title, start folder (empty: the toolkit's choice), filter
// and default suffix, added (with its dot) to a name that does not end with it in any case,
// before the overwrite question. With exact_suffix, a name ending with it in another case
// gets it as given ("X.QVPROJ" gives "X.qvproj"), also before that question.
struct SaveFileRequest
{
    QPointer<QWidget> parent;
    QString title;
    QString directory;
    QString filter;
    QString default_suffix;
    bool exact_suffix = false;
    // The existing files whose replacement the caller asks about itself, after the dialog,
    // with more to say than "it exists": the dialog asks nothing for them. Null: none.
    std::function<bool(const QString &path)> confirmed_by_caller = nullptr;
};

// The name a save dialog gives back for the typed path, by the rules of SaveFileRequest.
QString with_default_suffix(const QString &path, const QString &suffix, bool exact_suffix);

// A one-line text question: the window title, the label over the field and the text the field
// starts with.
struct TextInputRequest
{
    QPointer<QWidget> parent;
    QString title;
    QString label;
    QString text;
    // Why a text cannot be taken, or nullopt to take it. A refused text stays in the open
    // question, with the reason shown, for the user to change. Null: every text is taken.
    std::function<std::optional<QString>(const QString &text)> refusal = nullptr;
};

// A file chooser for opening one existing file.
struct OpenFileRequest
{
    QPointer<QWidget> parent;
    QString title;
    QString directory;
    // Qt filter form: "Images (*.png *.jpg)".
    QString filter;
};

// What a title bar takes beside its text: the icon, the close button and their margins (a
// Windows title bar at 100 %), with room to spare for a system font wider than ours.
constexpr int TITLE_BAR_CHROME = 150;

// Gives a window at least the width its title needs in a title bar, within the screen.
void widen_to_title(QWidget &window);

// The start-up's splash stays above every other window while it shows: a box opened then
// under another parent would open under it, out of reach. While the cover is registered
// and shows, every box and dialog opens over it instead. Null unregisters; the cover is held
// weakly.
void set_startup_cover(QWidget *cover);
// The window a box meant for parent opens over: the start-up cover while it shows, else
// parent.
QWidget *box_parent(QWidget *parent);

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
    // The chosen file's path, or an empty text when the user cancelled. A provider that
    // offers no file dialog answers as a cancel.
    virtual QString get_save_file_name(const SaveFileRequest &request);

    // Asks for one line of text; the text as typed, or nullopt when the question was
    // cancelled. The default runs a QInputDialog through run_dialog. Must not throw.
    virtual std::optional<QString> run_text_input(const TextInputRequest &request);

    // Asks for a file to open; the chosen path, or empty when the chooser was cancelled.
    // Providers that show no file chooser answer as cancelled.
    virtual QString get_open_file_name(const OpenFileRequest &request)
    {
        Q_UNUSED(request);
        return {};
    }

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
    QString get_save_file_name(const SaveFileRequest &request) override;
    QString get_open_file_name(const OpenFileRequest &request) override;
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
    // The next queued file name, with the default suffix added as the real dialog would;
    // empty (cancelled) once the queue is empty. Save and open questions share the queue.
    QString get_save_file_name(const SaveFileRequest &request) override;
    QString get_open_file_name(const OpenFileRequest &request) override;

    void answer(const QString &button_text) { answers_.append(button_text); }
    void answer_file(const QString &path) { file_answers_.append(path); }
    const QList<SaveFileRequest> &save_file_requests() const { return save_file_requests_; }
    const QList<OpenFileRequest> &open_file_requests() const { return open_file_requests_; }
    // The next text question gets `text`, or is cancelled with nullopt; once the queue is
    // empty every text question is cancelled.
    void answer_text(std::optional<QString> text) { text_answers_.append(std::move(text)); }
    const QList<TextInputRequest> &text_requests() const { return text_requests_; }
    // The reasons given for the queued texts a question refused, in order; each refused text
    // is followed by the next queued one, as a user who changes the text.
    const QStringList &text_refusals() const { return text_refusals_; }
    std::optional<QString> run_text_input(const TextInputRequest &request) override;
    std::optional<QColor> run_color_dialog(const QColor &initial, QWidget *parent, const QString &title) override;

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
    QStringList file_answers_;
    QList<SaveFileRequest> save_file_requests_;
    QList<OpenFileRequest> open_file_requests_;
    QStringList dialog_titles_;
    QList<std::optional<QString>> text_answers_;
    QList<TextInputRequest> text_requests_;
    QStringList text_refusals_;
    QList<QColor> color_answers_;
    QList<ColorRequest> color_requests_;
};

// The theme is the main window's style sheet, which every window it hosts inherits. A window
// hosted by another top-level window (the start-up splash, whose own dark rules would give
// black text on a black box) or by none takes that style sheet as its own, so it reads as
// every other box does. Nothing happens for a window the main window hosts.
void take_main_window_look(QWidget *window, const QWidget *host);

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

// The save-file dialog of the provider in use; empty when cancelled or when it failed (logged).
QString get_save_file_name(const SaveFileRequest &request);

// Shows the request through the provider in use: the index of the chosen button, or the
// escape button's index (-1 when it has none) when the box was closed. Never throws.
int run_message_box(const MessageBoxRequest &request);
// Asks the question through the provider in use: the typed text, or nullopt when it was
// cancelled or could not be shown. Never throws.
std::optional<QString> run_text_input(const TextInputRequest &request);

// Asks through the provider in use; empty when cancelled. Never throws.
QString get_open_file_name(const OpenFileRequest &request);
