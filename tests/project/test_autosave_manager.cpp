/*
 * Checks that autosave ticks write a recovery file and that a later ProjectManager can restore a
 * session from it. Most tests follow one path: a manager is given content, a tick or a direct
 * autosave writes the JSON file plus a copy of the background, and the file is read back or
 * offered for recovery. The recovery file and its copy sit in a place that one manager shares with
 * the next, which is how a second manager can play the restarted program, and why they are cleared
 * between tests. Answers to message boxes are scripted, so they must be queued before the call
 * that asks. A tick writes on a worker, so a test waits for that write before it looks at the
 * disk.
 */
#include "project/autosave_manager.h"
#include "support/modal_helpers.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include "foundation/constants.h"
#include "foundation/json.h"
#include "foundation/message_box_provider.h"
#include "project/annotation_models.h"
#include "project/project_io.h"
#include "project/project_manager.h"
#include "support/archive_fixture.h"
#include "support/project_signal_log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Fixes size and pixel format so that two images of the same colour compare equal. QImage equality
// takes the format into account, which is why images loaded from disk are converted to RGBA8888
// before they are compared with this one.
QImage image_of(Qt::GlobalColor colour)
{
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Encodes through a QBuffer into memory, so the same bytes can go into an archive or a plain file
// and later be compared byte for byte with what the autosave copied.
QByteArray png_of(Qt::GlobalColor colour)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image_of(colour).save(&buffer, "PNG");
    return bytes;
}

Json read_json(const QString &path)
{
    return Json::parse(read_all(path).toStdString());
}

// Gives bare file names, not paths: the same form as the document's "background_copy" value, so
// the two can be compared directly. The pattern leaves the suffix open because a copy can end in
// .png or .jpg.
QStringList copies(const ProjectManager &pm)
{
    return QDir(pm.app_data_dir()).entryList({ QStringLiteral("session_recovery_background_*") }, QDir::Files);
}

} // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and the slots ending in _data.
// A slot named X_data fills the table for X, which then runs once per row, with init and cleanup
// around each run.
class TestAutosaveManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timer_runs_every_minute_once_started();
    void tick_data();
    void tick();
    void loads_and_saves_hold_off_the_tick();
    void tick_writes_the_records_as_they_were();
    void document_keys_and_values();
    void background_copy_follows_the_background();
    void write_failure_is_logged_and_clears_the_flag();

    void recovery_after_the_temporary_folder_was_emptied_data();
    void recovery_after_the_temporary_folder_was_emptied();
    void second_crash_after_a_recovery_offers_it_again();
    void plan_only_project_is_autosaved_and_recovered();
    void recovery_refused_deletes_the_file();
    void recovery_of_an_oversized_file_keeps_it();
    void recovery_of_a_broken_file_data();
    void recovery_of_a_broken_file();
    void recovery_with_a_missing_image_data();
    void recovery_with_a_missing_image();
    void recovery_reads_untagged_entries_of_an_earlier_version();

private:
    // Only builds a name inside the temporary folder; nothing is created, so a test can also use
    // it for files that must be absent.
    QString path(const QString &name) const { return m_files->filePath(name); }
    // A project with a wall, a text, a layer and a background in the temporary folder.
    void open_project(ProjectManager &pm);

    // Replaced by the next init rather than reset in cleanup, so the folder outlasts the test that
    // filled it.
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<ScriptedMessageBoxProvider> m_boxes;
    // Declared after m_boxes, which it is built on, so that default destruction, in reverse order,
    // also takes the scope down first.
    std::unique_ptr<ScopedMessageBoxProvider> m_scope;
};

void TestAutosaveManager::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    m_boxes = std::make_unique<ScriptedMessageBoxProvider>();
    // From here on, questions asked by the code under test go to m_boxes. The scope takes the
    // provider by reference, so the provider has to exist already.
    m_scope = std::make_unique<ScopedMessageBoxProvider>(*m_boxes);
}

void TestAutosaveManager::cleanup()
{
    // The scope goes before the provider it refers to; the other order would leave it pointing at
    // a destroyed object.
    m_scope.reset();
    m_boxes.reset();
    // Each test starts without a recovery file of an earlier one.
    ProjectManager pm;
    // The recovery file lies outside m_files, so a fresh temporary folder would not get rid of it.
    // A new manager can clear it because it resolves the same location as the one that wrote it.
    pm.clear_autosave_file();
}

