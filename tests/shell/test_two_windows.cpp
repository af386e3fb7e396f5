// Two windows on one project, as an inspector gets them by opening the file twice: the second
// save over the file asks first, naming it, and each window is protected against a crash by an
// autosave of its own, both offered at the next start.

#include "annotator/transform_service.h"
#include "foundation/app_paths.h"
#include "foundation/app_settings_manager.h"
#include "foundation/json.h"
#include "project/autosave_manager.h"
#include "project/autosave_slot.h"
#include "project/project_file_system.h"
#include "shell/waiting_sessions.h"
#include "support/archive_fixture.h"
#include "support/main_window_fixture.h"
#include "support/modal_helpers.h"
#include "support/oriented_photo.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <optional>

namespace {

void write_shared_project(const QString &path)
{
    QVERIFY(write_archive(path,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], "plan_objects": [],
                  "annotations": []})" },
            { QStringLiteral("background_image.png"), small_png() } }));
}

// The sample numbers a project file or an autosave document holds.
QStringList numbers_of_document(const Json &document)
{
    QStringList numbers;
    for (const Json &annotation : document.value("annotations", Json::array()))
        numbers << QString::fromStdString(annotation.value("number", std::string()));
    numbers.sort();
    return numbers;
}

QStringList numbers_in_archive(const QString &path)
{
    return numbers_of_document(Json::parse(archive_member(path, QStringLiteral("project.json")).toStdString()));
}

QStringList numbers_in_autosave(const QString &path)
{
    return numbers_of_document(Json::parse(read_all(path).toStdString()));
}

QStringList numbers_in(const ProjectManager &pm)
{
    QStringList numbers;
    for (const auto &record : pm.annotations()) {
        if (const auto *sample = dynamic_cast<const AnnotationModel *>(record.get()))
            numbers << sample->number;
    }
    numbers.sort();
    return numbers;
}

// A window opened on the project, with a sample of its own not yet saved. The second window
// to open it is told the first has it, and opens it all the same.
void open_and_place(MainWindowFixture &f, const QString &project, const QString &number, bool second = false)
{
    if (second)
        f.boxes.answer(QStringLiteral("Ouvrir quand même"));
    QVERIFY(f.window->open_project_path(project));
    f.place_sample(number);
    f.context.mark_as_unsaved();
}

ScriptedMessageBoxProvider answering_all(const QStringList &answers)
{
    ScriptedMessageBoxProvider boxes;
    for (const QString &answer : answers)
        boxes.answer(answer);
    return boxes;
}

// Two windows on the shared project written in `root`, each with a sample of its own not yet
// saved ("1" in the first to open it, "2" in the second). The provider installed last, the
// second window's, answers the boxes of both.
struct TwoWindowsOnOneFile
{
    explicit TwoWindowsOnOneFile(const QTemporaryDir &root)
        : project(root.filePath(QStringLiteral("chantier.qvproj")))
    {
        write_shared_project(project);
        open_and_place(a, project, QStringLiteral("1"));
        open_and_place(b, project, QStringLiteral("2"), true);
    }
    const QString project;
    MainWindowFixture a;
    MainWindowFixture b;
    ScriptedMessageBoxProvider &boxes = b.boxes;
};

// A start whose boxes get the given answers, in order, from the recovery question on.
struct AnsweredStart
{
    explicit AnsweredStart(const QStringList &answers)
        : boxes(answering_all(answers))
    { }
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope { boxes };
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    ProjectManager &pm = *window->context->project_manager;
};

struct LauncherScope
{
    explicit LauncherScope(WindowLauncher launcher) { set_window_launcher(std::move(launcher)); }
    ~LauncherScope() { set_window_launcher({}); }
};

// A new project on the photo file in the window, as the welcome screen starts one, with one
// sample placed on it.
void start_on_photo(MainWindowFixture &f, const QString &photo)
{
    f.boxes.answer_file(photo);
    QVERIFY(f.pm.new_project());
    QTRY_VERIFY(f.context.background_image_item);
    f.place_sample(QStringLiteral("1"), QPointF(20, 4));
    f.context.mark_as_unsaved();
}

