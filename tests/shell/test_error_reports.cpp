/*
 * Makes opens, background loads and an export fail in the real main window, then checks the boxes
 * shown, the log, and what is left of the failed file. Helpers build damaged pictures and
 * documents in memory; each row writes them to a folder of its own and queues the path for the
 * scripted file chooser before a key, a click or a menu action starts the operation. The checks
 * keep only the critical boxes and compare the project manager with the project expected to be
 * open. The log folder is set once for the whole run, unlike the files.
 */
#include "annotator/view_manager.h"
#include "foundation/error_help_dialog.h"
#include "shell/main_action_handler.h"
#include "shell/welcome_card.h"
#include "shell/welcome_screen_widget.h"
#include "support/archive_fixture.h"
#include "support/log_capture.h"
#include "support/main_window_fixture.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

// How a failure reaches the user through the real window: one box per failed operation, of
// the failure's own case, saying why; nothing of a refused file left behind; a help that
// speaks French in the window's look.
namespace {

// A project that opens with one wall, which is why the tests expect a plan object count of one
// while it is open.
const QByteArray GOOD_DOCUMENT = R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [],
    "plan_objects": [{"type": "wall", "id": "w1", "p1": [0, 0], "p2": [50, 0]}], "annotations": []})";

// Splices members in as raw JSON just before the closing brace, with nothing escaped: it must be
// one or more complete members with no trailing comma. "annotations": [] gives a document of
// version, image_filename and an empty list. The image argument has to name the picture's archive
// member, unless the row wants it missing.
QByteArray document_with(const QByteArray &members, const QByteArray &image = "background_image.png")
{
    return R"({"version": "2.3.3", "image_filename": ")" + image + R"(", )" + members + "}";
}

// A PNG whose header is whole and whose pixels stop halfway: its size reads, it does not decode.
QByteArray cut_png()
{
    // Varied pixels keep the compressed data long, so the cut at half the file falls among the
    // pixels and well past the header.
    QImage noise(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    }
    const QByteArray whole = png(noise);
    return whole.left(whole.size() / 2);
}

// A photo cut at 60 %: any viewer shows its upper part.
QByteArray cut_jpeg()
{
    QImage photo(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    }
    QByteArray whole;
    QBuffer buffer(&whole);
    // QImage::save needs a writable open device. QBuffer writes straight into whole, which can
    // therefore be read without closing it.
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 90);
    // Multiplied before dividing, because 6 / 10 alone is 0 in integers; 100000 bytes keep 60000.
    return whole.left(whole.size() * 6 / 10);
}

// A one-bit picture above the size from which a worker decodes the background, cut short the
// same way: a large member that the worker cannot show, in a file of a few kilobytes.
QByteArray cut_large_png()
{
    // 7072 x 7071 is 50006112 pixels. At one bit each, a row takes 884 bytes and the picture about
    // 6 MB in memory, where 32-bit pixels would take about 200 MB.
    QImage large(7072, 7071, QImage::Format_Mono);
    large.fill(0);
    // In a Mono image a pixel value is an index, 0 or 1, and not a colour. Every seventh row gets
    // one dot in a column that moves: row 7 at column 217, row 14 at column 434.
    for (int y = 0; y < large.height(); y += 7)
        large.setPixel((y * 31) % large.width(), y, 1);
    const QByteArray whole = png(large);
    return whole.left(whole.size() / 2);
}

// Questions and other milder boxes are left out, so a count of one speaks of failures only. The
// order of asking is kept, and first() is the earliest.
QList<MessageBoxRequest> critical_boxes(const ScriptedMessageBoxProvider &boxes)
{
    QList<MessageBoxRequest> found;
    for (const MessageBoxRequest &request : boxes.requests()) {
        if (request.icon == QMessageBox::Critical)
            found << request;
    }
    return found;
}

// Serves as the message of a failed count, so that the output names the boxes that came instead of
// giving a bare number.
QString described(const QList<MessageBoxRequest> &boxes)
{
    QStringList parts;
    for (const MessageBoxRequest &box : boxes)
        parts << box.title + QStringLiteral(" / ") + box.text;
    return parts.join(QStringLiteral(" | "));
}