void TestAutosaveManager::open_project(ProjectManager &pm)
{
    const QString archive = path(QStringLiteral("open.qvproj"));
    // Later tests lean on these values: the blue background is what recovery must bring back,
    // "Séjour" shows how non-ASCII text is written, and the counts of two layers, one plan object
    // and one annotation are checked after a restore. The image entry's name must match
    // image_filename.
    QVERIFY(write_archive(archive,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [{"id": "default", "name": "Calque 1", "visible": true}, {"id": "l2", "name": "Étage", "visible": false}], "plan_objects": [)"
                  + WALL_JSON
                  + R"(], "annotations": [{"type": "text", "id": "t0", "position": [1, 1], "text": "Séjour"}]})" },
            { QStringLiteral("background_image.png"), png_of(Qt::blue) } }));
    QVERIFY(pm.validate_and_open_project(archive));
    QCOMPARE(pm.annotations().size(), std::size_t(1));
}

void TestAutosaveManager::timer_runs_every_minute_once_started()
{
    ProjectManager pm;
    // Declared before the autosave manager and therefore destroyed after it, so the timer's parent
    // outlives the manager that uses the timer.
    QObject window;
    AutosaveManager autosave(&pm, &window);
    QVERIFY(autosave.timer);
    QCOMPARE(autosave.timer->parent(), &window);
    // Construction alone must not start the timer; that takes an explicit start().
    QVERIFY(!autosave.timer->isActive());
    QVERIFY(!autosave.is_dirty);
    autosave.start();
    QVERIFY(autosave.timer->isActive());
    // In milliseconds: 60000 / 1000 = 60 seconds. Together with the repeating mode checked next,
    // this gives one tick per minute.
    QCOMPARE(autosave.timer->interval(), 60000);
    QVERIFY(!autosave.timer->isSingleShot());
}

void TestAutosaveManager::tick_data()
{
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("writes");
    // Two flag states times three backgrounds give six rows. The expected result is simply the
    // flag, so "dirty, none" must write just as "dirty, file" does: the kind of background has no
    // say in whether a tick writes.
    for (const bool dirty : { false, true }) {
        for (const QString &background : { QStringLiteral("none"), QStringLiteral("file"), QStringLiteral("memory") }) {
            const QByteArray name = QByteArray(dirty ? "dirty, " : "clean, ") + background.toLatin1();
            QTest::newRow(name) << dirty << background << dirty;
        }
    }
    // A plan drawn from scratch is work to protect too.
    QTest::newRow("dirty, plan only") << true << "plan" << true;
}

void TestAutosaveManager::tick()
{
    QFETCH(bool, dirty);
    QFETCH(QString, background);
    QFETCH(bool, writes);
    ProjectManager pm;
    if (background == QLatin1String("file")) {
        write_file(path(QStringLiteral("photo.png")), png_of(Qt::red));
        pm.set_current_image_path(path(QStringLiteral("photo.png")));
    } else if (background == QLatin1String("memory")) {
        // An image set this way has no file behind it, so the autosave has to produce the copy
        // from the pixels.
        pm.set_original_pil_image_cache(image_of(Qt::green));
    } else if (background == QLatin1String("plan")) {
        write_archive(path(QStringLiteral("plan.qvproj")),
            { { QStringLiteral("project.json"), R"({"version": "2.3.3", "plan_objects": [)" + WALL_JSON + "]}" } });
        QVERIFY(pm.validate_and_open_project(path(QStringLiteral("plan.qvproj"))));
        pm.set_work_is_saved(false);
    }
    AutosaveManager autosave(&pm);
    // Set directly so that one line serves both the clean and the dirty rows.
    autosave.is_dirty = dirty;
    // Called by hand instead of waiting a minute for the timer.
    autosave._trigger_autosave();
    // The tick hands the write to a worker. Without this wait, the checks below could look before
    // the file is there.
    autosave.project_manager->wait_for_autosave_write();
    QCOMPARE(QFileInfo::exists(pm.autosave_file_path()), writes);
    // Only a tick that writes clears the flag.
    QCOMPARE(autosave.is_dirty, dirty && !writes);
    const bool has_background = background == QLatin1String("file") || background == QLatin1String("memory");
    // A copy is expected only if the tick wrote and there was an image: "dirty, memory" gives 1,
    // "dirty, none" and "clean, file" give 0.
    QCOMPARE(copies(pm).size(), qsizetype(writes && has_background ? 1 : 0));
    if (background == QLatin1String("plan"))
        QCOMPARE(read_json(pm.autosave_file_path())["plan_objects"].size(), std::size_t(1));
}

