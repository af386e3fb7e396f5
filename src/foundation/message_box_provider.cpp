#include "foundation/message_box_provider.h"

#include "foundation/logger.h"
#include "foundation/message_boxes.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace {

MessageBoxProvider *installed_provider = nullptr;

QPointer<QWidget> &registered_cover()
{
    static QPointer<QWidget> cover;
    return cover;
}

// The width a title needs in a title bar, within the screen.
int title_width(const QWidget &window, const QString &title)
{
    int needed = QFontMetrics(window.font()).horizontalAdvance(title) + TITLE_BAR_CHROME;
    if (const QScreen *screen = window.screen())
        needed = std::min(needed, screen->availableGeometry().width() * 9 / 10);
    return needed;
}

// A message box sizes itself to its text and would cut a longer title ("Enregistre…ojet
// sous..."); a spacer across its grid holds it at least as wide as the title.
void widen_box_to_title(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid || box.windowTitle().isEmpty())
        return;
    grid->addItem(new QSpacerItem(title_width(box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
}

bool index_in(const MessageBoxRequest &request, int index)
{
    return index >= 0 && index < request.buttons.size();
}

} // namespace

void take_main_window_look(QWidget *window, const QWidget *host)
{
    const QWidget *main = safe_parent_main_window();
    if (!window || !main || main->styleSheet().isEmpty())
        return;
    for (const QWidget *widget = host; widget; widget = widget->parentWidget()) {
        if (widget == main)
            return;
    }
    window->setStyleSheet(main->styleSheet());
}

void set_startup_cover(QWidget *cover)
{
    registered_cover() = cover;
}

QWidget *box_parent(QWidget *parent)
{
    QWidget *cover = registered_cover().data();
    return cover && cover->isVisible() ? cover : parent;
}

void widen_to_title(QWidget &window)
{
    const QString title = window.windowTitle();
    if (title.isEmpty())
        return;
    const int needed = title_width(window, title);
    if (window.minimumWidth() < needed)
        window.setMinimumWidth(needed);
    // A layout that sets the window's minimum size itself (QInputDialog's) undoes the line
    // above when it activates; the size it opens at is what stays.
    const QSize opening = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    if (opening.width() < needed)
        window.resize(needed, opening.height());
}

int WidgetMessageBoxProvider::run_message_box(const MessageBoxRequest &request)
{
    // On the heap and guarded: a parent destroyed during exec takes the box with it.
    QWidget *parent = box_parent(request.parent.data());
    QPointer<QMessageBox> box = new QMessageBox(parent);
    take_main_window_look(box, parent);
    box->setIcon(request.icon);
    box->setWindowTitle(request.title);
    box->setTextFormat(request.text_format);
    box->setText(request.text);
    if (!request.informative_text.isEmpty()) {
        box->setInformativeText(request.informative_text);
        // Qt guesses the format of the informative label on its own.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    QList<QAbstractButton *> buttons;
    for (const MessageButton &entry : request.buttons) {
        QAbstractButton *button = nullptr;
        if (entry.standard != QMessageBox::NoButton) {
            button = box->addButton(entry.standard);
            button->setText(entry.text);
        } else {
            button = box->addButton(entry.text, entry.role);
        }
        buttons << button;
    }
    if (index_in(request, request.default_button)) {
        if (auto *button = qobject_cast<QPushButton *>(buttons.at(request.default_button)))
            box->setDefaultButton(button);
    }
    if (index_in(request, request.escape_button))
        box->setEscapeButton(buttons.at(request.escape_button));
    widen_box_to_title(*box);

    box->exec();
    if (!box)
        return request.escape_button;
    const int chosen = int(buttons.indexOf(box->clickedButton()));
    delete box.data();
    return chosen >= 0 ? chosen : request.escape_button;
}

int WidgetMessageBoxProvider::run_dialog(QDialog &dialog)
{
    // Over the start-up cover while it shows, then back with its own parent.
    const QPointer<QWidget> own_parent = dialog.parentWidget();
    QWidget *parent = box_parent(own_parent.data());
    const bool moved = parent != own_parent.data();
    if (moved)
        dialog.setParent(parent, dialog.windowFlags());
    // A dialog sized by its fields alone shows its title cut ("Nom d… Pièce").
    widen_to_title(dialog);
    // A dialog that styles itself keeps its own look.
    if (dialog.styleSheet().isEmpty())
        take_main_window_look(&dialog, dialog.parentWidget());
    const int result = dialog.exec();
    if (moved)
        dialog.setParent(own_parent.data(), dialog.windowFlags());
    return result;
}

QString MessageBoxProvider::get_save_file_name(const SaveFileRequest &)
{
    return {};
}

QString with_default_suffix(const QString &path, const QString &suffix, bool exact_suffix)
{
    if (path.isEmpty() || suffix.isEmpty())
        return path;
    const QString dotted = QLatin1Char('.') + suffix;
    if (!path.endsWith(dotted, Qt::CaseInsensitive))
        return path + dotted;
    if (exact_suffix && !path.endsWith(dotted))
        return path.left(path.size() - dotted.size()) + dotted;
    return path;
}

namespace {

// Qt adds the default suffix only to a name without any suffix; a name with another one
// ("rapport.v2") must get it too, before the dialog's own overwrite question looks at it.
class SuffixedSaveDialog : public QFileDialog
{
public:
    SuffixedSaveDialog(QWidget *parent, const SaveFileRequest &request)
        : QFileDialog(parent, request.title, request.directory)
        , suffix_(request.default_suffix)
        , exact_suffix_(request.exact_suffix)
        , confirmed_by_caller_(request.confirmed_by_caller)
    {
        setOption(QFileDialog::DontConfirmOverwrite, true);
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        QString target = files.size() == 1 ? files.first() : QString();
        if (!suffix_.isEmpty() && files.size() == 1) {
            const QString &file = files.first();
            const QString named = with_default_suffix(file, suffix_, exact_suffix_);
            if (!QFileInfo(file).isDir() && named != file) {
                // selectFile leaves a name field that has the focus as typed, and the
                // question below must be about the file that will really be written:
                // "X.QVPROJ" would be asked about while "X.qvproj" is written over.
                if (auto *name_field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name_field->setText(named);
                else
                    selectFile(named);
                target = named;
            }
        }
        if (QFileInfo(target).isFile() && !(confirmed_by_caller_ && confirmed_by_caller_(target))
            && !confirm_replacing(target))
            return;
        QFileDialog::accept();
    }

private:
    // Our own question in place of Qt's, whose French lacks a full stop and whose box cut
    // the dialog's title: "Non" leaves the dialog open for another name.
    bool confirm_replacing(const QString &path)
    {
        MessageBoxRequest question;
        question.parent = this;
        question.icon = QMessageBox::Warning;
        question.title = QStringLiteral("Fichier existant");
        question.text = QStringLiteral("Le fichier «\u00a0%1\u00a0» existe déjà.\nVoulez-vous le remplacer\u00a0?")
                            .arg(QFileInfo(path).fileName());
        question.buttons = { { QStringLiteral("Oui"), QMessageBox::YesRole, QMessageBox::Yes },
            { QStringLiteral("Non"), QMessageBox::NoRole, QMessageBox::No } };
        question.default_button = 1;
        question.escape_button = 1;
        return run_message_box(question) == 0;
    }

    QString suffix_;
    bool exact_suffix_ = false;
    std::function<bool(const QString &)> confirmed_by_caller_;
};

} // namespace

QString WidgetMessageBoxProvider::get_save_file_name(const SaveFileRequest &request)
{
    // An instance rather than QFileDialog::getSaveFileName: only it takes a default suffix,
    // and the overwrite question must see the name the file will really have.
    QWidget *parent = box_parent(request.parent.data());
    QPointer<QFileDialog> dialog = new SuffixedSaveDialog(parent, request);
    take_main_window_look(dialog, parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.filter);
    if (!request.default_suffix.isEmpty())
        dialog->setDefaultSuffix(request.default_suffix);
    const int result = dialog->exec();
    if (!dialog)
        return {};
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    return result == QDialog::Accepted ? files.value(0) : QString();
}

namespace {

// A text question that keeps a refused text open, the reason shown above the field.
class CheckedInputDialog : public QInputDialog
{
public:
    CheckedInputDialog(QWidget *parent, const TextInputRequest &request)
        : QInputDialog(parent)
        , label_(request.label)
        , refusal_(request.refusal)
    { }

    void done(int result) override
    {
        if (result == QDialog::Accepted && refusal_) {
            if (const std::optional<QString> reason = refusal_(textValue())) {
                setLabelText(QStringLiteral("%1\n\n%2").arg(*reason, label_));
                return;
            }
        }
        QInputDialog::done(result);
    }

private:
    QString label_;
    std::function<std::optional<QString>(const QString &)> refusal_;
};

} // namespace

std::optional<QString> MessageBoxProvider::run_text_input(const TextInputRequest &request)
{
    // On the heap and guarded, like the boxes: a parent destroyed during exec takes it along.
    // Deleted on every way out, a failing run_dialog included.
    QPointer<QInputDialog> dialog = new CheckedInputDialog(request.parent.data(), request);
    struct DeleteGuarded
    {
        QPointer<QInputDialog> &dialog;
        ~DeleteGuarded() { delete dialog.data(); }
    } delete_guarded { dialog };
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(request.title);
    dialog->setLabelText(request.label);
    dialog->setTextValue(request.text);
    dialog->setOkButtonText(QStringLiteral("OK"));
    dialog->setCancelButtonText(QStringLiteral("Annuler"));
    const int result = run_dialog(*dialog);
    if (!dialog || result != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue();
}

std::optional<QString> ScriptedMessageBoxProvider::run_text_input(const TextInputRequest &request)
{
    text_requests_.append(request);
    while (!text_answers_.isEmpty()) {
        const std::optional<QString> text = text_answers_.takeFirst();
        const std::optional<QString> reason = text && request.refusal ? request.refusal(*text) : std::nullopt;
        if (!reason)
            return text;
        text_refusals_.append(*reason);
    }
    return std::nullopt;
}

QString WidgetMessageBoxProvider::get_open_file_name(const OpenFileRequest &request)
{
    // An instance rather than QFileDialog::getOpenFileName, so that it takes the theme over
    // the start-up splash as the boxes do; guarded like them.
    QWidget *parent = box_parent(request.parent.data());
    QPointer<QFileDialog> dialog = new QFileDialog(parent, request.title, request.directory, request.filter);
    take_main_window_look(dialog, parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const int result = dialog->exec();
    if (!dialog)
        return {};
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    return result == QDialog::Accepted ? files.value(0) : QString();
}

std::optional<QColor> MessageBoxProvider::run_color_dialog(const QColor &, QWidget *, const QString &)
{
    return std::nullopt;
}

std::optional<QColor> WidgetMessageBoxProvider::run_color_dialog(
    const QColor &initial, QWidget *parent, const QString &title)
{
    // Guarded like the boxes: a parent destroyed during exec takes the chooser with it.
    parent = box_parent(parent);
    QPointer<QColorDialog> dialog = new QColorDialog(initial, parent);
    dialog->setWindowTitle(title);
    widen_to_title(*dialog);
    const int result = dialog->exec();
    if (!dialog)
        return std::nullopt;
    const QColor chosen = dialog->selectedColor();
    delete dialog.data();
    if (result != QDialog::Accepted || !chosen.isValid())
        return std::nullopt;
    return chosen;
}

int ScriptedMessageBoxProvider::run_message_box(const MessageBoxRequest &request)
{
    requests_.append(request);
    if (answers_.isEmpty())
        return request.escape_button;
    const QString wanted = answers_.takeFirst();
    for (int i = 0; i < request.buttons.size(); ++i) {
        if (request.buttons.at(i).text == wanted)
            return i;
    }
    logger().warning(QStringLiteral("Réponse préparée « %1 » absente de la boîte « %2 »").arg(wanted, request.title));
    return request.escape_button;
}

int ScriptedMessageBoxProvider::run_dialog(QDialog &dialog)
{
    dialog_titles_.append(dialog.windowTitle());
    if (on_dialog)
        on_dialog(dialog);
    return dialog_result;
}

QString ScriptedMessageBoxProvider::get_save_file_name(const SaveFileRequest &request)
{
    save_file_requests_.append(request);
    if (file_answers_.isEmpty())
        return {};
    return with_default_suffix(file_answers_.takeFirst(), request.default_suffix, request.exact_suffix);
}

QString ScriptedMessageBoxProvider::get_open_file_name(const OpenFileRequest &request)
{
    open_file_requests_.append(request);
    return file_answers_.isEmpty() ? QString() : file_answers_.takeFirst();
}

std::optional<QColor> ScriptedMessageBoxProvider::run_color_dialog(
    const QColor &initial, QWidget *, const QString &title)
{
    color_requests_.append({ title, initial });
    if (color_answers_.isEmpty())
        return std::nullopt;
    const QColor chosen = color_answers_.takeFirst();
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

void ScriptedMessageBoxProvider::clear()
{
    answers_.clear();
    file_answers_.clear();
    save_file_requests_.clear();
    open_file_requests_.clear();
    color_answers_.clear();
    color_requests_.clear();
    requests_.clear();
    dialog_titles_.clear();
    text_answers_.clear();
    text_requests_.clear();
    text_refusals_.clear();
}

MessageBoxProvider &message_box_provider()
{
    static WidgetMessageBoxProvider widgets;
    return installed_provider ? *installed_provider : widgets;
}

void set_message_box_provider(MessageBoxProvider *provider)
{
    installed_provider = provider;
}

ScopedMessageBoxProvider::ScopedMessageBoxProvider(MessageBoxProvider &provider)
    : previous_(installed_provider)
{
    installed_provider = &provider;
}

ScopedMessageBoxProvider::~ScopedMessageBoxProvider()
{
    installed_provider = previous_;
}

QString get_save_file_name(const SaveFileRequest &request)
{
    try {
        SaveFileRequest over_cover = request;
        over_cover.parent = box_parent(request.parent.data());
        return message_box_provider().get_save_file_name(over_cover);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Impossible d'afficher la boîte « %1 » : %2")
                           .arg(request.title, QString::fromUtf8(e.what())));
    } catch (...) {
        logger().error(QStringLiteral("Impossible d'afficher la boîte « %1 »").arg(request.title));
    }
    return {};
}

int run_message_box(const MessageBoxRequest &request)
{
    try {
        MessageBoxRequest over_cover = request;
        over_cover.parent = box_parent(request.parent.data());
        return message_box_provider().run_message_box(over_cover);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Impossible d'afficher la boîte « %1 » : %2")
                           .arg(request.title, QString::fromUtf8(e.what())));
    } catch (...) {
        logger().error(QStringLiteral("Impossible d'afficher la boîte « %1 »").arg(request.title));
    }
    return request.escape_button;
}

std::optional<QString> run_text_input(const TextInputRequest &request)
{
    try {
        TextInputRequest over_cover = request;
        over_cover.parent = box_parent(request.parent.data());
        return message_box_provider().run_text_input(over_cover);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Impossible d'afficher la question « %1 » : %2")
                           .arg(request.title, QString::fromUtf8(e.what())));
    } catch (...) {
        logger().error(QStringLiteral("Impossible d'afficher la question « %1 »").arg(request.title));
    }
    return std::nullopt;
}

QString get_open_file_name(const OpenFileRequest &request)
{
    try {
        OpenFileRequest over_cover = request;
        over_cover.parent = box_parent(request.parent.data());
        return message_box_provider().get_open_file_name(over_cover);
    } catch (const std::exception &e) {
        logger().error(
            QStringLiteral("Impossible d'ouvrir le sélecteur de fichier : %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}
