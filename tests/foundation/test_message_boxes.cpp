/*
 * Exercises the message box layer at two levels: against a scripted provider that records requests
 * and hands back queued answers, and against real Qt dialogs driven from a callback. Before each
 * test row a scripted provider is installed through a scope object, and tests that need real
 * widgets drop that scope or stack another provider on top. A callback has to be registered before
 * the blocking call that opens the dialog, and it copies what it sees into locals that are
 * compared once the call returns. The last tests check which window is picked as a dialog's
 * parent, and the warning logged when there is none.
 */
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "support/modal_helpers.h"
#include "support/test_registry.h"

#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Fails on both entry points, so a test can see what the free functions answer when no dialog can
// be shown. Text questions fail too, since without an override of their own they arrive through
// run_dialog().
class ThrowingProvider : public MessageBoxProvider
{
public:
    int run_message_box(const MessageBoxRequest &) override { throw std::runtime_error("no display"); }
    int run_dialog(QDialog &) override { throw std::runtime_error("no display"); }
};

// Three-way question whose answers are indices into the button list: 0 saves, 1 discards, 2
// cancels. The closing pair makes button 0 the default and button 2 the one reported for Escape,
// so tests expecting 2 depend on this order.
MessageBoxRequest save_question(QWidget *parent)
{
    return { parent, QMessageBox::Question, QStringLiteral("Modifications non enregistrées"),
        QStringLiteral("Voulez-vous enregistrer vos modifications\u00a0?"), {},
        { { QStringLiteral("Sauvegarder"), QMessageBox::AcceptRole, QMessageBox::Save },
            { QStringLiteral("Quitter sans sauvegarder"), QMessageBox::DestructiveRole, QMessageBox::Discard },
            { QStringLiteral("Annuler"), QMessageBox::RejectRole, QMessageBox::Cancel } },
        0, 2 };
}

} // namespace

// QtTest calls init() and cleanup() around each data row as well as each plain test, so rows share
// no provider state. A slot ending in _data fills the table for the slot with the same name minus
// that suffix.
class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ask_yes_no_request_data();
    void ask_yes_no_request();
    void ask_yes_no_answer_data();
    void ask_yes_no_answer();
    void ask_yes_no_real_box_keys_data();
    void ask_yes_no_real_box_keys();
    void show_error_request();
    void real_box_shows_markup_literally();
    void custom_question_real_box_data();
    void custom_question_real_box();
    void parent_destroyed_while_box_open();
    void failing_provider_answers_escape();
    void scoped_provider_restores_previous();
    void text_input_through_a_dialog_data();
    void text_input_through_a_dialog();
    void scripted_text_answers();
    void dialogs_open_wide_enough_for_their_titles_data();
    void dialogs_open_wide_enough_for_their_titles();
    void real_color_dialog_data();
    void real_color_dialog();

    void dialogs_over_another_window_look_like_the_main_window_data();
    void dialogs_over_another_window_look_like_the_main_window();
    void safe_parent_prefers_active_window();
    void safe_parent_without_active_window_data();
    void safe_parent_without_active_window();
    void safe_parent_none_found_warns();

private:
    std::unique_ptr<ScriptedMessageBoxProvider> scripted_;
    // Refers to the object held by scripted_, so it is declared after it and is therefore
    // destroyed first.
    std::unique_ptr<ScopedMessageBoxProvider> scope_;
};

// The scripted provider must exist before the scope that installs it. From here on, questions are
// recorded and answered from the queue instead of opening a window.
void TestMessageBoxes::init()
{
    scripted_ = std::make_unique<ScriptedMessageBoxProvider>();
    scope_ = std::make_unique<ScopedMessageBoxProvider>(*scripted_);
}

// The scope goes first, because it still refers to the scripted provider. Resetting it is harmless
// when a test has already dropped it.
void TestMessageBoxes::cleanup()
{
    scope_.reset();
    scripted_.reset();
    // Tests register windows that live on their own stack, so the registration is cleared before
    // the next test can look it up.
    set_safe_parent_main_window(nullptr);
    // A window left visible would be a candidate for the visible-window fallback that the parent
    // tests rely on.
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->hide();
}

