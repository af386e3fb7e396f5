/*
 * Exercises ProjectManager as a running window: its temporary folder, its autosave slot, the
 * question about unsaved work, the cached background picture and the record list. Several managers
 * alive in one process play several windows, and destroying one plays its end, so the order of
 * construction and destruction matters in those tests. The per-user data folder is shared by all
 * tests and is not reset between them; those that depend on autosave files clear them first. Only
 * m_files is new for each row.
 */
#include "project/project_manager.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include "foundation/app_errors.h"
#include "foundation/app_paths.h"
#include "foundation/constants.h"
#include "foundation/message_box_provider.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/layer_service.h"
#include "project/plan_models.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// What earlier tests' managers left in the per-user folder: each test starts without sessions.
void remove_autosave_files()
{
    // The pattern also matches the background copies and oddly named files that the autosave tests
    // leave, not just the slots themselves. It must not run while a manager still needs its file.
    QDir folder(app_data_dir());
    for (const QString &name : folder.entryList({ QStringLiteral("session_recovery*") }, QDir::Files))
        QFile::remove(folder.filePath(name));
}

} // namespace

namespace {

// Moves the modification time back by a number of days that may be a fraction: 6.9 days are about
// 596,160 seconds, just under the 604,800 of a full week. A failure ends the whole program through
// qFatal.
void age_file(const QString &path, double days)
{
    QFile file(path);
    // The file has to be open for its time to be set; ReadWrite keeps the content.
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    const QDateTime when = QDateTime::currentDateTime().addSecs(qint64(-days * 86400));
    if (!file.setFileTime(when, QFileDevice::FileModificationTime))
        qFatal("cannot set the time of %s", qPrintable(path));
}

// Lists plain files only, hidden ones included, in sorted order. Expected lists therefore have to
// be written in alphabetical order, and sub-folders do not appear.
QStringList file_names(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// Each record gets a new id, which the tests on links rely on: links are stored as ids, not as
// pointers.
std::shared_ptr<AnnotationModel> sample(const QString &number)
{
    auto record = std::make_shared<AnnotationModel>();
    record->id = new_record_id();
    record->number = number;
    return record;
}

// Sets nothing but the links; the tests identify these boxes by pointer.
std::shared_ptr<ZPSOModel> linked_zpso(const QStringList &links)
{
    auto record = std::make_shared<ZPSOModel>();
    record->linked_probe_ids = links;
    return record;
}

} // namespace

// Qt Test calls initTestCase once at the start and init before each test or table row.
class TestProjectManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void starts_with_an_empty_project();
    void construction_empties_the_temp_folder();
    void construction_without_its_folder_works_elsewhere();
    void old_temp_files_are_deleted_data();
    void old_temp_files_are_deleted();
    void temp_cleanup_without_folder_is_quiet();
    void temp_cleanup_reports_a_folder_it_cannot_list();

    void second_instance_keeps_away_from_the_first();
    void folders_of_dead_instances_are_swept();
    void autosave_file_cleared_by_its_owner_only();
    void autosave_files_left_by_crashed_windows_data();
    void autosave_files_left_by_crashed_windows();

    void save_question_answers_data();
    void save_question_answers();
    void save_question_escape_on_a_real_box();

    void original_image_loaded_once_as_32_bit_rgb();
    void original_image_missing_or_unreadable_data();
    void original_image_missing_or_unreadable();
    void original_image_cache_kept_without_conversion();
    void image_cache_cleared();

    void next_number_over_the_project();
    void remove_annotation_cleans_zpso_links_data();
    void remove_annotation_cleans_zpso_links();
    void persistence_flows_report_failure_data();
    void persistence_flows_report_failure();

private:
    // The folder used by the first running instance. Instances started beside it get other
    // folders, so this path fits only a manager that is alone.
    QString shared_temp_dir() const { return QDir(app_data_dir()).filePath(QStringLiteral("temp_project_files")); }
    std::unique_ptr<QTemporaryDir> m_files;
    // A plain member, because the log is directed here once for the whole run and the folder has
    // to outlive every test.
    QTemporaryDir m_log_dir;
};