// Searches the window's whole tree of child objects, submenus included, and returns the first
// action with exactly this text, or null.
QAction *menu_action(MainWindow &window, const QString &text)
{
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Hidden files count as leftovers too. QDir sorts by name by default, so two listings of an
// unchanged folder are equal; only names at the top level are compared, not contents or
// subfolders.
QStringList folder_entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestErrorReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void hostile_file_gives_one_box_with_its_reason_data();
    void hostile_file_gives_one_box_with_its_reason();
    void damaged_archive_refusal_is_logged_data();
    void damaged_archive_refusal_is_logged();
    void unreadable_background_is_told_once_and_not_kept_data();
    void unreadable_background_is_told_once_and_not_kept();
    void project_picture_that_cannot_be_shown_stays_in_the_file();
    void help_speaks_french_in_the_window_look_data();
    void help_speaks_french_in_the_window_look();

private:
    // Needs the folder made by init(); the file itself does not have to exist.
    QString path(const QString &name) const { return files_->filePath(name); }
    // Opens the file as the user does: Ctrl+O, or the archive recovery of the help menu.
    void open_as_user(MainWindowFixture &f, const QString &route, const QString &file);

    // One folder for the whole run, since logging is directed to it once, in initTestCase.
    QTemporaryDir log_dir_;
    // Held by pointer so that init() can put a new folder in its place.
    std::unique_ptr<QTemporaryDir> files_;
};

void TestErrorReports::initTestCase()
{
    LogCapture::enable(log_dir_.path());
}

void TestErrorReports::init()
{
    // Qt Test calls init() before each data row. Replacing the pointer deletes the previous folder
    // with its files, so rows can reuse names such as hostile.zip without meeting an earlier row's
    // content.
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid());
}

// The boxes must hold no earlier file request when this is called, because the last check wants
// exactly one. Any route other than "ctrl+o" is taken as the recovery.
void TestErrorReports::open_as_user(MainWindowFixture &f, const QString &route, const QString &file)
{
    f.boxes.answer_file(file);
    if (route == QLatin1String("ctrl+o")) {
        // A Qt shortcut needs an active window, hence this check before the key. The menu action
        // is triggered directly and does not depend on it.
        QVERIFY(f.show_active(0));
        QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier);
    } else {
        QAction *recover = menu_action(*f.window, QStringLiteral("Récupérer un projet depuis une archive..."));
        QVERIFY(recover);
        recover->trigger();
    }
    // The chooser was asked: the route reached the open.
    QCOMPARE(f.boxes.open_file_requests().size(), qsizetype(1));
}