// Only "yes", in whatever case, selects Oui as the default. An empty string and even the French
// "oui" fall to Non, the cautious choice.
void TestMessageBoxes::ask_yes_no_request_data()
{
    QTest::addColumn<QString>("default_answer");
    QTest::addColumn<QString>("default_text");

    QTest::newRow("yes") << "yes"
                         << "Oui";
    QTest::newRow("capitals") << "YES"
                              << "Oui";
    QTest::newRow("mixed case") << "Yes"
                                << "Oui";
    QTest::newRow("no") << "no"
                        << "Non";
    QTest::newRow("empty") << ""
                           << "Non";
    QTest::newRow("anything else") << "oui"
                                   << "Non";
}

// No answer is queued and the return value is ignored: what matters is the request that
// ask_yes_no() builds, read back from the scripted provider.
void TestMessageBoxes::ask_yes_no_request()
{
    QFETCH(QString, default_answer);
    QFETCH(QString, default_text);

    QWidget parent;
    ask_yes_no(&parent, "Fusionner les calques", "Voulez-vous vraiment fusionner ?", default_answer,
        "Cette action est annulable (Ctrl+Z).");

    // Checked before first() is used, as that call needs a non-empty list. It also proves that one
    // question produces one box.
    QCOMPARE(scripted_->requests().size(), 1);
    const MessageBoxRequest &request = scripted_->requests().first();
    QCOMPARE(request.parent.data(), &parent);
    QCOMPARE(request.icon, QMessageBox::Question);
    QCOMPARE(request.title, QString("Fusionner les calques"));
    QCOMPARE(request.text, QString("Voulez-vous vraiment fusionner ?"));
    QCOMPARE(request.informative_text, QString("Cette action est annulable (Ctrl+Z)."));
    QCOMPARE(request.buttons.size(), 2);
    QCOMPARE(request.buttons.at(0).text, QString("Oui"));
    QCOMPARE(request.buttons.at(0).role, QMessageBox::YesRole);
    QCOMPARE(request.buttons.at(1).text, QString("Non"));
    QCOMPARE(request.buttons.at(1).role, QMessageBox::NoRole);
    // The default is looked up through its index, so the row states the button's text and not its
    // position. The escape button below stays Non whichever default was asked for.
    QCOMPARE(request.buttons.at(request.default_button).text, default_text);
    QCOMPARE(request.buttons.at(request.escape_button).text, QString("Non"));
}

void TestMessageBoxes::ask_yes_no_answer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("expected");

    QTest::newRow("Oui") << "Oui" << true;
    QTest::newRow("Non") << "Non" << false;
    // No queued answer: the box was closed or Escape was pressed.
    QTest::newRow("closed") << "" << false;
}

void TestMessageBoxes::ask_yes_no_answer()
{
    QFETCH(QString, answer);
    QFETCH(bool, expected);

    // An empty answer means that nothing is queued, which the scripted provider treats as a closed
    // box.
    if (!answer.isEmpty())
        scripted_->answer(answer);
    // The default is "yes" in every row, so the "closed" row shows that dismissing the box gives
    // false and does not fall back on the default button.
    QCOMPARE(ask_yes_no(nullptr, "Titre", "Question ?", "yes"), expected);
}

// Escape gives false whatever the default is, while Enter follows the default button: true for
// "YES", false for "no".
void TestMessageBoxes::ask_yes_no_real_box_keys_data()
{
    QTest::addColumn<QString>("default_answer");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("expected");

    QTest::newRow("escape with default yes") << "YES" << int(Qt::Key_Escape) << false;
    QTest::newRow("escape with default no") << "no" << int(Qt::Key_Escape) << false;
    QTest::newRow("enter with default yes") << "YES" << int(Qt::Key_Return) << true;
    QTest::newRow("enter with default no") << "no" << int(Qt::Key_Return) << false;
}

