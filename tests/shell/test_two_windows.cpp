// Two windows on one project, as an inspector gets them by opening the file twice: the second
// save over the file asks first, naming it, and each window is protected against a crash by an
// autosave of its own, both offered at the next start.

#include "foundation/app_paths.h"
#include "foundation/json.h"
#include "project/autosave_manager.h"
#include "shell/waiting_sessions.h"
#include "support/archive_fixture.h"
#include "support/main_window_fixture.h"
#include "support/modal_helpers.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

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

// A window opened on the project, with a sample of its own not yet saved.
void open_and_place(MainWindowFixture &f, const QString &project, const QString &number)
{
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
    const QString project = root.filePath(QStringLiteral("chantier.qvproj"));
    const QString other = root.filePath(QStringLiteral("chantier B.qvproj"));
    write_shared_project(project);

    MainWindowFixture a;
    MainWindowFixture b;
    // The boxes of both windows: the provider installed last answers them all.
    ScriptedMessageBoxProvider &boxes = b.boxes;
    open_and_place(a, project, QStringLiteral("1"));
    open_and_place(b, project, QStringLiteral("2"));

    // A saves over the file it opened, which nobody wrote since: no question.
    boxes.clear();
    boxes.answer_file(project);
    QVERIFY(a.pm.save_project());
    QVERIFY(boxes.requests().isEmpty());
    QCOMPARE(numbers_in_archive(project), QStringList { "1" });

    // B then saves over the same file, which A wrote meanwhile.
    boxes.answer_file(project);
    boxes.answer(answer);
    boxes.answer_file(other);
    QCOMPARE(b.pm.save_project(), saved);
    QCOMPARE(titles(boxes), QStringList { "Fichier modifié entre-temps" });
    const MessageBoxRequest &question = boxes.requests().front();
    QVERIFY2(question.text.contains(QStringLiteral("«\u00a0chantier.qvproj\u00a0»")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("une autre fenêtre")), qPrintable(question.text));
    QCOMPARE(numbers_in_archive(project), in_project);
    QCOMPARE(QFileInfo::exists(other), answer == QLatin1String("Enregistrer sous un autre nom"));
    if (QFileInfo::exists(other))
        QCOMPARE(numbers_in_archive(other), QStringList { "2" });
    QCOMPARE(b.pm.work_is_saved(), saved);

    // Once B has written the file, A's next save over it asks in turn.
    if (answer == QLatin1String("Remplacer")) {
        boxes.clear();
        boxes.answer_file(project);
        QVERIFY(!a.pm.save_project());
        QCOMPARE(titles(boxes), QStringList { "Fichier modifié entre-temps" });
    }
}

void TestTwoWindows::each_window_autosaves_and_both_are_offered_after_a_crash()
{
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("chantier.qvproj"));
    write_shared_project(project);
    QStringList files;
    {
        MainWindowFixture a;
        MainWindowFixture b;
        open_and_place(a, project, QStringLiteral("1"));
        open_and_place(b, project, QStringLiteral("2"));
        for (MainWindowFixture *f : { &a, &b }) {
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

QUORVIN_TEST_MAIN(TestTwoWindows)
#include "test_two_windows.moc"