void TestErrorReports::hostile_file_gives_one_box_with_its_reason_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QList<ArchiveMember>>("members");
    QTest::addColumn<QByteArray>("raw"); // the file's bytes instead of an archive, when not empty
    // A legacy document, opened by Ctrl+O, when not empty; its raw bytes are the document and
    // the members are files laid beside it.
    QTest::addColumn<QString>("legacy_name");
    // True for a file that opens in spite of its critical box; the test then expects the file's
    // own path as the current project.
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reason"); // part of the box's text

    const QByteArray picture = small_png();
    // Holds what both routes share, so that each case is written once and the route is added when
    // the rows are made.
    struct Row
    {
        const char *name;
        QList<ArchiveMember> members;
        QByteArray raw;
        bool opens;
        QString title;
        QString reason;
    };
    // In "broken JSON" the text is 19 characters long, so the parser runs out at column 20, where
    // the next value should begin. "nested too deep" is well-formed JSON: the object, the list and
    // 200 more lists make 202 levels, so depth alone gets it refused. The last two rows do open,
    // yet each must still give one critical box.
    const QList<Row> rows {
        { "not an archive", {}, QByteArray("PK\x03\x04 rien de plus"), false, QStringLiteral("Archive Invalide"),
            QStringLiteral("Erreur lors de la lecture de l'archive\u00a0: le fichier n'est pas une archive ZIP") },
        { "no document", { { "autre.json", "{}" } }, {}, false, QStringLiteral("Archive Invalide"),
            QStringLiteral("Le fichier 'project.json' est introuvable dans l'archive.") },
        { "broken JSON", { { "project.json", R"({"annotations": [1,)" } }, {}, false,
            QStringLiteral("Fichier projet corrompu"),
            QStringLiteral("Le fichier 'project.json' est illisible\u00a0: JSON invalide à la ligne 1, colonne 20.") },
        { "document not an object", { { "project.json", "[1, 2]" } }, {}, false, QStringLiteral("Erreur de Chargement"),
            QStringLiteral("Le document du projet doit être un objet JSON") },
        { "annotations not a list", { { "project.json", R"({"annotations": 5})" } }, {}, false,
            QStringLiteral("Fichier de projet invalide"),
            QStringLiteral("Structure JSON invalide\u00a0: Le champ 'annotations' doit être une liste") },
        { "plan objects not a list", { { "project.json", R"({"plan_objects": "mur"})" } }, {}, false,
            QStringLiteral("Fichier de projet invalide"),
            QStringLiteral("Structure JSON invalide\u00a0: Le champ 'plan_objects' doit être une liste") },
        { "nested too deep",
            { { "project.json", R"({"annotations": [)" + QByteArray(200, '[') + QByteArray(200, ']') + "]}" } }, {},
            false, QStringLiteral("Fichier de projet invalide"),
            QStringLiteral("document JSON imbriqué sur plus de 100 niveaux") },
        { "background no picture",
            { { "project.json", document_with(R"("annotations": [])") }, { "background_image.png", "du texte" } }, {},
            false, QStringLiteral("Image invalide"),
            QStringLiteral("L'image 'background_image.png' est illisible\u00a0: son contenu n'est pas celui d'une "
                           "image d'un format reconnu.") },
        // A header that reads well over a picture cut short: refused before the open project goes.
        { "background cut short",
            { { "project.json", document_with(R"("annotations": [])") }, { "background_image.png", cut_png() } }, {},
            false, QStringLiteral("Image invalide"), QStringLiteral("L'image 'background_image.png' est illisible") },
        { "JPEG background cut at 60 %",
            { { "project.json", document_with(R"("annotations": [])", "background_image.jpg") },
                { "background_image.jpg", cut_jpeg() } },
            {}, false, QStringLiteral("Image invalide"),
            QStringLiteral("L'image 'background_image.jpg' est illisible : le fichier JPEG est incomplet") },
        // Opened, with what could not be read told in the box itself.
        { "records left out",
            { { "project.json", document_with(R"("annotations": [{"type": "zone", "id": "z1"}])") },
                { "background_image.png", picture } },
            {}, true, QStringLiteral("Erreurs de chargement"),
            QStringLiteral("1 élément(s) n'ont pas pu être chargé(s) lors de l'ouverture du projet.") },
        { "background missing", { { "project.json", document_with(R"("annotations": [])") } }, {}, true,
            QStringLiteral("Image Manquante"),
            QStringLiteral("L'image 'background_image.png' est introuvable. Le plan sera chargé sans image de "
                           "fond.") },
    };
    // Twelve cases by two routes give 24 rows. The empty QString leaves legacy_name unset, which
    // sends the test to its archive or raw branch.
    for (const char *route : { "ctrl+o", "recovery" }) {
        for (const Row &row : rows)
            QTest::addRow("%s, %s", route, row.name) << QString::fromLatin1(route) << row.members << row.raw
                                                     << QString() << row.opens << row.title << row.reason;
    }

    // The image_path of the last row names a folder that is not expected to exist, and photo.jpg
    // is laid beside the document. The expected message complains of that file's content and not
    // of a missing picture, so the neighbour must be the one that was read.
    const QList<Row> legacy_rows {
        { "broken JSON", {}, R"({"annotations": [1,)", false, QStringLiteral("Fichier projet corrompu"),
            QStringLiteral(
                "Le fichier 'ancien.locproj' est illisible\u00a0: JSON invalide à la ligne 1, colonne 20.") },
        { "annotations not a list", {}, R"({"annotations": 5})", false, QStringLiteral("Fichier de projet invalide"),
            QStringLiteral("Structure JSON invalide\u00a0: Le champ 'annotations' doit être une liste") },
        { "background no picture", { { "photo.jpg", "du texte" } },
            R"({"version": "2.3.3", "image_path": "C:/absent/photo.jpg", "annotations": []})", false,
            QStringLiteral("Image invalide"),
            QStringLiteral("L'image de fond 'photo.jpg' est illisible\u00a0: son contenu n'est pas celui d'une image "
                           "d'un format reconnu.") },
    };
    for (const Row &row : legacy_rows)
        QTest::addRow("ctrl+o, legacy %s", row.name)
            << QStringLiteral("ctrl+o") << row.members << row.raw << QStringLiteral("ancien.locproj") << row.opens
            << row.title << row.reason;
}