void TestMessageBoxes::ask_yes_no_real_box_keys()
{
    QFETCH(QString, default_answer);
    QFETCH(int, key);
    QFETCH(bool, expected);

    // Uninstalls the scripted provider, which would answer without opening a window. The widget
    // provider underneath then shows a real QMessageBox.
    scope_.reset();
    QStringList seen_buttons;
    QString seen_default;
    // Runs while ask_yes_no() is still blocked, so capturing locals by reference is valid. Texts
    // are copied out because the box is not available after the call returns.
    when_modal_shows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        seen_buttons = button_texts(box);
        seen_default = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key(key));
    });
    QCOMPARE(ask_yes_no(nullptr, "Titre", "Question ?", default_answer), expected);
    // QMessageBox lays its buttons out by role and platform, so the list is sorted to make the
    // comparison independent of that order.
    seen_buttons.sort();
    QCOMPARE(seen_buttons, QStringList({ "Non", "Oui" }));
    QCOMPARE(seen_default, default_answer == "YES" ? QString("Oui") : QString("Non"));
}

void TestMessageBoxes::show_error_request()
{
    show_error(nullptr, "Chemin de fichier invalide", "Le chemin de fichier est vide");

    QCOMPARE(scripted_->requests().size(), 1);
    const MessageBoxRequest &request = scripted_->requests().first();
    QVERIFY(request.parent.isNull());
    QCOMPARE(request.icon, QMessageBox::Critical);
    QCOMPARE(request.title, QString("Chemin de fichier invalide"));
    QCOMPARE(request.text, QString("Le chemin de fichier est vide"));
    QCOMPARE(request.buttons.size(), 1);
    QCOMPARE(request.buttons.first().text, QString("OK"));
}

// Names typed by a user may contain tags. Both labels must be in plain text format, so that
// "<b>x</b>" appears with its tags instead of turning bold.
void TestMessageBoxes::real_box_shows_markup_literally()
{
    scope_.reset();
    QString text;
    QString informative;
    bool plain = false;
    when_modal_shows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // These are the object names Qt itself gives the main and informative labels inside a
        // QMessageBox. The informative one exists only when such a text was set.
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        auto *info = box->findChild<QLabel *>("qt_msgbox_informativelabel");
        QVERIFY(label && info);
        plain = label->textFormat() == Qt::PlainText && info->textFormat() == Qt::PlainText;
        text = label->text();
        informative = info->text();
        // Ends the blocking call. Choosing Non is also why the result is expected to be false
        // although the default is "yes".
        button_with_text(box, "Non")->click();
    });
    QVERIFY(!ask_yes_no(nullptr, "Supprimer", "Supprimer « <b>x</b> » ?", "yes", "<i>pièce</i>"));
    QVERIFY(plain);
    QCOMPARE(text, QString("Supprimer « <b>x</b> » ?"));
    QCOMPARE(informative, QString("<i>pièce</i>"));
}

// Expected values are positions in the button list of save_question(). "escape" and "close" are
// not button texts but commands for the callback, and both must land on index 2, Annuler.
void TestMessageBoxes::custom_question_real_box_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("save") << "Sauvegarder" << 0;
    QTest::newRow("discard") << "Quitter sans sauvegarder" << 1;
    QTest::newRow("cancel") << "Annuler" << 2;
    QTest::newRow("escape") << "escape" << 2;
    QTest::newRow("window closed") << "close" << 2;
}

void TestMessageBoxes::custom_question_real_box()
{
    QFETCH(QString, action);
    QFETCH(int, expected);

    scope_.reset();
    QStringList seen;
    when_modal_shows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        seen = button_texts(box);
        if (action == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == "close")
            box->close();
        else
            button_with_text(box, action)->click();
    });
    QCOMPARE(run_message_box(save_question(nullptr)), expected);
    seen.sort();
    QCOMPARE(seen, QStringList({ "Annuler", "Quitter sans sauvegarder", "Sauvegarder" }));
}