void TestAutosaveManager::loads_and_saves_hold_off_the_tick()
{
    ProjectManager pm;
    open_project(pm);
    AutosaveManager autosave(&pm);

    // A tick while the project is being read or written writes nothing and keeps the flag.
    {
        // Marks the manager as busy until the closing brace, in the same way as a load or a save.
        ProjectManager::PersistenceScope busy(pm);
        autosave.mark_dirty();
        autosave._trigger_autosave();
        autosave.project_manager->wait_for_autosave_write();
        QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
        QVERIFY(autosave.is_dirty);
    }
    // The scope has ended and the flag is still up from before, so this tick writes without
    // another mark_dirty(). Work held off is delayed, not lost.
    autosave._trigger_autosave();
    autosave.project_manager->wait_for_autosave_write();
    QVERIFY(QFileInfo::exists(pm.autosave_file_path()));

    // The load and the save are such times, up to their last signal.
    QList<bool> busy_during;
    // Records the busy state at the moment of each signal. Asking after the call has returned
    // would only show that the scope had ended.
    connect(pm.project_signals, &ProjectSignals::project_state_changed, this,
        [&] { busy_during << pm.is_loading_or_saving(); });
    QVERIFY(pm.validate_and_open_project(path(QStringLiteral("open.qvproj"))));
    // Queued before the save, so that its file dialog finds an answer waiting.
    m_boxes->answer_file(path(QStringLiteral("out.qvproj")));
    QVERIFY(pm.save_project());
    // One entry from the load and one from the save, both true: each announces its state once,
    // while the manager still counts as busy.
    QCOMPARE(busy_during, (QList<bool> { true, true }));
    QVERIFY(!pm.is_loading_or_saving());
}

// The tick copies the records and writes them on a worker: edits made while it writes reach
// the next tick, not this one, and a close meanwhile leaves no file behind.
void TestAutosaveManager::tick_writes_the_records_as_they_were()
{
    ProjectManager pm;
    open_project(pm);
    const QString id = pm.annotations().front()->record_id();
    // Reads index 0 of the file, which matches annotations().front() because the records are
    // written in their order.
    const auto text_of = [&pm] { return read_json(pm.autosave_file_path())["annotations"][0]["text"]; };
    AutosaveManager autosave(&pm);
    // Two passes, so that the second starts from the edits made during the first. Pass one ends
    // with 2 annotations in memory and 1 in the file, pass two with 3 and 2.
    for (const char *text : { "avant", "après" }) {
        pm.document().update_fields(id, Json { { "text", text } });
        // Needed on each pass, since the previous tick lowered the flag.
        autosave.mark_dirty();
        autosave._trigger_autosave();
        // No wait comes before these edits, so the worker may still be writing. The file must show
        // the earlier text however fast the worker is, which holds only if the records were copied
        // before the tick returned.
        pm.document().update_fields(id, Json { { "text", "pendant" } });
        pm.document().insert_annotation(make_annotation_record("text", Json { { "id", new_record_id().toStdString() }, { "position", { 5, 5 } } }));
        pm.wait_for_autosave_write();
        QCOMPARE(text_of(), text);
        // One fewer than in memory: the annotation inserted after the tick is not in this file.
        QCOMPARE(read_json(pm.autosave_file_path())["annotations"].size(), pm.annotations().size() - 1);
    }

    // The close deletes the file after the write on its way, never before.
    autosave.mark_dirty();
    autosave._trigger_autosave();
    // Deliberately called without a wait after the tick, so clearing has to deal with the pending
    // write itself.
    pm.clear_autosave_file();
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
    QCOMPARE(copies(pm), QStringList());
    // Lets events queued by the finished worker be delivered, then looks again: a late handler
    // must not bring the file or the copy back.
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
    QCOMPARE(copies(pm), QStringList());
}