void TestErrorReports::hostile_file_gives_one_box_with_its_reason()
{
    QFETCH(QString, route);
    QFETCH(QList<ArchiveMember>, members);
    QFETCH(QByteArray, raw);
    QFETCH(QString, legacy_name);
    QFETCH(bool, opens);
    QFETCH(QString, title);
    QFETCH(QString, reason);

    MainWindowFixture f;
    // A sound project is opened first, so that a refusal has something to lose: its path, its
    // wall, its background and its extracted files are all checked at the end.
    const QString good = path(QStringLiteral("bon.qvproj"));
    QVERIFY(write_archive(good, { { "project.json", GOOD_DOCUMENT }, { "background_image.png", small_png() } }));
    QVERIFY(f.window->open_project_path(good));
    // Listed after the sound project is open, so that its own working files belong to the expected
    // state.
    const QStringList temp_before = folder_entries(f.pm.temp_project_dir());
    // Forgets whatever was asked during the setup, so that the counts below concern the hostile
    // file alone.
    f.boxes.clear();

    QString hostile
        = path(route == QLatin1String("ctrl+o") ? QStringLiteral("hostile.qvproj") : QStringLiteral("hostile.zip"));
    // The legacy case has to be tested first: its rows have raw bytes as well, and the last branch
    // would write them without the files meant to lie beside the document.
    if (!legacy_name.isEmpty()) {
        hostile = path(legacy_name);
        for (const ArchiveMember &beside : members)
            write_file(path(beside.name), beside.content);
        write_file(hostile, raw);
    } else if (raw.isEmpty()) {
        QVERIFY(write_archive(hostile, members));
    } else {
        write_file(hostile, raw);
    }
    open_as_user(f, route, hostile);

    const QList<MessageBoxRequest> boxes = critical_boxes(f.boxes);
    QVERIFY2(boxes.size() == 1, qPrintable(described(boxes)));
    QCOMPARE(boxes.first().title, title);
    // Only a part is compared, since the box may say more than the reason, such as the detail that
    // follows it.
    QVERIFY2(boxes.first().text.contains(reason), qPrintable(boxes.first().text));
    if (opens) {
        QCOMPARE(f.pm.current_project_path(), hostile);
        return;
    }
    // The project open before stays, and the refused file leaves nothing of itself behind.
    QCOMPARE(f.pm.current_project_path(), good);
    QCOMPARE(f.pm.plan_objects().size(), std::size_t(1));
    QVERIFY(f.context.background_image_item);
    // An equal listing means that nothing unpacked from the refused file stayed, and that nothing
    // of the open project was removed with it.
    QCOMPARE(folder_entries(f.pm.temp_project_dir()), temp_before);
}

void TestErrorReports::damaged_archive_refusal_is_logged_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("Ctrl+O") << "ctrl+o";
    QTest::newRow("archive recovery") << "recovery";
}