// The parent is deleted from inside the box's own event loop, taking its child widgets with it.
// The call must still return, and with the escape index, 2, since no button was clicked.
void TestMessageBoxes::parent_destroyed_while_box_open()
{
    scope_.reset();
    // Allocated on the heap because the callback deletes it; a second delete at the end of the
    // test would be an error.
    auto *parent = new QWidget;
    parent->show();
    when_modal_shows([parent](QWidget *) { delete parent; });
    QCOMPARE(run_message_box(save_question(parent)), 2);
}

// An exception from the provider must not reach the caller: a question yields its escape answer,
// which is 2 for the three-way box and false for yes/no. show_error() has no result, so returning
// normally is its whole check.
void TestMessageBoxes::failing_provider_answers_escape()
{
    ThrowingProvider throwing;
    ScopedMessageBoxProvider scope(throwing);
    QCOMPARE(run_message_box(save_question(nullptr)), 2);
    QVERIFY(!ask_yes_no(nullptr, "Titre", "Question ?", "yes"));
    show_error(nullptr, "Titre", "Texte");
}

// Scopes nest like a stack: the inner one covers the scripted provider, and leaving the block
// uncovers it again. Addresses are compared, so an equivalent but different provider would fail.
void TestMessageBoxes::scoped_provider_restores_previous()
{
    QCOMPARE(&message_box_provider(), scripted_.get());
    {
        ScriptedMessageBoxProvider inner;
        ScopedMessageBoxProvider scope(inner);
        QCOMPARE(&message_box_provider(), &inner);
    }
    QCOMPARE(&message_box_provider(), scripted_.get());
    scope_.reset();
    // With the last scope gone, the widget provider is what remains. Tests that call
    // scope_.reset() to get real boxes depend on this.
    QVERIFY(dynamic_cast<WidgetMessageBoxProvider *>(&message_box_provider()));
}

// A cancelled question is an empty optional, which keeps it distinct from an accepted but empty
// text.
void TestMessageBoxes::text_input_through_a_dialog_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("accepted") << int(QDialog::Accepted) << std::optional<QString>(QStringLiteral("Salon"));
    QTest::newRow("cancelled") << int(QDialog::Rejected) << std::optional<QString>();
}

void TestMessageBoxes::text_input_through_a_dialog()
{
    QFETCH(int, result);
    QFETCH(std::optional<QString>, expected);
    // A provider that only runs dialogs gets text questions as a QInputDialog.
    class DialogOnly : public MessageBoxProvider
    {
    public:
        int run_message_box(const MessageBoxRequest &request) override { return request.escape_button; }
        // Stands in for the user without opening the dialog: it records what the dialog was given,
        // types "Salon", then returns the chosen result code.
        int run_dialog(QDialog &dialog) override
        {
            auto *input = qobject_cast<QInputDialog *>(&dialog);
            if (input) {
                // Must come before setTextValue() below, or the recorded text would be "Salon"
                // instead of the initial "Zone".
                seen = { dialog.parentWidget(), dialog.windowTitle(), input->labelText(), input->textValue() };
                buttons = input->okButtonText() + u'/' + input->cancelButtonText();
                // Done for the cancelled row as well, so that row proves the typed text is dropped
                // on rejection.
                input->setTextValue(QStringLiteral("Salon"));
            }
            return result;
        }
        TextInputRequest seen;
        QString buttons;
        int result = 0;
    } provider;
    // A local class cannot use the variables of the function around it, so the row's result is
    // passed in through a field.
    provider.result = result;
    ScopedMessageBoxProvider scope(provider);
    QWidget parent;
    const std::optional<QString> answer = run_text_input(
        { &parent, QStringLiteral("Nom de la Zone"), QStringLiteral("Nom\u00a0:"), QStringLiteral("Zone") });
    QCOMPARE(answer, expected);
    QCOMPARE(provider.seen.parent.data(), &parent);
    QCOMPARE(provider.seen.title, QStringLiteral("Nom de la Zone"));
    QCOMPARE(provider.seen.label, QStringLiteral("Nom\u00a0:"));
    QCOMPARE(provider.seen.text, QStringLiteral("Zone"));
    QCOMPARE(provider.buttons, QStringLiteral("OK/Annuler"));
}