void TestAutosaveManager::document_keys_and_values()
{
    ProjectManager pm;
    open_project(pm);
    // Unlike a tick, this direct call is followed by reads without any wait: the file is complete
    // when it returns.
    QVERIFY(pm.perform_autosave());
    const QByteArray text = read_all(pm.autosave_file_path());
    // Two-space indentation and escaped non-ASCII text, as in project files.
    QVERIFY(text.startsWith("{\n  \"version\": \"5.0_autosave\""));
    QVERIFY(text.contains("S\\u00e9jour"));
    const Json document = read_json(pm.autosave_file_path());
    QStringList keys;
    for (auto it = document.begin(); it != document.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Compares the order as well as the names. The iteration therefore has to follow the order in
    // the file; with sorted keys "annotations" would come first.
    QCOMPARE(keys,
        (QStringList { "version", "image_path", "image_adjustments", "layers", "plan_objects", "annotations",
            "background_copy" }));
    QCOMPARE(QString::fromStdString(document["image_path"].get<std::string>()), pm.current_image_path());
    QCOMPARE(document["layers"].size(), std::size_t(2));
    QCOMPARE(document["plan_objects"].size(), std::size_t(1));
    QCOMPARE(document["annotations"][0]["type"], "text");
    // The document names its copy by bare file name, and that copy is the only one in the folder.
    QCOMPARE(copies(pm), QStringList { QString::fromStdString(document["background_copy"].get<std::string>()) });

    // An image held only in memory has no path.
    ProjectManager::PersistenceScope hold(pm); // keeps nothing else from running meanwhile
    pm.set_current_image_path(QString());
    pm.set_original_pil_image_cache(image_of(Qt::green));
    // Writes although the scope is held: being busy holds off a tick, not this direct call.
    QVERIFY(pm.perform_autosave());
    // A missing path is written as null, whereas a missing copy is written as an empty string.
    QVERIFY(read_json(pm.autosave_file_path())["image_path"].is_null());
}

void TestAutosaveManager::background_copy_follows_the_background()
{
    ProjectManager pm;
    // PNG bytes under a .jpg name: if the autosave decoded and saved the image again, the bytes
    // would change. The checks below thus show that a file background is copied as it is, suffix
    // included.
    write_file(path(QStringLiteral("a.jpg")), png_of(Qt::red));
    pm.set_current_image_path(path(QStringLiteral("a.jpg")));
    QVERIFY(pm.perform_autosave());
    const QStringList first = copies(pm);
    QCOMPARE(first.size(), qsizetype(1));
    QVERIFY(first.first().endsWith(QStringLiteral(".jpg")));
    QCOMPARE(read_all(QDir(pm.app_data_dir()).filePath(first.first())), png_of(Qt::red));

    // The same background is not copied again.
    QVERIFY(pm.perform_autosave());
    QCOMPARE(copies(pm), first);

    // A new background replaces the copy.
    pm.set_current_image_path(QString());
    // With the path emptied, the image in memory is the background, so this copy has to be encoded
    // rather than taken from a file.
    pm.set_original_pil_image_cache(image_of(Qt::green));
    QVERIFY(pm.perform_autosave());
    const QStringList second = copies(pm);
    QCOMPARE(second.size(), qsizetype(1));
    // The name changes along with the content. With a count of one, this also shows that the
    // earlier copy was removed.
    QVERIFY(second != first);
    // Compared by pixels, not bytes, because only the image matters once it has been encoded from
    // memory.
    QCOMPARE(QImage(QDir(pm.app_data_dir()).filePath(second.first())).convertToFormat(QImage::Format_RGBA8888),
        image_of(Qt::green));

    // Once the background is gone, no copy is named or kept for it.
    pm.cleanup_image_cache();
    QVERIFY(pm.perform_autosave());
    QCOMPARE(read_json(pm.autosave_file_path())["background_copy"], "");
    QVERIFY(copies(pm).isEmpty());
    // Brings a copy back so that the clearing below has something to remove.
    pm.set_original_pil_image_cache(image_of(Qt::green));
    QVERIFY(pm.perform_autosave());
    QCOMPARE(copies(pm).size(), qsizetype(1));

    // Clearing the autosave takes the copy along.
    pm.clear_autosave_file();
    QVERIFY(copies(pm).isEmpty());
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
}

void TestAutosaveManager::write_failure_is_logged_and_clears_the_flag()
{
    ProjectManager pm;
    open_project(pm);
    AutosaveManager autosave(&pm);
    QVERIFY(pm.perform_autosave());
    const QByteArray previous = read_all(pm.autosave_file_path());
    const QStringList previous_copies = copies(pm);

    // The file's place is taken by a folder: the write cannot happen.
    pm.set_current_image_path(QString());
    // A new background makes this write need a new copy, so the failure also has to undo that copy
    // and not just leave the document unwritten.
    pm.set_original_pil_image_cache(image_of(Qt::green));
    QVERIFY(QFile::remove(pm.autosave_file_path()));
    // A folder under the very name of the file makes it impossible to put a file there, without
    // relying on permissions.
    QVERIFY(QDir().mkpath(pm.autosave_file_path()));
    autosave.mark_dirty();
    autosave._trigger_autosave();
    autosave.project_manager->wait_for_autosave_write();
    // The flag goes down even though nothing reached the disk, so the next write waits for the
    // next mark_dirty().
    QVERIFY(!autosave.is_dirty);
    // The previous copy stays for the document that names it; the new one is gone.
    QCOMPARE(copies(pm), previous_copies);
    // rmdir removes only an empty folder, so this also shows that the failed write left nothing
    // inside, and it frees the name again.
    QVERIFY(QDir().rmdir(pm.autosave_file_path()));
    Q_UNUSED(previous);
}

void TestAutosaveManager::recovery_after_the_temporary_folder_was_emptied_data()
{
    QTest::addColumn<bool>("from_memory");
    QTest::newRow("background from a file") << false;
    QTest::newRow("background held in memory") << true;
}

void TestAutosaveManager::recovery_after_the_temporary_folder_was_emptied()
{
    QFETCH(bool, from_memory);
    {
        // The crash is played by letting this manager go out of scope without clearing the
        // autosave: its destruction must leave the recovery file and the copy in place.
        ProjectManager crashed;
        open_project(crashed);
        if (from_memory) {
            // Swaps the blue background from the archive for a green one without a path, so the
            // colour found later tells which source was restored.
            crashed.set_current_image_path(QString());
            crashed.set_original_pil_image_cache(image_of(Qt::green));
        }
        QVERIFY(crashed.perform_autosave());
        // The crashed session's temporary files do not survive the next start.
    }
    ProjectManager pm;
    QVERIFY(QDir(pm.temp_project_dir()).isEmpty());
    m_boxes->answer(QStringLiteral("Oui"));
    // Connected before the check, so it catches every signal of the recovery from the first on.
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(pm.check_for_autosave());

    // A single box means that the missing-image question was not asked: the copy stood in for the
    // background whose folder was emptied.
    QCOMPARE(titles(*m_boxes), QStringList { QStringLiteral("Récupération de session") });
    const MessageBoxRequest &question = m_boxes->requests().first();
    QCOMPARE(
        question.text, QStringLiteral("Une session non enregistrée a été trouvée. Voulez-vous la récupérer\u00a0?"));
    QCOMPARE(question.buttons.at(question.default_button).text, QStringLiteral("Oui"));

    // The restored session belongs to no project file, even though the crashed one had opened an
    // archive.
    QVERIFY(pm.current_project_path().isEmpty());
    QCOMPARE(pm.annotations().size(), std::size_t(1));
    QCOMPARE(pm.plan_objects().size(), std::size_t(1));
    QCOMPARE(pm.layers().size(), std::size_t(2));
    // The background is back, from a file of the new session's own folder.
    QVERIFY(pm.current_image_path().startsWith(pm.temp_project_dir()));
    QCOMPARE(QImage(pm.current_image_path()).convertToFormat(QImage::Format_RGBA8888),
        image_of(from_memory ? Qt::green : Qt::blue));
    QVERIFY(log.lines.contains("background_image_needs_display(" + pm.current_image_path() + ")"));
    // The reader's signals, then the toast, then the unsaved state.
    QCOMPARE(log.lines.mid(log.lines.size() - 2),
        (QStringList { "toast_info(Session précédente récupérée.)", "project_state_changed(false)" }));
    QVERIFY(QFileInfo(pm.current_image_path()).isFile());
    // Until the restored session is written again, its recovery file and copy stay.
    QVERIFY(QFileInfo::exists(pm.autosave_file_path()));
    QCOMPARE(copies(pm).size(), qsizetype(1));
}

void TestAutosaveManager::second_crash_after_a_recovery_offers_it_again()
{
    // Kept outside the block because the bytes are compared after the manager that wrote them is
    // gone.
    QByteArray written;
    {
        ProjectManager crashed;
        open_project(crashed);
        QVERIFY(crashed.perform_autosave());
        written = read_all(crashed.autosave_file_path());
        // Left by a crash between the writing of a new copy and the removal of the old one.
        write_file(QDir(crashed.app_data_dir()).filePath(QStringLiteral("session_recovery_background_0badc0de.png")),
            png_of(Qt::black));
    }
    // The copy named by the document is the one to keep. The stray file planted above matches the
    // same pattern but is named by nothing.
    const QString named
        = QString::fromStdString(Json::parse(written.toStdString())["background_copy"].get<std::string>());
    QStringList restored_annotations;
    // The boxes are shared by both starts, so the requests add up: 1 after the first start, 2
    // after the second.
    for (int start = 1; start <= 2; ++start) {
        // Each start empties the temporary folder, where the restored background was put.
        ProjectManager pm;
        m_boxes->answer(QStringLiteral("Oui"));
        QVERIFY2(pm.check_for_autosave(), qPrintable(QStringLiteral("start %1").arg(start)));
        QCOMPARE(m_boxes->requests().size(), qsizetype(start));
        QCOMPARE(m_boxes->requests().last().title, QStringLiteral("Récupération de session"));
        QCOMPARE(pm.annotations().size(), std::size_t(1));
        QCOMPARE(pm.plan_objects().size(), std::size_t(1));
        QCOMPARE(pm.layers().size(), std::size_t(2));
        QCOMPARE(QImage(pm.current_image_path()).convertToFormat(QImage::Format_RGBA8888), image_of(Qt::blue));
        QVERIFY(pm.current_project_path().isEmpty());
        // The crash comes before any tick: the same file, with the copy it names and no other.
        QCOMPARE(read_all(pm.autosave_file_path()), written);
        QCOMPARE(copies(pm), QStringList { named });
    }

    // Once the restored session is written again, it names the same copy, not a new one.
    ProjectManager pm;
    m_boxes->answer(QStringLiteral("Oui"));
    QVERIFY(pm.check_for_autosave());
    // The background now comes from another path, in the new session's temporary folder, yet the
    // copy already there is used again.
    QVERIFY(pm.perform_autosave());
    const Json again = read_json(pm.autosave_file_path());
    QCOMPARE(QString::fromStdString(again["background_copy"].get<std::string>()), named);
    QCOMPARE(copies(pm), QStringList { named });
    // The entries survive the whole round trip of writing, reading and writing again without a
    // change.
    QCOMPARE(again["annotations"], Json::parse(written.toStdString())["annotations"]);
    QCOMPARE(again["plan_objects"], Json::parse(written.toStdString())["plan_objects"]);
}

void TestAutosaveManager::plan_only_project_is_autosaved_and_recovered()
{
    {
        ProjectManager crashed;
        // This project.json names no image_filename and the archive holds no image, so the plan is
        // the only content.
        write_archive(path(QStringLiteral("plan.qvproj")),
            { { QStringLiteral("project.json"), R"({"version": "2.3.3", "plan_objects": [)" + WALL_JSON + "]}" } });
        QVERIFY(crashed.validate_and_open_project(path(QStringLiteral("plan.qvproj"))));
        crashed.set_work_is_saved(false);
        AutosaveManager autosave(&crashed);
        autosave.mark_dirty();
        autosave._trigger_autosave();
        autosave.project_manager->wait_for_autosave_write();
        QVERIFY(QFileInfo::exists(crashed.autosave_file_path()));
        QVERIFY(copies(crashed).isEmpty());
    }
    ProjectManager pm;
    m_boxes->answer(QStringLiteral("Oui"));
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(pm.check_for_autosave());
    // No background, and none asked for.
    QCOMPARE(titles(*m_boxes), QStringList { QStringLiteral("Récupération de session") });
    QVERIFY(pm.current_image_path().isEmpty());
    // The path and the image in memory are both checked, since either one could hold a background.
    QVERIFY(pm._original_pil_image_cache().isNull());
    QCOMPARE(pm.plan_objects().size(), std::size_t(1));
    QVERIFY(pm.current_project_path().isEmpty());
    QCOMPARE(log.lines.last(), QStringLiteral("project_state_changed(false)"));
    // A plan without a background is enough to allow saving.
    QVERIFY(pm.can_save_project());
}

void TestAutosaveManager::recovery_refused_deletes_the_file()
{
    {
        ProjectManager crashed;
        open_project(crashed);
        QVERIFY(crashed.perform_autosave());
    }
    ProjectManager pm;
    m_boxes->answer(QStringLiteral("Non"));
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(!pm.check_for_autosave());
    // Refusing must not look like a load: no signal at all is sent.
    QVERIFY(log.lines.isEmpty());
    QVERIFY(pm.annotations().empty());
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
    QVERIFY(copies(pm).isEmpty());
    // Nothing left to offer at the next start.
    QVERIFY(!pm.check_for_autosave());
    QCOMPARE(m_boxes->requests().size(), qsizetype(1));
}

void TestAutosaveManager::recovery_of_an_oversized_file_keeps_it()
{
    ProjectManager pm;
    {
        // The inner block closes the file before the manager looks at it.
        QFile file(pm.autosave_file_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sets the length without writing any content. One byte over the limit is enough to be
        // refused, and it vanishes in rounding, which is why the message shows 100.0 MB for both
        // the size and the maximum.
        QVERIFY(file.resize(MAX_PROJECT_JSON_SIZE + 1));
    }
    m_boxes->answer(QStringLiteral("Oui"));
    QVERIFY(!pm.check_for_autosave());
    QCOMPARE(titles(*m_boxes), (QStringList { "Récupération de session", "Fichier trop volumineux" }));
    // The limit and the file's size, in the box itself.
    const QString text = m_boxes->requests().last().text;
    QVERIFY2(text.contains(QStringLiteral("Fichier trop volumineux (100.0 MB, maximum 100.0 MB)")), qPrintable(text));
    // Unlike a broken file, which is deleted, an oversized one stays on disk after the refusal.
    QVERIFY(QFileInfo::exists(pm.autosave_file_path()));
    QVERIFY(QFile::remove(pm.autosave_file_path()));
}

void TestAutosaveManager::recovery_of_a_broken_file_data()
{
    QTest::addColumn<QByteArray>("content");
    // The three rows fail for different reasons: text that ends too early, valid JSON whose top
    // level is an array, and the bytes 0xFF and 0xFE, which can't occur in UTF-8.
    QTest::newRow("broken JSON") << QByteArray("{\"version\": ");
    QTest::newRow("not an object") << QByteArray("[1, 2]");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"version\": \"\xff\xfe\"}");
}

void TestAutosaveManager::recovery_of_a_broken_file()
{
    QFETCH(QByteArray, content);
    ProjectManager pm;
    write_file(pm.autosave_file_path(), content);
    m_boxes->answer(QStringLiteral("Oui"));
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(!pm.check_for_autosave());
    const QStringList errors = log.errors();
    // Exactly one error, so a failure is not reported a second time on its way up.
    QCOMPARE(errors.size(), qsizetype(1));
    QVERIFY2(errors.first().startsWith(QStringLiteral("error(Erreur de Récupération | la récupération de la session")),
        qPrintable(errors.first()));
    // The unreadable file is dropped, so the next start does not offer it again.
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
    // A failed recovery must not leave the empty session marked as unsaved.
    QVERIFY(pm.work_is_saved());
}

void TestAutosaveManager::recovery_with_a_missing_image_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("located");
    QTest::addColumn<bool>("has_image");
    QTest::addColumn<QStringList>("boxes");
    // "answer" replies to the second box, the one about the image. An empty "located" queues no
    // file, which plays a cancelled dialog, and "boxes" lists titles expected after the two usual
    // ones.
    QTest::newRow("located") << "Oui"
                             << "found.png" << true << QStringList();
    QTest::newRow("without image") << "Non"
                                   << "" << false << QStringList();
    QTest::newRow("dialog cancelled") << "Oui"
                                      << "" << false << QStringList();
    QTest::newRow("located file absent") << "Oui"
                                         << "absent.png" << false
                                         << QStringList { QStringLiteral("Chemin de fichier invalide") };
}