void TestErrorReports::damaged_archive_refusal_is_logged()
{
    QFETCH(QString, route);
    MainWindowFixture f;
    const QString damaged
        = path(route == QLatin1String("ctrl+o") ? QStringLiteral("abime.qvproj") : QStringLiteral("abime.zip"));
    // PK\x03\x04 is the signature that opens a ZIP entry, so the file starts like an archive and
    // then is none. The space after \x04 ends the escape; without it the letters a and b would be
    // read as further hex digits.
    write_file(damaged, "PK\x03\x04 abîmé");
    // Made just before the open, so that the single line counted below is the one this refusal
    // wrote.
    const LogCapture log;
    open_as_user(f, route, damaged);
    QCOMPARE(critical_boxes(f.boxes).size(), qsizetype(1));
    const QString logged = log.text();
    // The damaged file's full path must be in the line, so that the log tells which file was
    // refused.
    QVERIFY2(logged.contains(QStringLiteral("Archive ZIP invalide %1: ").arg(damaged)), qPrintable(logged));
    // One line for one refusal.
    QCOMPARE(logged.count(QStringLiteral("Archive ZIP invalide ")), 1);
}

// The two files fail at different stages and so have different sentences: the text is not
// recognised as a picture at all, while the cut PNG has a good header and fails when its pixels
// are decoded.
void TestErrorReports::unreadable_background_is_told_once_and_not_kept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text named as a photo")
        << "photo.jpg" << QByteArray("ceci n'est pas une photo")
        << QStringLiteral("L'image 'photo.jpg' est illisible\u00a0: son contenu n'est pas celui d'une image d'un "
                          "format reconnu.");
    QTest::newRow("picture cut short") << "coupee.png" << cut_png()
                                       << QStringLiteral("L'image «\u00a0coupee.png\u00a0» n'a pas pu être chargée.");
}

void TestErrorReports::unreadable_background_is_told_once_and_not_kept()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    MainWindowFixture f;
    f.window->tab_bar->setCurrentIndex(1);
    // Refreshed with tab 1 current, before the welcome screen is looked up and its card clicked.
    f.window->update_welcome_message();
    auto *screen = qobject_cast<WelcomeScreenWidget *>(f.window->welcome_screen.data());
    QVERIFY(screen);
    const QString photo = path(name);
    write_file(photo, content);
    // Queued before the click, because the card opens the chooser while the click is being
    // handled.
    f.boxes.answer_file(photo);
    QTest::mouseClick(screen->new_card, Qt::LeftButton);

    const QList<MessageBoxRequest> boxes = critical_boxes(f.boxes);
    QVERIFY2(boxes.size() == 1, qPrintable(described(boxes)));
    QVERIFY2(boxes.first().text.contains(reason), qPrintable(boxes.first().text));
    // The same box must carry both the particular reason and this general sentence; two boxes
    // sharing them out would fail the count above.
    QVERIFY2(boxes.first().text.contains(QStringLiteral("Le fichier image ne peut pas être chargé.")),
        qPrintable(boxes.first().text));
    // Not the project's image: nothing shown, nothing a save would take.
    QVERIFY(f.pm.current_image_path().isEmpty());
    QVERIFY(!f.context.background_image_item);
    QVERIFY(f.pm._original_pil_image_cache().isNull());

    // Entering the tabs again tries nothing more.
    f.window->tab_bar->setCurrentIndex(0);
    // Coming from tab 1, the moves 0, 1, 0, 1 enter it twice more. A renewed attempt to load would
    // add a critical box and break the count of one.
    f.window->tab_bar->setCurrentIndex(1);
    f.window->tab_bar->setCurrentIndex(0);
    f.window->tab_bar->setCurrentIndex(1);
    QCOMPARE(critical_boxes(f.boxes).size(), qsizetype(1));
}