// The background the window shows, as a picture.
QImage shown_background(const AppContext &context)
{
    if (!context.background_image_item)
        return {};
    return context.background_image_item.get()->pixmap().toImage();
}

} // namespace

class TestTwoWindows : public QObject
{
    Q_OBJECT

private slots:
    // The windows of one test go without their close: their sessions must not wait for the next.
    void init()
    {
        QDir folder(app_data_dir());
        for (const QString &name : folder.entryList({ QStringLiteral("session_recovery*") }, QDir::Files))
            QFile::remove(folder.filePath(name));
    }
    void second_save_asks_before_replacing_the_file_data();
    void second_save_asks_before_replacing_the_file();
    void each_window_autosaves_and_both_are_offered_after_a_crash();
    void saves_of_one_file_at_once_do_not_mix();
    void opening_a_project_another_window_has_open_data();
    void opening_a_project_another_window_has_open();
    void settings_changed_in_both_windows_are_all_kept_data();
    void settings_changed_in_both_windows_are_all_kept();
    void each_window_gets_its_photo_back_after_a_crash_data();
    void each_window_gets_its_photo_back_after_a_crash();
};

void TestTwoWindows::second_save_asks_before_replacing_the_file_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("in_project"); // after the second save
    QTest::newRow("Annuler keeps the other window's work") << "Annuler" << false << QStringList { "1" };
    QTest::newRow("another name keeps both") << "Enregistrer sous un autre nom" << true << QStringList { "1" };
    QTest::newRow("Remplacer, knowingly") << "Remplacer" << true << QStringList { "2" };
}

void TestTwoWindows::second_save_asks_before_replacing_the_file()
{
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    QFETCH(QStringList, in_project);
    QTemporaryDir root;
    const QString other = root.filePath(QStringLiteral("chantier B.qvproj"));
    TwoWindowsOnOneFile two(root);

    // A saves over the file it opened, which nobody wrote since: no question.
    two.boxes.clear();
    two.boxes.answer_file(two.project);
    QVERIFY(two.a.pm.save_project());
    QVERIFY(two.boxes.requests().isEmpty());
    QCOMPARE(numbers_in_archive(two.project), QStringList { "1" });

    // B then saves over the same file, which A wrote meanwhile.
    two.boxes.answer_file(two.project);
    two.boxes.answer(answer);
    two.boxes.answer_file(other);
    QCOMPARE(two.b.pm.save_project(), saved);
    QCOMPARE(titles(two.boxes), QStringList { "Fichier modifié entre-temps" });
    const MessageBoxRequest &question = two.boxes.requests().front();
    QVERIFY2(question.text.contains(QStringLiteral("«\u00a0chantier.qvproj\u00a0»")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("une autre fenêtre")), qPrintable(question.text));
    QCOMPARE(numbers_in_archive(two.project), in_project);
    QCOMPARE(QFileInfo::exists(other), answer == QLatin1String("Enregistrer sous un autre nom"));
    if (QFileInfo::exists(other))
        QCOMPARE(numbers_in_archive(other), QStringList { "2" });
    QCOMPARE(two.b.pm.work_is_saved(), saved);

    // Once B has written the file, A's next save over it asks in turn.
    if (answer == QLatin1String("Remplacer")) {
        two.boxes.clear();
        two.boxes.answer_file(two.project);
        QVERIFY(!two.a.pm.save_project());
        QCOMPARE(titles(two.boxes), QStringList { "Fichier modifié entre-temps" });
    }
}