// The last title is 400 letters M, long enough to make the screen's width the limit instead of the
// title.
void TestMessageBoxes::dialogs_open_wide_enough_for_their_titles_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::newRow("room name") << "text input" << QStringLiteral("Nom de la Pièce");
    QTest::newRow("ZPSO") << "dialog" << QStringLiteral("Créer une Zone à Similitude d'Ouvrage (ZPSO)");
    QTest::newRow("wider than the screen") << "dialog" << QString(400, u'M');
}

// Compares the opened width with the smaller of two needs: the title plus TITLE_BAR_CHROME, or
// nine tenths of the screen. On a screen 1920 px wide the second is 1920 * 9 / 10 = 1728, so a
// very long title asks for no more than that.
void TestMessageBoxes::dialogs_open_wide_enough_for_their_titles()
{
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    WidgetMessageBoxProvider widgets;
    ScopedMessageBoxProvider scope(widgets);
    int width = 0;
    int title_width = 0;
    int screen_width = 0;
    when_modal_shows([&](QWidget *modal) {
        width = modal->width();
        // Measured with the dialog's own font, as an estimate of the room the title needs in the
        // frame.
        title_width = QFontMetrics(modal->font()).horizontalAdvance(modal->windowTitle());
        screen_width = modal->screen()->availableGeometry().width();
    });
    if (dialog == QLatin1String("text input")) {
        run_text_input({ nullptr, title, QStringLiteral("Nom\u00a0:"), QStringLiteral("Pièce") });
    } else {
        // Sized by a short field, as the dialogs of the program are.
        QDialog plain;
        plain.setWindowTitle(title);
        auto *layout = new QVBoxLayout(&plain);
        layout->addWidget(new QLabel(QStringLiteral("Nom\u00a0:")));
        message_box_provider().run_dialog(plain);
    }
    QVERIFY(title_width > 0);
    // The title and the frame's buttons beside it, or the screen's width at most.
    QVERIFY2(width >= std::min(title_width + TITLE_BAR_CHROME, screen_width * 9 / 10),
        qPrintable(QStringLiteral("%1 px for a title of %2 px").arg(width).arg(title_width)));
    // The upper bound matters for the 400-letter title: widening must not push the dialog past the
    // available screen area.
    QVERIFY(width <= screen_width);
}