void TestAutosaveManager::recovery_with_a_missing_image()
{
    QFETCH(QString, answer);
    QFETCH(QString, located);
    QFETCH(bool, has_image);
    QFETCH(QStringList, boxes);
    // Created for each row, whereas absent.png never is; that difference is what sets the first
    // row apart from the last.
    write_file(path(QStringLiteral("found.png")), png_of(Qt::red));
    ProjectManager pm;
    // Written by a session whose background was elsewhere, without a copy of its own.
    const QString gone = path(QStringLiteral("ailleurs/photo.jpg"));
    // The document has no "background_copy" key and its image_path leads nowhere, so the recovery
    // has nothing to restore the image from and must ask.
    write_file(pm.autosave_file_path(),
        R"({"version": "5.0_autosave", "image_path": ")" + gone.toUtf8() + R"(", "plan_objects": [)" + WALL_JSON
            + R"(], "annotations": []})");
    // Answers are used in the order they are queued: this one accepts the recovery, the next one
    // replies to the image question.
    m_boxes->answer(QStringLiteral("Oui"));
    m_boxes->answer(answer);
    if (!located.isEmpty())
        m_boxes->answer_file(path(located));
    // True in all four rows: a background that can't be found costs the image, not the rest of the
    // session.
    QVERIFY(pm.check_for_autosave());

    QCOMPARE(titles(*m_boxes), QStringList({ "Récupération de session", "Image manquante" }) + boxes);
    const MessageBoxRequest &question = m_boxes->requests().at(1);
    QCOMPARE(question.text,
        QStringLiteral("L'image de fond « photo.jpg » est introuvable.\nVoulez-vous la localiser manuellement ou "
                       "continuer sans image\u00a0?"));
    QCOMPARE(question.buttons.at(question.default_button).text, QStringLiteral("Oui"));
    // With "Non" no file dialog opens, so there is no request to read and first() would have
    // nothing to return.
    if (answer == QLatin1String("Oui")) {
        const OpenFileRequest &request = m_boxes->open_file_requests().first();
        QCOMPARE(request.title, QStringLiteral("Localiser l'image de fond"));
        // The dialog starts where the image used to be, even though that folder was never created
        // here.
        QCOMPARE(request.directory, path(QStringLiteral("ailleurs")));
        QCOMPARE(request.filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    }
    // The located file is used in place, by its own path. In the other rows the path ends up empty
    // rather than keeping the one that leads nowhere.
    QCOMPARE(pm.current_image_path(), has_image ? path(located) : QString());
    QCOMPARE(pm.plan_objects().size(), std::size_t(1));
    QVERIFY(QFileInfo::exists(pm.autosave_file_path()));
}

void TestAutosaveManager::recovery_reads_untagged_entries_of_an_earlier_version()
{
    ProjectManager pm;
    // The first entry has no "type" and the second is tagged "plomb", so one file covers both ways
    // of recognising an annotation.
    write_file(pm.autosave_file_path(),
        R"({"version": "4.0_autosave", "image_path": "embedded:0", "annotations": [{"id": "p1", "position": [3, 4], "font_family": "Arial", "color_hex": "#096A09"}, {"type": "plomb", "id": "p2", "position": [5, 5], "text": "B", "color_hex": "#FF0000"}]})");
    m_boxes->answer(QStringLiteral("Oui"));
    QVERIFY(pm.check_for_autosave());
    // "embedded:" names no file: no image question.
    QCOMPARE(titles(*m_boxes), QStringList { QStringLiteral("Récupération de session") });
    QVERIFY(pm.current_image_path().isEmpty());
    // Both lead letters, the untagged one known by its keys, the red one by its tag.
    QCOMPARE(pm.annotations().size(), std::size_t(2));
    // The order of the file is kept, so front() is "p1", the untagged entry.
    QCOMPARE(QString::fromLatin1(pm.annotations().front()->tag()), QStringLiteral("plomb"));
    QCOMPARE(QString::fromLatin1(pm.annotations().back()->tag()), QStringLiteral("plomb"));
}

// The Q_OBJECT class is defined in this .cpp, so the code moc generates for it has to be included
// after the class, as done below.
QUORVIN_TEST_MAIN(TestAutosaveManager)
#include "test_autosave_manager.moc"