void TestTwoWindows::each_window_autosaves_and_both_are_offered_after_a_crash()
{
    QTemporaryDir root;
    QStringList files;
    {
        TwoWindowsOnOneFile two(root);
        for (MainWindowFixture *f : { &two.a, &two.b }) {
            QVERIFY(f->pm.owns_autosave());
            f->context.autosave_manager->_trigger_autosave();
            f->context.autosave_manager->project_manager->wait_for_autosave_write();
            files << f->pm.autosave_file_path();
        }
        QVERIFY(files.at(0) != files.at(1));
        QCOMPARE(numbers_in_autosave(files.at(0)), QStringList { "1" });
        QCOMPARE(numbers_in_autosave(files.at(1)), QStringList { "2" });
        // A power cut: both windows go without their close, and their files stay.
    }
    QVERIFY(QFileInfo::exists(files.at(0)) && QFileInfo::exists(files.at(1)));

    int launched = 0;
    LauncherScope launcher([&launched] {
        ++launched;
        return true;
    });
    // The next start offers its own session, then the other one in a new window.
    AnsweredStart first({ QStringLiteral("Oui"), QStringLiteral("Oui") });
    QCOMPARE(titles(first.boxes), (QStringList { "Récupération de session", "Autre session non enregistrée" }));
    QCOMPARE(launched, 1);
    // The new window takes the session that is left.
    AnsweredStart second({ QStringLiteral("Oui") });
    QCOMPARE(titles(second.boxes), QStringList { "Récupération de session" });
    QStringList restored = numbers_in(first.pm) + numbers_in(second.pm);
    restored.sort();
    QCOMPARE(restored, (QStringList { "1", "2" }));
    QVERIFY(!first.pm.work_is_saved() && !second.pm.work_is_saved());
    QVERIFY(first.pm.autosave_file_path() != second.pm.autosave_file_path());
}

// The second window saves the file while the first one's save is about to take its place: each
// write builds its own archive, so both saves succeed, the first to finish is replaced whole by
// the second, and nothing is left beside the file.
void TestTwoWindows::saves_of_one_file_at_once_do_not_mix()
{
    QTemporaryDir root;
    TwoWindowsOnOneFile two(root);

    bool b_saved = false;
    bool interleaved = false;
    project_file_system::set_write_fault_hook([&](std::string_view step) {
        if (step == "replace" && !interleaved) {
            interleaved = true;
            two.boxes.answer_file(two.project);
            b_saved = two.b.pm.save_project();
        }
        return QString();
    });
    two.boxes.answer_file(two.project);
    const bool a_saved = two.a.pm.save_project();
    project_file_system::set_write_fault_hook({});

    QVERIFY(interleaved);
    QVERIFY(b_saved);
    QVERIFY(a_saved);
    QCOMPARE(numbers_in_archive(two.project), QStringList { "1" });
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "chantier.qvproj" });
}

void TestTwoWindows::opening_a_project_another_window_has_open_data()
{
    QTest::addColumn<QString>("first_window"); // what the first window did since it opened the file
    QTest::addColumn<QString>("route"); // "path" (command line, recent project) or "dialog"
    QTest::addColumn<bool>("unsaved"); // the second window has work of its own not yet saved
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked"); // the titles of the boxes, in order
    QTest::addColumn<bool>("opened");
    const QString open = QStringLiteral("Projet déjà ouvert");
    const QString save = QStringLiteral("Modifications non enregistrées");
    QTest::newRow("shown instead") << "keeps it"
                                   << "path" << false << QStringList { "Afficher l'autre fenêtre" }
                                   << QStringList { open } << false;
    QTest::newRow("opened all the same") << "keeps it"
                                         << "path" << false << QStringList { "Ouvrir quand même" }
                                         << QStringList { open } << true;
    QTest::newRow("cancelled") << "keeps it"
                               << "dialog" << false << QStringList { "Annuler" } << QStringList { open } << false;
    // Asked before the save question: going to the other window drops and saves nothing here.
    QTest::newRow("unsaved here, by path: shown instead")
        << "keeps it"
        << "path" << true << QStringList { "Afficher l'autre fenêtre" } << QStringList { open } << false;
    QTest::newRow("unsaved here, by the dialog: cancelled")
        << "keeps it"
        << "dialog" << true << QStringList { "Annuler" } << QStringList { open } << false;
    QTest::newRow("unsaved here, by path: opened, work dropped")
        << "keeps it"
        << "path" << true << QStringList { "Ouvrir quand même", "Quitter sans sauvegarder" }
        << QStringList { open, save } << true;
    QTest::newRow("unsaved here, by the dialog: opened, then cancelled at the save question")
        << "keeps it"
        << "dialog" << true << QStringList { "Ouvrir quand même", "Annuler" } << QStringList { open, save } << false;
    QTest::newRow("saved under another name") << "saved elsewhere"
                                              << "path" << false << QStringList() << QStringList() << true;
    QTest::newRow("started a new project") << "new project"
                                           << "dialog" << false << QStringList() << QStringList() << true;
    QTest::newRow("killed") << "killed"
                            << "path" << false << QStringList() << QStringList() << true;
    QTest::newRow("killed, unsaved here, by the dialog")
        << "killed"
        << "dialog" << true << QStringList { "Quitter sans sauvegarder" } << QStringList { save } << true;
}