// Answers are used in the order they were queued: "A" first, then an explicit cancel, then the
// empty queue.
void TestMessageBoxes::scripted_text_answers()
{
    scripted_->answer_text(QStringLiteral("A"));
    scripted_->answer_text(std::nullopt);
    const TextInputRequest request { nullptr, QStringLiteral("T"), QStringLiteral("L"), QString() };
    QCOMPARE(run_text_input(request), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(run_text_input(request), std::optional<QString>());
    // Once the queue is empty every question is cancelled.
    QCOMPARE(run_text_input(request), std::optional<QString>());
    // Questions are recorded even when no answer was waiting, so the third one counts too.
    QCOMPARE(scripted_->text_requests().size(), 3);

    // The same question through a failing provider is reported as cancelled, and the exception
    // does not come out.
    ThrowingProvider throwing;
    ScopedMessageBoxProvider scope(throwing);
    QCOMPARE(run_text_input(request), std::optional<QString>());
}

void TestMessageBoxes::real_color_dialog_data()
{
    QTest::addColumn<QString>("ending"); // "accept", "reject" or "destroy parent"
    QTest::addColumn<QString>("chosen"); // empty for none
    QTest::newRow("accepted") << "accept"
                              << "#12ab34";
    QTest::newRow("cancelled") << "reject" << QString();
    QTest::newRow("parent destroyed") << "destroy parent" << QString();
}

// Covers the three ways the color dialog can end. Only acceptance may return a color; rejection
// and the loss of the parent both give an empty optional.
void TestMessageBoxes::real_color_dialog()
{
    QFETCH(QString, ending);
    QFETCH(QString, chosen);
    scope_.reset();
    auto *parent = new QWidget;
    parent->show();
    QString title;
    QColor initial;
    when_modal_shows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QColorDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        // Read before setCurrentColor() replaces it, to check that the dialog opened on the color
        // passed by the caller.
        initial = dialog->currentColor();
        // Set whatever the ending, so the cancelled rows show that a color picked but not accepted
        // is discarded. Accepted, 0x12, 0xAB, 0x34 comes back from name() as "#12ab34", in lower
        // case.
        dialog->setCurrentColor(QColor(0x12, 0xAB, 0x34));
        if (ending == QStringLiteral("accept"))
            dialog->accept();
        else if (ending == QStringLiteral("reject"))
            dialog->reject();
        else
            delete parent;
    });
    const std::optional<QColor> result = message_box_provider().run_color_dialog(
        QColor(0x4F, 0x4F, 0x4F), parent, QStringLiteral("Choisir une couleur"));
    QCOMPARE(title, QStringLiteral("Choisir une couleur"));
    QCOMPARE(initial, QColor(0x4F, 0x4F, 0x4F));
    QCOMPARE(result ? result->name() : QString(), chosen);
    // In the "destroy parent" row the callback has already deleted it.
    if (ending != QStringLiteral("destroy parent"))
        delete parent;
}

void TestMessageBoxes::dialogs_over_another_window_look_like_the_main_window_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("host");
    // Two dialogs times three hosts gives six rows, named like "box over splash".
    for (const char *dialog : { "box", "open file" }) {
        for (const char *host : { "splash", "none", "main window" })
            QTest::newRow(QByteArray(dialog) + " over " + host)
                << QString::fromLatin1(dialog) << QString::fromLatin1(host);
    }
}

// Style sheets are inherited from parent to child, so a dialog opened over the splash would take
// its rgb(18, 20, 26) background. The same main window colors, 0x2E and 0xE0 per channel, are
// expected for each host, including none.
void TestMessageBoxes::dialogs_over_another_window_look_like_the_main_window()
{
    QFETCH(QString, dialog);
    QFETCH(QString, host);
    // The theme is in the main window's style sheet; a start-up splash has dark rules of its own.
    QWidget main_window;
    main_window.setStyleSheet(QStringLiteral("QWidget { background-color: #2E2E2E; color: #E0E0E0; }"));
    // Registration is how the main window can be found when the parent is the splash or null.
    set_safe_parent_main_window(&main_window);
    QWidget splash;
    splash.setStyleSheet(QStringLiteral("QWidget { background-color: rgb(18, 20, 26); }"));
    QWidget *parent = host == QLatin1String("splash") ? &splash
        : host == QLatin1String("main window")        ? &main_window
                                                      : nullptr;

    WidgetMessageBoxProvider widgets;
    ScopedMessageBoxProvider scope(widgets);
    QColor background;
    QColor text;
    when_modal_shows([&](QWidget *modal) {
        // A message box shows its text in this label, so its color is read there. The file dialog
        // has no such label, and the dialog itself is used instead.
        const QWidget *label = modal->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        background = modal->palette().color(QPalette::Window);
        text = (label ? label : modal)->palette().color(QPalette::WindowText);
    });
    if (dialog == QLatin1String("box"))
        ask_yes_no(parent, QStringLiteral("Récupération de session"), QStringLiteral("Une session..."));
    else
        get_open_file_name({ parent, QStringLiteral("Localiser l'image de fond"), QString(), QString() });
    QCOMPARE(background, QColor(0x2E, 0x2E, 0x2E));
    QCOMPARE(text, QColor(0xE0, 0xE0, 0xE0));
}