void TestProjectManager::initTestCase()
{
    QVERIFY(m_log_dir.isValid());
    // Has to happen before the first test that creates a LogCapture, hence here and not in init.
    LogCapture::enable(m_log_dir.path());
}

void TestProjectManager::init()
{
    // Replacing the pointer deletes the previous folder. The per-user folder is not touched, so
    // whatever a test leaves there is still present for the next one.
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

// Pins the state other tests start from: no records, no paths, nothing unsaved. With no other
// manager running, this one gets the shared folder and the first autosave slot.
void TestProjectManager::starts_with_an_empty_project()
{
    ProjectManager manager;
    QVERIFY(manager.annotations().empty());
    QVERIFY(manager.plan_objects().empty());
    QVERIFY(manager.layers().isEmpty());
    QVERIFY(manager.current_project_path().isEmpty());
    QVERIFY(manager.current_image_path().isEmpty());
    QVERIFY(manager.work_is_saved());
    QVERIFY(manager._original_pil_image_cache().isNull());
    QCOMPARE(manager.image_adjustment_settings(), ImageAdjustmentSettings {});
    QVERIFY(!manager.export_worker);
    // The manager does not make a layer service itself; there is none until set_layer_service is
    // called.
    QVERIFY(!manager.layer_service());
    QCOMPARE(manager.app_data_dir(), app_data_dir());
    QCOMPARE(manager.temp_project_dir(), shared_temp_dir());
    QVERIFY(manager.owns_autosave());
    QCOMPARE(manager.autosave_file_path(), QDir(app_data_dir()).filePath(QStringLiteral("session_recovery.autosave")));
}

// Construction clears the folder whatever the age of its content: one file is new, one is 30 days
// old, and one lies in a sub-folder, which also has to go. The age limit belongs to
// cleanup_old_temp_files only.
void TestProjectManager::construction_empties_the_temp_folder()
{
    write_file(QDir(shared_temp_dir()).filePath(QStringLiteral("pasted_image_0123abcd.png")));
    write_file(QDir(shared_temp_dir()).filePath(QStringLiteral("background_image_00000000.png")));
    age_file(QDir(shared_temp_dir()).filePath(QStringLiteral("background_image_00000000.png")), 30);
    write_file(QDir(shared_temp_dir()).filePath(QStringLiteral("extracted/project.json")));

    ProjectManager manager;
    QDir temp(manager.temp_project_dir());
    QVERIFY(temp.exists());
    QVERIFY(temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestProjectManager::construction_without_its_folder_works_elsewhere()
{
    // The variable is changed for the whole process, so the old value is kept and put back after
    // the block.
    const QByteArray saved = qgetenv("APPDATA");
    const QString blocker = m_files->filePath(QStringLiteral("not_a_folder"));
    // A plain file stands where the data folder's parent should be, so nothing can be created
    // below it, whatever rights the user has.
    write_file(blocker);
    qputenv("APPDATA", blocker.toLocal8Bit());
    {
        // The refusal is kept, naming the folder, for the window to tell; no autosave, and the
        // working files go to a folder that can be written.
        ProjectManager manager;
        QVERIFY(manager.data_folder_refusal());
        QVERIFY2(manager.data_folder_refusal()->message.contains(QStringLiteral("Quorvin_V2")),
            qPrintable(manager.data_folder_refusal()->message));
        // Without a data folder the manager takes no slot at all, so callers have to expect
        // autosave_slot() to be empty.
        QVERIFY(!manager.autosave_slot());
        QVERIFY(!manager.temp_project_dir().startsWith(blocker));
        QVERIFY(QFileInfo(manager.temp_project_dir()).isDir());
    }
    // Restored only after the block, so the manager's destructor still runs with the same folder
    // setting as its constructor.
    qputenv("APPDATA", saved);
    // The obstacle has to survive: the manager may not delete or replace a file to make room for
    // its folder.
    QVERIFY(QFileInfo(blocker).isFile());
}

void TestProjectManager::old_temp_files_are_deleted_data()
{
    QTest::addColumn<int>("max_age_days");
    QTest::addColumn<QStringList>("kept");

    // Files: fresh.png (now), week.png (6.9 days), old.png (7.1 days), ancient.png (400 days).
    QTest::newRow("seven days") << 7 << QStringList { "fresh.png", "week.png" };
    QTest::newRow("one day") << 1 << QStringList { "fresh.png" };
    // With a limit of zero, even the file written a moment before is old enough to go.
    QTest::newRow("zero deletes every file") << 0 << QStringList {};
    QTest::newRow("a year") << 365 << QStringList { "fresh.png", "old.png", "week.png" };
}

void TestProjectManager::old_temp_files_are_deleted()
{
    QFETCH(int, max_age_days);
    QFETCH(QStringList, kept);

    // The manager has to exist before the files are written, since constructing it would empty the
    // folder.
    ProjectManager manager;
    const QDir temp(manager.temp_project_dir());
    write_file(temp.filePath(QStringLiteral("fresh.png")));
    write_file(temp.filePath(QStringLiteral("week.png")));
    // The ages 6.9 and 7.1 lie on either side of the seven-day limit: in that row week.png stays
    // and old.png goes.
    age_file(temp.filePath(QStringLiteral("week.png")), 6.9);
    write_file(temp.filePath(QStringLiteral("old.png")));
    age_file(temp.filePath(QStringLiteral("old.png")), 7.1);
    write_file(temp.filePath(QStringLiteral("ancient.png")));
    age_file(temp.filePath(QStringLiteral("ancient.png")), 400);
    // Sub-folders and what they hold are never touched.
    write_file(temp.filePath(QStringLiteral("sub/ancient.png")));
    // At 400 days this file is beyond every limit in the table, so it survives only because the
    // clean-up does not enter sub-folders.
    age_file(temp.filePath(QStringLiteral("sub/ancient.png")), 400);

    manager.cleanup_old_temp_files(max_age_days);

    QCOMPARE(file_names(temp.path()), kept);
    QVERIFY(QFile::exists(temp.filePath(QStringLiteral("sub/ancient.png"))));
}

void TestProjectManager::temp_cleanup_without_folder_is_quiet()
{
    ProjectManager manager;
    // Takes the folder away from a running manager, as someone clearing the disk might.
    QVERIFY(QDir(manager.temp_project_dir()).removeRecursively());
    // Created after the manager, so that the text checked below concerns the clean-up and not the
    // construction.
    const LogCapture log;
    manager.cleanup_old_temp_files(0);
    // The clean-up does not bring the folder back, and a missing folder counts as nothing to do,
    // not as an error.
    QVERIFY(!QDir(manager.temp_project_dir()).exists());
    QVERIFY2(!log.text().contains(QStringLiteral(" - ERROR - ")), qPrintable(log.text()));
}

void TestProjectManager::temp_cleanup_reports_a_folder_it_cannot_list()
{
    // A plain file where the folder should be: it exists, yet cannot be listed (this also
    // holds for the super-user, who reads every folder).
    ProjectManager manager;
    const QString folder = manager.temp_project_dir();
    QVERIFY(QDir(folder).removeRecursively());
    write_file(folder, "pas un dossier");
    const LogCapture log;
    manager.cleanup_old_temp_files(0);
    const QString text = log.text();
    QVERIFY2(text.contains(QStringLiteral(" - ERROR - ")), qPrintable(text));
    // The message gives the path with the platform's own separators, so the expected text has to
    // be converted in the same way.
    QVERIFY2(
        text.contains(
            QStringLiteral("Impossible de lister le dossier temporaire %1 : ").arg(QDir::toNativeSeparators(folder))),
        qPrintable(text));
    // A failed listing must not lead to the file being deleted. The test then removes it itself,
    // because the next manager needs a folder at this path.
    QVERIFY(QFileInfo(folder).isFile());
    QVERIFY(QFile::remove(folder));
}

void TestProjectManager::second_instance_keeps_away_from_the_first()
{
    // Held by pointers so that the test can choose when each instance ends, and in which order.
    auto first = std::make_unique<ProjectManager>();
    const QString first_file = QDir(first->temp_project_dir()).filePath(QStringLiteral("pasted_image_00000001.png"));
    write_file(first_file);

    auto second = std::make_unique<ProjectManager>();
    // Starting a second instance must not empty the folder of the first, although a lone manager
    // does clear that same folder when it starts.
    QVERIFY(QFile::exists(first_file));
    // Each has an autosave file of its own.
    QVERIFY(first->owns_autosave() && second->owns_autosave());
    QVERIFY(first->autosave_file_path() != second->autosave_file_path());
    QVERIFY(second->temp_project_dir() != first->temp_project_dir());
    QVERIFY(QDir(second->temp_project_dir()).exists());

    // The second's close clean-up works in its own folder only.
    const QString second_file = QDir(second->temp_project_dir()).filePath(QStringLiteral("pasted_image_2.png"));
    write_file(second_file);
    // A limit of zero deletes every file in reach, which shows that only the caller's own folder
    // is in reach.
    second->cleanup_old_temp_files(0);
    QVERIFY(!QFile::exists(second_file));
    QVERIFY(QFile::exists(first_file));

    // A third one takes a folder of its own and leaves the second's alone.
    auto third = std::make_unique<ProjectManager>();
    QVERIFY(third->temp_project_dir() != second->temp_project_dir());
    QVERIFY(QDir(second->temp_project_dir()).exists());
    const QString third_folder = third->temp_project_dir();
    third.reset();
    // An instance that came later removes its private folder when it ends, and must leave those of
    // the others in place.
    QVERIFY(!QDir(third_folder).exists());

    const QString second_folder = second->temp_project_dir();
    second.reset();
    QVERIFY(!QDir(second_folder).exists());
    QVERIFY(QFile::exists(first_file));

    // Once the first has ended, the next one takes over the shared folder.
    first.reset();
    // The shared folder is free again, so the next manager claims it and empties it like any first
    // instance. That is why first_file is gone only now.
    ProjectManager next;
    QVERIFY(next.owns_autosave());
    QCOMPARE(next.temp_project_dir(), shared_temp_dir());
    QVERIFY(!QFile::exists(first_file));
}

void TestProjectManager::folders_of_dead_instances_are_swept()
{
    // Has the name of a private instance folder, but no manager in this test stands behind it, so
    // the next start has to delete it with its content.
    const QString orphan = QDir(app_data_dir()).filePath(QStringLiteral("temp_project_files_4000000"));
    write_file(QDir(orphan).filePath(QStringLiteral("pasted_image_00000001.png")));
    // Not a temporary folder of ours: left alone.
    const QString other = QDir(app_data_dir()).filePath(QStringLiteral("exports"));
    write_file(QDir(other).filePath(QStringLiteral("plan.png")));

    ProjectManager manager;
    QVERIFY(!QDir(orphan).exists());
    QVERIFY(QFile::exists(QDir(other).filePath(QStringLiteral("plan.png"))));
}

void TestProjectManager::autosave_file_cleared_by_its_owner_only()
{
    // Files left by earlier tests would change which slot the first manager takes, and the name
    // expected for the second one is fixed.
    remove_autosave_files();
    ProjectManager first;
    first.clear_autosave_file(); // no file: nothing to do
    write_file(first.autosave_file_path(), "{}");

    {
        // A second window writes, offers and clears its own file, never the first one's.
        ProjectManager second;
        QVERIFY(second.autosave_file_path() != first.autosave_file_path());
        // The first slot has no number in its name; numbering starts with 2 for the second window.
        QCOMPARE(QFileInfo(second.autosave_file_path()).fileName(), QStringLiteral("session_recovery_2.autosave"));
        // The first window's file is already on disk, so a false here shows that only the window's
        // own slot is looked at.
        QVERIFY(second.check_for_autosave() == false);
        // Gives the second window something to save: without content, perform_autosave would have
        // no project to write.
        second.document().insert_plan_object(make_plan_record(Json::parse(WALL_JSON.toStdString())));
        QVERIFY(second.perform_autosave());
        QVERIFY(QFile::exists(second.autosave_file_path()));
        second.clear_autosave_file();
        QVERIFY(!QFile::exists(second.autosave_file_path()));
        // The content is compared, not just the existence, so a write to the wrong slot would be
        // noticed too.
        QCOMPARE(read_all(first.autosave_file_path()), QByteArray("{}"));
        // While both run, neither file is another window's to offer.
        QVERIFY(first.orphan_autosave_files().isEmpty());
    }

    first.clear_autosave_file();
    // After the owner's own call the file is gone, which shows that it survived above because of
    // its ownership and not because clearing did nothing.
    QVERIFY(!QFile::exists(first.autosave_file_path()));
}

void TestProjectManager::autosave_files_left_by_crashed_windows_data()
{
    QTest::addColumn<QStringList>("left"); // autosave files in the folder at the start
    QTest::addColumn<QString>("taken"); // the file the new window offers as its own
    QTest::addColumn<QStringList>("waiting"); // the others it offers in new windows
    QTest::newRow("none") << QStringList {} << "session_recovery.autosave" << QStringList {};
    QTest::newRow("the first window's") << QStringList { "session_recovery.autosave" } << "session_recovery.autosave"
                                        << QStringList {};
    QTest::newRow("the second window's only")
        << QStringList { "session_recovery_2.autosave" } << "session_recovery_2.autosave" << QStringList {};
    QTest::newRow("both") << QStringList { "session_recovery.autosave", "session_recovery_2.autosave" }
                          << "session_recovery.autosave" << QStringList { "session_recovery_2.autosave" };
    // Numbers need not follow each other. The new window takes the lowest slot that has a file,
    // here 3, and offers 5 as waiting.
    QTest::newRow("a gap") << QStringList { "session_recovery_3.autosave", "session_recovery_5.autosave" }
                           << "session_recovery_3.autosave" << QStringList { "session_recovery_5.autosave" };
    // None of these is a slot's name: the first slot carries no number, so 1 is not used, x is no
    // number, and .bak is another ending. The window ignores them and takes the empty first slot.
    QTest::newRow("names that are no slot's") << QStringList { "session_recovery_1.autosave",
        "session_recovery_x.autosave", "session_recovery_2.autosave.bak" }
                                              << "session_recovery.autosave" << QStringList {};
}

void TestProjectManager::autosave_files_left_by_crashed_windows()
{
    QFETCH(QStringList, left);
    QFETCH(QString, taken);
    QFETCH(QStringList, waiting);
    // Cleared before the row's files are written, and all of that before the manager exists,
    // because the slot is chosen during construction.
    remove_autosave_files();
    for (const QString &name : left)
        write_file(QDir(app_data_dir()).filePath(name), "{}");
    // A background copy of each slot lies beside its file; discarding a slot takes its own only.
    write_file(QDir(app_data_dir()).filePath(QStringLiteral("session_recovery_background_0123abcd.png")));
    // The name carries s5 for slot 5, whereas the copy of the first slot above has no such mark.
    // Discarding slot 5 must remove this one and leave the other.
    write_file(QDir(app_data_dir()).filePath(QStringLiteral("session_recovery_background_s5_0123abcd.png")));

    ProjectManager window;
    QCOMPARE(QFileInfo(window.autosave_file_path()).fileName(), taken);
    QCOMPARE(window.orphan_autosave_files(), waiting);
    for (const QString &name : waiting) {
        // Discards take the bare file name as orphan_autosave_files returns it, not a full path.
        window.discard_orphan_autosave(name);
        QVERIFY(!QFile::exists(QDir(app_data_dir()).filePath(name)));
    }
    QVERIFY(window.orphan_autosave_files().isEmpty());
    // The window's own file is neither deleted by the discards nor created by merely taking the
    // slot, so it exists exactly when the row had placed it.
    QVERIFY(QFile::exists(window.autosave_file_path()) == left.contains(taken));
    // Only the row with the gap has slot 5 waiting, so only there does the copy disappear. In the
    // others it stays, even though slot 5 has no autosave file.
    QCOMPARE(
        QFile::exists(QDir(app_data_dir()).filePath(QStringLiteral("session_recovery_background_s5_0123abcd.png"))),
        !waiting.contains(QStringLiteral("session_recovery_5.autosave")));
    QVERIFY(QFile::exists(QDir(app_data_dir()).filePath(QStringLiteral("session_recovery_background_0123abcd.png"))));
}

void TestProjectManager::save_question_answers_data()
{
    QTest::addColumn<QString>("answer"); // empty: Escape or the box closed
    // The enum value is stored as an int, a type QTest can carry in a column without registration.
    QTest::addColumn<int>("choice");

    QTest::newRow("save") << "Sauvegarder" << int(ProjectManager::SaveChoice::Save);
    QTest::newRow("discard") << "Quitter sans sauvegarder" << int(ProjectManager::SaveChoice::Discard);
    QTest::newRow("cancel") << "Annuler" << int(ProjectManager::SaveChoice::Cancel);
    // Closing the box without choosing has to count as cancel, never as discard, or unsaved work
    // would be lost.
    QTest::newRow("escape") << "" << int(ProjectManager::SaveChoice::Cancel);
}

void TestProjectManager::save_question_answers()
{
    QFETCH(QString, answer);
    QFETCH(int, choice);

    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider installed(boxes);
    // Leaving the script empty is how a box closed with Escape is played.
    if (!answer.isEmpty())
        boxes.answer(answer);

    ProjectManager manager;
    QCOMPARE(int(manager._prompt_save_changes()), choice);

    QCOMPARE(boxes.requests().size(), 1);
    const MessageBoxRequest &question = boxes.requests().first();
    QCOMPARE(question.title, QStringLiteral("Modifications non enregistrées"));
    QCOMPARE(question.text, QStringLiteral("Voulez-vous enregistrer vos modifications\u00a0?"));
    QCOMPARE(question.icon, QMessageBox::Question);
    QStringList labels;
    for (const MessageButton &button : question.buttons)
        labels << button.text;
    // The order matters as well as the wording, since the checks below address the buttons by
    // position.
    QCOMPARE(labels, (QStringList { "Sauvegarder", "Quitter sans sauvegarder", "Annuler" }));
    QCOMPARE(question.buttons.at(0).role, QMessageBox::YesRole);
    QCOMPARE(question.buttons.at(1).role, QMessageBox::NoRole);
    // The third button is the standard Cancel, which QMessageBox also uses for Escape.
    QCOMPARE(question.buttons.at(2).standard, QMessageBox::Cancel);
}

// Repeats the escape row without a scripted provider, so that Qt's own choice of the escape button
// is tested.
void TestProjectManager::save_question_escape_on_a_real_box()
{
    ProjectManager manager;
    bool pressed = false;
    QTimer escape;
    escape.setInterval(20);
    // The question blocks in its own event loop, so the key has to come from a timer. It fires
    // every 20 ms until a modal box is up, then presses once and stops.
    connect(&escape, &QTimer::timeout, this, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            QTest::keyClick(box, Qt::Key_Escape);
            pressed = true;
            escape.stop();
        }
    });
    escape.start();
    QCOMPARE(manager._prompt_save_changes(), ProjectManager::SaveChoice::Cancel);
    // Without this check, a question that returned Cancel without ever showing a box would pass.
    QVERIFY(pressed);
}

void TestProjectManager::original_image_loaded_once_as_32_bit_rgb()
{
    const QString path = m_files->filePath(QStringLiteral("fond.png"));
    QImage source(40, 30, QImage::Format_RGB32);
    source.fill(QColor(10, 20, 30));
    QVERIFY(source.save(path, "PNG"));

    ProjectManager manager;
    manager.set_current_image_path(path);
    const QImage first = manager.get_original_pil_image();
    QCOMPARE(first.size(), QSize(40, 30));
    // An opaque picture in the form its pixmap shares.
    QCOMPARE(first.format(), QImage::Format_RGB32);
    QCOMPARE(first.pixelColor(5, 5), QColor(10, 20, 30));
    // Equal cache keys mean that both images share the same pixel data, so the picture returned is
    // the cached one and not a second copy.
    QCOMPARE(manager._original_pil_image_cache().cacheKey(), first.cacheKey());

    // With the file gone, the second call can only be answered from the cache.
    QVERIFY(QFile::remove(path));
    QCOMPARE(manager.get_original_pil_image().cacheKey(), first.cacheKey());
}

void TestProjectManager::original_image_missing_or_unreadable_data()
{
    QTest::addColumn<QString>("case_name");
    // For this row the test sets no path at all, leaving the manager as constructed.
    QTest::newRow("no path") << "none";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("not an image") << "text";
    QTest::newRow("a folder") << "folder";
}

void TestProjectManager::original_image_missing_or_unreadable()
{
    QFETCH(QString, case_name);
    ProjectManager manager;
    if (case_name == QLatin1String("missing"))
        manager.set_current_image_path(m_files->filePath(QStringLiteral("absent.png")));
    if (case_name == QLatin1String("text")) {
        write_file(m_files->filePath(QStringLiteral("notes.png")), "pas une image");
        manager.set_current_image_path(m_files->filePath(QStringLiteral("notes.png")));
    }
    if (case_name == QLatin1String("folder"))
        manager.set_current_image_path(m_files->path());

    // Each failure gives a null image instead of an exception, so callers have to test isNull().
    // The cache stays empty as well.
    QVERIFY(manager.get_original_pil_image().isNull());
    QVERIFY(manager._original_pil_image_cache().isNull());
}

void TestProjectManager::original_image_cache_kept_without_conversion()
{
    ProjectManager manager;
    // Half-transparent pixels in a layout other than the RGB32 of loaded opaque files: a
    // conversion on the way out would change the cache key checked below.
    QImage pasted(8, 6, QImage::Format_ARGB32);
    pasted.fill(QColor(200, 100, 50, 128));
    manager.set_original_pil_image_cache(pasted);

    // Straight alpha as it came: no copy of the picture for another layout.
    const QImage image = manager.get_original_pil_image();
    QCOMPARE(image.cacheKey(), pasted.cacheKey());
    QCOMPARE(image.size(), QSize(8, 6));
    QCOMPARE(image.pixelColor(1, 1), QColor(200, 100, 50, 128));
}

void TestProjectManager::image_cache_cleared()
{
    ProjectManager manager;
    manager.set_original_pil_image_cache(QImage(4, 4, QImage::Format_RGBA8888));
    manager.cleanup_image_cache();
    QVERIFY(manager._original_pil_image_cache().isNull());
    // Clearing a cache that is already empty has to be harmless.
    manager.cleanup_image_cache();
    QVERIFY(manager._original_pil_image_cache().isNull());
}

void TestProjectManager::next_number_over_the_project()
{
    ProjectManager manager;
    QCOMPARE(manager.get_next_number(QStringLiteral("prelevement")), QStringLiteral("1"));
    manager.add_annotation(sample(QStringLiteral("4")));
    // The extra record is not part of the project but still counts: the highest of 4 and 5 is 5,
    // so the next number is 6.
    QCOMPARE(
        manager.get_next_number(QStringLiteral("prelevement"), { sample(QStringLiteral("5")) }), QStringLiteral("6"));
    manager.add_annotation(sample(QStringLiteral("100000")));
    // Past the limit the method throws instead of returning a number, so callers have to be ready
    // for NumberingLimitError.
    QVERIFY_THROWS_EXCEPTION(NumberingLimitError, manager.get_next_number(QStringLiteral("prelevement")));
}

void TestProjectManager::remove_annotation_cleans_zpso_links_data()
{
    QTest::addColumn<bool>("with_service");
    // The same checks run with and without a service, so both ways of removing a record have to
    // give the same result.
    QTest::newRow("through the layer service") << true;
    QTest::newRow("before a service is installed") << false;
}

void TestProjectManager::remove_annotation_cleans_zpso_links()
{
    QFETCH(bool, with_service);

    ProjectManager manager;
    LayerService service(&manager);
    if (with_service)
        manager.set_layer_service(&service);

    const auto linked = sample(QStringLiteral("1"));
    const auto other = sample(QStringLiteral("2"));
    // One box links to both records and the other only to the one removed, which shows a partly
    // and a fully emptied list.
    const auto box_a = linked_zpso({ linked->id, other->id });
    const auto box_b = linked_zpso({ linked->id });
    for (const auto &record : AnnotationList { linked, other, box_a, box_b })
        manager.add_annotation(record);

    manager.remove_annotation(linked);
    // The remaining records keep their order and identity; the boxes themselves are not removed
    // when they lose a link.
    QCOMPARE(manager.annotations(), (AnnotationList { other, box_a, box_b }));
    QCOMPARE(box_a->linked_probe_ids, (QStringList { other->id }));
    QVERIFY(box_b->linked_probe_ids.isEmpty());

    // A record that is not in the list still loses its links, and nothing else changes.
    const auto stranger = sample(QStringLiteral("9"));
    box_b->linked_probe_ids = QStringList { stranger->id };
    manager.remove_annotation(stranger);
    QCOMPARE(manager.annotations(), (AnnotationList { other, box_a, box_b }));
    QVERIFY(box_b->linked_probe_ids.isEmpty());
    QCOMPARE(box_a->linked_probe_ids, (QStringList { other->id }));

    // A group goes with its members, nested ones included: no box keeps pointing at them.
    const auto grouped = sample(QStringLiteral("3"));
    const auto nested = sample(QStringLiteral("4"));
    // Builds a group that holds one record directly and another inside an inner group, so
    // collecting the ids has to go down more than one level.
    const auto group = GroupModel::from_members({ grouped, GroupModel::from_members({ nested }) });
    manager.add_annotation(group);
    // The link to the record that stays sits between the two that go, so removal from the middle
    // of the list is covered too.
    box_b->linked_probe_ids = QStringList { grouped->id, other->id, nested->id };
    manager.remove_annotation(group);
    QCOMPARE(manager.annotations(), (AnnotationList { other, box_a, box_b }));
    QCOMPARE(box_b->linked_probe_ids, (QStringList { other->id }));
}

void TestProjectManager::persistence_flows_report_failure_data()
{
    // Holds the name of the method to call; the test turns it into the call by comparing strings.
    QTest::addColumn<QString>("flow");
    // The flows that cannot succeed here: a missing file, nothing to save (no background, no
    // plan), nothing to export. The question-asking flows have tests of their own.
    for (const char *flow : { "validate_and_open_project", "save_project", "save_project_as", "export_as_image" })
        QTest::newRow(flow) << flow;
}

void TestProjectManager::persistence_flows_report_failure()
{
    QFETCH(QString, flow);
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider installed(boxes);
    ProjectManager manager;
    // Placed so that the end of the test can show a failed flow does not clear the autosave, which
    // may be the only copy of the work.
    write_file(manager.autosave_file_path(), "{}");
    const auto record = sample(QStringLiteral("1"));
    manager.add_annotation(record);
    // The unsaved flag must survive the failure; a flow that reset it too early would let the
    // window close without asking.
    manager.set_work_is_saved(false);

    // Starts as true so that a row whose name matches no branch fails at the check instead of
    // passing unnoticed.
    bool done = true;
    if (flow == QLatin1String("new_project"))
        done = manager.new_project();
    else if (flow == QLatin1String("new_blank_project"))
        done = manager.new_blank_project();
    else if (flow == QLatin1String("open_project"))
        done = manager.open_project();
    else if (flow == QLatin1String("validate_and_open_project"))
        done = manager.validate_and_open_project(m_files->filePath(QStringLiteral("projet.qvproj")));
    else if (flow == QLatin1String("save_project"))
        done = manager.save_project();
    else if (flow == QLatin1String("save_project_as"))
        done = manager.save_project_as();
    else if (flow == QLatin1String("perform_autosave"))
        done = manager.perform_autosave();
    else if (flow == QLatin1String("check_for_autosave"))
        done = manager.check_for_autosave();
    else if (flow == QLatin1String("export_as_image"))
        done = manager.export_as_image();

    // Never a success it did not achieve, and the open project is left as it was.
    QVERIFY(!done);
    QVERIFY(!manager.work_is_saved());
    QCOMPARE(manager.annotations(), AnnotationList { record });
    QVERIFY(QFile::exists(manager.autosave_file_path()));
    // These flows fail without asking anything; a box here would also mean an answer that the
    // script does not hold.
    QVERIFY(boxes.requests().isEmpty());
    // Removed by hand because the per-user folder outlives this row, and the next manager would
    // find the file as a session to recover.
    QFile::remove(manager.autosave_file_path());
}

QUORVIN_TEST_MAIN(TestProjectManager)
#include "test_project_manager.moc"