// The second window told at open that the first has the file, before any other question: it
// may bring that one forward, open the file here too, or leave it; once the first has let the
// file go, nothing is asked.
void TestTwoWindows::opening_a_project_another_window_has_open()
{
    QFETCH(QString, first_window);
    QFETCH(QString, route);
    QFETCH(bool, unsaved);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, opened);
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("chantier.qvproj"));
    write_shared_project(project);
    const QByteArray stored = read_all(project);
    const QString own = root.filePath(QStringLiteral("bureau.qvproj"));
    write_shared_project(own);
    const QByteArray own_stored = read_all(own);

    auto a = std::make_unique<MainWindowFixture>();
    MainWindowFixture b;
    QVERIFY(a->window->open_project_path(project));
    if (first_window == QLatin1String("saved elsewhere")) {
        b.boxes.answer_file(root.filePath(QStringLiteral("chantier B.qvproj")));
        QVERIFY(a->pm.save_project());
    } else if (first_window == QLatin1String("new project")) {
        a->pm.new_blank_project();
    } else if (first_window == QLatin1String("killed")) {
        a.reset();
    }
    // The first window's going put back the boxes of before it: the second's answer again.
    std::optional<ScopedMessageBoxProvider> b_answers;
    if (!a)
        b_answers.emplace(b.boxes);
    if (unsaved)
        open_and_place(b, own, QStringLiteral("7"));

    b.boxes.clear();
    for (const QString &answer : answers)
        b.boxes.answer(answer);
    if (route == QLatin1String("dialog")) {
        b.boxes.answer_file(project);
        QCOMPARE(b.pm.open_project(), opened);
    } else {
        QCOMPARE(b.window->open_project_path(project), opened);
    }
    QCOMPARE(titles(b.boxes), asked);
    if (asked.contains(QStringLiteral("Projet déjà ouvert"))) {
        const MessageBoxRequest &question = b.boxes.requests().front();
        QCOMPARE(question.text, QStringLiteral("Ce projet est déjà ouvert dans une autre fenêtre de Quorvin."));
        QVERIFY2(question.informative_text.contains(QStringLiteral("«\u00a0chantier.qvproj\u00a0»")),
            qPrintable(question.informative_text));
    }
    if (opened) {
        QCOMPARE(b.pm.current_project_path(), project);
    } else {
        // The second window's own work is as it was, still to be saved.
        QCOMPARE(b.pm.current_project_path(), unsaved ? own : QString());
        QCOMPARE(numbers_in(b.pm), unsaved ? QStringList { "7" } : QStringList());
        QCOMPARE(b.pm.work_is_saved(), !unsaved);
    }
    // Brought forward: the first window, never shown by the test, is on screen now.
    if (a)
        QCOMPARE(a->window->isVisible(), answers.value(0) == QStringLiteral("Afficher l'autre fenêtre"));
    QCOMPARE(read_all(project), stored);
    // Nothing was saved over either file on the way.
    QCOMPARE(read_all(own), own_stored);
}