// The failure comes after the open has succeeded, so unlike the refused files above, the project
// stays current with its wall and only the picture is absent.
void TestErrorReports::project_picture_that_cannot_be_shown_stays_in_the_file()
{
    // Above the large-picture threshold: decoded once the project is open, and refused then.
    MainWindowFixture f;
    // Kept for the whole test, as the autosave's copy and the saved archive are both compared with
    // these exact bytes.
    const QByteArray picture = cut_large_png();
    const QString archive = path(QStringLiteral("photo_coupee.qvproj"));
    QVERIFY(write_archive(archive, { { "project.json", GOOD_DOCUMENT }, { "background_image.png", picture } }));
    f.window->tab_bar->setCurrentIndex(1);
    open_as_user(f, QStringLiteral("ctrl+o"), archive);

    // A worker tells its failure when it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!critical_boxes(f.boxes).isEmpty() && !f.context.view_manager->is_loading(), 30000);
    const QList<MessageBoxRequest> boxes = critical_boxes(f.boxes);
    QVERIFY2(boxes.size() == 1, qPrintable(described(boxes)));
    QVERIFY2(boxes.first().text.contains(QStringLiteral("L'image «\u00a0background_image.png\u00a0» n'a pas pu être "
                                                        "chargée.")),
        qPrintable(boxes.first().text));
    QCOMPARE(f.pm.current_project_path(), archive);
    QCOMPARE(f.pm.plan_objects().size(), std::size_t(1));
    QVERIFY(!f.context.background_image_item);

    // Entering the tab again tries nothing more.
    f.window->tab_bar->setCurrentIndex(0);
    f.window->tab_bar->setCurrentIndex(1);
    QCOMPARE(critical_boxes(f.boxes).size(), qsizetype(1));

    // Another reader may show what this one refuses: the autosave and a save over the same file
    // keep the member as it was.
    QVERIFY(f.pm.perform_autosave());
    // The copy's name is resolved against the folder of the autosave file, beside which it is
    // expected.
    QFile copy(QFileInfo(f.pm.autosave_file_path()).dir().filePath(f.pm._autosave_background_copy));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll() == picture);
    // Closed before the autosave is cleared, since an open handle can keep Windows from deleting a
    // file.
    copy.close();
    f.pm.clear_autosave_file();
    f.boxes.answer_file(archive);
    QVERIFY(f.pm.save_project());
    // Equal bytes show that the member was carried over as it stood: a picture decoded and encoded
    // again would not give back the truncated data.
    QVERIFY(archive_member(archive, QStringLiteral("background_image.png")) == picture);
    // The document must still name the member too, or the kept picture would be attached to
    // nothing when the project is next opened.
    QVERIFY(archive_member(archive, QStringLiteral("project.json"))
                .contains(R"("image_filename": "background_image.png")"));
}

// The archive failure is run in both themes and the refused export in the dark one. The failure
// column chooses the setup in the test and also names the screenshot.
void TestErrorReports::help_speaks_french_in_the_window_look_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message"); // part of the help's text
    const QString archive_type = QStringLiteral("Type : Archive corrompue");
    // The program's own words are French; libzip's follow in brackets.
    const QString archive_message = QStringLiteral("le fichier n'est pas une archive ZIP (Not a zip archive)");
    QTest::newRow("damaged archive, dark theme") << true << "archive" << archive_type << archive_message;
    QTest::newRow("damaged archive, light theme") << false << "archive" << archive_type << archive_message;
    QTest::newRow("export refused, dark theme")
        << true << "export" << QStringLiteral("Type : Opération refusée")
        << QStringLiteral("Message : Impossible de générer l'image : image du plan trop grande.");
}