// The active window wins even though the main window is both passed in and registered.
void TestMessageBoxes::safe_parent_prefers_active_window()
{
    QWidget main_window;
    QWidget active;
    set_safe_parent_main_window(&main_window);
    active.show();
    active.activateWindow();
    // Activation is handled by the window system and arrives later, so the test waits for it
    // before asking for a parent.
    QVERIFY(QTest::qWaitForWindowActive(&active));
    QCOMPARE(get_safe_parent(&main_window), &active);
}

// Rows follow the order of preference once no window is active: the window passed in, then the
// registered one even if hidden, then a visible top-level window. A registered window that has
// been destroyed must be skipped, not returned.
void TestMessageBoxes::safe_parent_without_active_window_data()
{
    QTest::addColumn<bool>("pass_main_window");
    QTest::addColumn<bool>("register_main_window");
    QTest::addColumn<bool>("destroy_registered");
    QTest::addColumn<QString>("expected");

    QTest::newRow("given main window") << true << true << false << "given";
    QTest::newRow("registered hidden main window") << false << true << false << "registered";
    QTest::newRow("registered window destroyed") << false << true << true << "visible";
    QTest::newRow("nothing registered") << false << false << false << "visible";
}

void TestMessageBoxes::safe_parent_without_active_window()
{
    QFETCH(bool, pass_main_window);
    QFETCH(bool, register_main_window);
    QFETCH(bool, destroy_registered);
    QFETCH(QString, expected);

    QWidget given;
    // Held by pointer so that one row can destroy it before the lookup, while the other windows
    // live until the test ends.
    auto registered = std::make_unique<QWidget>();
    // Created but not shown, so the fallback has a hidden candidate it must pass over in favor of
    // the visible one.
    QWidget hidden_top_level;
    QWidget visible_top_level;
    visible_top_level.show();
    QVERIFY(QTest::qWaitForWindowExposed(&visible_top_level));
    if (register_main_window)
        set_safe_parent_main_window(registered.get());
    // Taken before the possible reset(), and only ever compared, not dereferenced.
    QWidget *const registered_address = registered.get();
    if (destroy_registered)
        registered.reset();
    // Showing the window above may have activated it, and an active window would win over the
    // choices tested here. The short wait lets pending activation events run before the check that
    // none is active.
    QApplication::setActiveWindow(nullptr);
    QTest::qWait(20);
    QVERIFY(!QApplication::activeWindow());

    QWidget *parent = get_safe_parent(pass_main_window ? &given : nullptr);
    if (expected == "given")
        QCOMPARE(parent, &given);
    else if (expected == "registered")
        QCOMPARE(parent, registered_address);
    else
        QCOMPARE(parent, &visible_top_level);
}

void TestMessageBoxes::safe_parent_none_found_warns()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Points the application data at a temporary folder and turns the testing flag off before
    // setup_logger() runs, so that the warning can be read back from a log file.
    qputenv("APPDATA", folder.path().toUtf8());
    qputenv("QUORVIN_TESTING", "false");
    setup_logger();

    QApplication::setActiveWindow(nullptr);
    QTest::qWait(20);
    // A top-level widget exists but is not shown, so it does not count as a parent and the result
    // is null.
    QWidget hidden;
    QCOMPARE(get_safe_parent(), nullptr);

    QFile log(logger().error_log_path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll())
                .contains("get_safe_parent: Aucun parent valide trouvé après tous les fallbacks. "
                          "Les dialogues peuvent ne pas être modaux."));
    // Sets the logger up again with the testing flag on while the temporary folder still exists;
    // the folder is removed when the function returns.
    qputenv("QUORVIN_TESTING", "true");
    setup_logger();
}

QUORVIN_TEST_MAIN(TestMessageBoxes)
#include "test_message_boxes.moc"