void TestTwoWindows::settings_changed_in_both_windows_are_all_kept_data()
{
    // Steps in order: "<window> theme" sets the light theme, "<window> grid" a grid colour,
    // "<window> walls" the plan defaults as the preferences write them, "<window> save" saves
    // the window's own project (a recent project), "<window> close" flushes as a close does.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("recent"); // file names, newest first
    QTest::newRow("a key here, then a recent project there")
        << QStringList { "a theme", "a close", "b save", "b close" } << QStringList { "b.qvproj" };
    QTest::newRow("a recent project there, then a key here written last")
        << QStringList { "b save", "a theme", "a close", "b close" } << QStringList { "b.qvproj" };
    QTest::newRow("a key here kept unwritten across the other's save")
        << QStringList { "a theme", "b save", "b close", "a close" } << QStringList { "b.qvproj" };
    QTest::newRow("a recent project in each window")
        << QStringList { "a save", "b save", "a close", "b close" } << QStringList { "b.qvproj", "a.qvproj" };
    QTest::newRow("a preference in each window")
        << QStringList { "a grid", "b walls", "b close", "a close", "a theme", "a close" } << QStringList();
}

void TestTwoWindows::settings_changed_in_both_windows_are_all_kept()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, recent);
    QTemporaryDir root;
    // What the rows before left in the test's settings file is no part of this one.
    const QString settings_file = AppSettingsManager::platform_settings_path();
    QVERIFY(!settings_file.isEmpty());
    QFile::remove(settings_file);
    MainWindowFixture a;
    MainWindowFixture b;
    const std::map<QString, MainWindowFixture *> windows { { QStringLiteral("a"), &a }, { QStringLiteral("b"), &b } };
    for (const auto &[name, f] : windows) {
        const QString project = root.filePath(name + QStringLiteral(".qvproj"));
        write_shared_project(project);
        QVERIFY(f->window->open_project_path(project));
    }
    bool theme = false;
    bool grid = false;
    bool walls = false;
    QString last_writer; // a save writes its recent project at once, a close what is left
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        MainWindowFixture &f = *windows.at(words.at(0));
        AppSettingsManager &settings = *f.context.settings_manager;
        const QString &what = words.at(1);
        if (what == QLatin1String("theme")) {
            settings.set(QStringLiteral("theme"), "light");
            theme = true;
        } else if (what == QLatin1String("grid")) {
            settings.set(QStringLiteral("preferences.general.grid_color_dark"), "#123456");
            grid = true;
        } else if (what == QLatin1String("walls")) {
            Json defaults = settings.get(QStringLiteral("preferences.defaults"));
            defaults["wall_thickness"] = 12.0;
            settings.set(QStringLiteral("preferences.defaults"), defaults);
            walls = true;
        } else if (what == QLatin1String("save")) {
            b.boxes.answer_file(f.pm.current_project_path());
            QVERIFY(f.pm.save_project());
            last_writer = words.at(0);
        } else {
            if (settings.is_dirty())
                last_writer = words.at(0);
            settings.flush();
        }
    }

    const QString path = a.context.settings_manager->settings_path();
    QCOMPARE(b.context.settings_manager->settings_path(), path);
    const Json written = Json::parse(read_all(path).toStdString());
    QCOMPARE(written.at("theme"), Json(theme ? "light" : "dark"));
    QCOMPARE(written.at("preferences").at("general").at("grid_color_dark"), Json(grid ? "#123456" : "#4F4F4F"));
    QCOMPARE(written.at("preferences").at("defaults").at("wall_thickness"), Json(walls ? 12.0 : 8.0));
    QStringList names;
    for (const Json &entry : written.value("recent_projects", Json::array()))
        names << QFileInfo(QString::fromStdString(entry.value("path", std::string()))).fileName();
    QCOMPARE(names, recent);
    // The window that wrote last reads what both wrote.
    QVERIFY(!last_writer.isEmpty());
    QCOMPARE(windows.at(last_writer)->context.settings_manager->settings(), written);
}