void TestErrorReports::help_speaks_french_in_the_window_look()
{
    QFETCH(bool, dark);
    QFETCH(QString, failure);
    QFETCH(QString, type);
    QFETCH(QString, message);
    MainWindowFixture f;
    // Toggles only when the current theme differs from the wanted one: light now and dark wanted
    // gives false != true, so it toggles; dark now and dark wanted leaves it alone.
    if ((f.context.current_theme == QStringLiteral("dark")) != dark)
        f.context.main_action_handler->toggle_theme();

    QString chosen;
    QString action;
    if (failure == QLatin1String("archive")) {
        chosen = path(QStringLiteral("abime.qvproj"));
        write_file(chosen, "PK\x03\x04 abîmé");
        action = QStringLiteral("file_open");
    } else {
        // A wall far wider than any picture the export may make.
        const QString far = path(QStringLiteral("loin.qvproj"));
        QVERIFY(write_archive(far,
            { { "project.json",
                  document_with(R"("annotations": [], "plan_objects": [{"type": "wall", "id": "w1", "p1": [0, 10],
                      "p2": [200000, 10]}])") },
                { "background_image.png", small_png() } }));
        QVERIFY(f.window->open_project_path(far));
        f.window->tab_bar->setCurrentIndex(1);
        // An empty optional replaces the machine's real figure, so the refusal does not vary with
        // the memory free where the test runs.
        f.context.export_service->set_free_memory_query([] { return std::optional<quint64>(); });
        // Accepts the dialog met on the way to the export, so that the operation goes on as far as
        // its failure.
        f.boxes.dialog_result = QDialog::Accepted;
        chosen = path(QStringLiteral("loin.png"));
        action = QStringLiteral("file_export_image");
    }
    // Drops what was recorded while the wide project was opened. The button's and the chooser's
    // answers are queued after this.
    f.boxes.clear();

    // Filled in by the callback while the help is open, because the dialog may be gone when the
    // checks run.
    QWidget *parent = nullptr;
    QString help_text;
    int background_grey = -1;
    f.boxes.answer(QStringLiteral("Plus d'aide"));
    // Other dialogs can come through here, such as the one the export shows, so anything but the
    // help is passed over. The lambda captures locals by reference and must not be called once
    // this test has returned.
    f.boxes.on_dialog = [&](QDialog &dialog) {
        auto *help = qobject_cast<ErrorHelpDialog *>(&dialog);
        if (!help)
            return;
        parent = help->parentWidget();
        help_text = help->details_view()->toPlainText();
        // A fixed size puts the sampled pixel in a known place: at a pixel ratio of 1 the picture
        // is 450 high and the pixel is (4, 446), near the bottom left corner.
        help->resize(600, 450);
        const QImage shot = help->grab().toImage();
        // The dialog's own ground, beside its "Fermer" button.
        background_grey = qGray(shot.pixel(4, shot.height() - 4));
        // Pictures are kept only when this variable names a folder; the checks do not depend on
        // it.
        const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            shot.save(QDir(shots).filePath(QStringLiteral("error_help_%1_%2.png")
                                               .arg(failure, dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    };
    f.boxes.answer_file(chosen);
    // value() gives null for a name the window does not have, which the next check turns into a
    // plain failure instead of a crash.
    QAction *trigger = f.window->actions.value(action);
    QVERIFY(trigger);
    // Runs the whole chain before it returns: the chooser, the failure box, its "Plus d'aide"
    // button and the help dialog. The checks below can therefore follow at once.
    trigger->trigger();

    QVERIFY(f.boxes.dialog_titles().contains(QStringLiteral("Aide - Résolution du problème")));
    QCOMPARE(parent, f.window.get());
    // qGray runs from 0 to 255. Values from 100 to 160 fail under either theme, so a middling
    // ground that belongs to neither look is caught.
    QVERIFY2(dark ? background_grey < 100 : background_grey > 160, qPrintable(QString::number(background_grey)));
    QVERIFY2(help_text.contains(type), qPrintable(help_text));
    QVERIFY2(help_text.contains(message), qPrintable(help_text));
    QVERIFY2(!help_text.contains(QStringLiteral("(Error)")), qPrintable(help_text));
    // The library's English words may appear once, in the brackets after the French sentence; a
    // message repeated elsewhere in the help would raise the count.
    if (failure == QLatin1String("archive"))
        QCOMPARE(help_text.count(QStringLiteral("Not a zip archive")), 1);
}

QUORVIN_TEST_MAIN(TestErrorReports)
#include "test_error_reports.moc"