void TestTwoWindows::each_window_gets_its_photo_back_after_a_crash_data()
{
    QTest::addColumn<int>("window"); // 0 for the first window, 1 for the second
    QTest::addColumn<QString>("photo");
    for (const int window : { 0, 1 }) {
        const char *name = window == 0 ? "first window" : "second window";
        for (const char *photo : { "plain", "turned by its tag", "turned in the program" })
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 photo").arg(name, photo))) << window << photo;
    }
}

// Both windows work on a photo of their own and are killed: each comes back with its own photo
// under its marks, turned as it was, and neither's recovery removes the other's copy.
void TestTwoWindows::each_window_gets_its_photo_back_after_a_crash()
{
    QFETCH(int, window);
    QFETCH(QString, photo);
    QTemporaryDir root;
    // Stored sideways where the tag or the program turns it: the red corner ends top right.
    const QImage stored = photo_with_mark(QSize(64, 40), QRect(0, 0, 10, 10));
    const QString tested = root.filePath(QStringLiteral("IMG_0001.jpg"));
    write_file(tested, jpeg_with_orientation(stored, photo == QLatin1String("turned by its tag") ? 6 : 1));
    const QString other = root.filePath(QStringLiteral("autre.png"));
    write_file(other, png(photo_with_mark(QSize(50, 50), QRect(40, 40, 10, 10))));
    const bool turned = photo != QLatin1String("plain");

    QStringList copies;
    {
        MainWindowFixture first;
        MainWindowFixture second;
        MainWindowFixture *windows[] = { &first, &second };
        for (int index = 0; index < 2; ++index) {
            MainWindowFixture &f = *windows[index];
            // Each window's dialogs answered by its own boxes (the provider installed last answers
            // otherwise).
            ScopedMessageBoxProvider answering(f.boxes);
            start_on_photo(f, index == window ? tested : other);
            if (index == window && photo == QLatin1String("turned in the program"))
                QVERIFY(f.context.transform_service->rotate(90));
            QVERIFY(f.pm.perform_autosave());
            const Json document = Json::parse(read_all(f.pm.autosave_file_path()).toStdString());
            const QString copy = QString::fromStdString(document.value("background_copy", std::string()));
            QVERIFY2(f.pm.autosave_slot()->owns_copy(copy), qPrintable(copy));
            QVERIFY(QFileInfo::exists(QDir(app_data_dir()).filePath(copy)));
            copies << copy;
        }
        // Killed: both windows go without their close.
    }
    QVERIFY(copies.at(0) != copies.at(1));

    LauncherScope launcher([] { return true; });
    AnsweredStart restarted_first({ QStringLiteral("Oui"), QStringLiteral("Oui") });
    // The first window's recovery leaves the second's copy where it is.
    QVERIFY(QFileInfo::exists(QDir(app_data_dir()).filePath(copies.at(1))));
    AnsweredStart restarted_second({ QStringLiteral("Oui") });
    const AnsweredStart *restarted[] = { &restarted_first, &restarted_second };

    for (int index = 0; index < 2; ++index) {
        const AppContext &context = *restarted[index]->window->context;
        QCOMPARE(restarted[index]->pm.annotations().size(), std::size_t(1));
        QTRY_VERIFY(context.background_image_item);
        const QImage shown = shown_background(context);
        if (index != window) {
            QCOMPARE(shown.size(), QSize(50, 50));
            QVERIFY(is_mark_red(shown.pixelColor(45, 45)));
            continue;
        }
        QCOMPARE(shown.size(), turned ? QSize(40, 64) : QSize(64, 40));
        QVERIFY(is_mark_red(shown.pixelColor(turned ? 35 : 4, 4)));
        QVERIFY(is_photo_ground(shown.pixelColor(turned ? 4 : 35, 30)));
    }
}

QUORVIN_TEST_MAIN(TestTwoWindows)
#include "test_two_windows.moc"
