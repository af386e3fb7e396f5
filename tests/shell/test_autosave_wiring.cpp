/*
 * Checks how autosave is tied to the window: what marks it dirty, what marks it clean, and how its
 * recovery file is offered at the next start. The tests call _trigger_autosave() instead of
 * waiting for the timer, then wait_for_autosave_write() before they look at the disk. A crash is
 * staged by destroying a project manager or a window without closing it, which leaves the recovery
 * file for the next window to find. Dialogs are answered from a script, except in the splash test,
 * which needs real widgets to read their colours.
 */
#include "foundation/theme.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/autosave_manager.h"
#include "project/plan_models.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/startup.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/modal_helpers.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

namespace {

// Returns the path it was given, so that the call can stand directly as the argument of
// set_current_image_path().
QString write_png(const QString &path)
{
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    image.save(path, "PNG");
    return path;
}

// Builds and scripts the provider in one expression, which the member initialiser below needs.
ScriptedMessageBoxProvider answering(const QString &button)
{
    ScriptedMessageBoxProvider boxes;
    boxes.answer(button);
    return boxes;
}

// The start after a crash: the window is built and its recovery question answered "Oui".
struct StartAfterCrash
{
    // The order of the members matters: the answer is scripted, then the provider is installed,
    // and only then is the window built, because its constructor already asks the question.
    // Destruction runs the other way, so the window goes while its provider is still in place.
    ScriptedMessageBoxProvider boxes = answering(QStringLiteral("Oui"));
    ScopedMessageBoxProvider scope { boxes };
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    // Refers into the window's context, so it must not be used once the window is gone.
    ProjectManager &pm = *window->context->project_manager;
};

} // namespace

class TestAutosaveWiring : public QObject
{
    Q_OBJECT

private slots:
    void timer_started_by_the_window();
    void every_unsaved_change_marks_the_autosave_dirty();
    void saves_loads_and_new_projects_mark_it_clean();
    void start_up_offers_the_recovery_before_the_timer();
    void plan_drawn_from_scratch_is_autosaved_and_recovered();
    void recovery_question_over_the_splash_follows_the_theme();
    void close_saves_when_asked();
};

void TestAutosaveWiring::timer_started_by_the_window()
{
    MainWindowFixture f;
    AutosaveManager *autosave = f.context.autosave_manager;
    QVERIFY(autosave);
    QCOMPARE(autosave->project_manager.data(), &f.pm);
    QVERIFY(autosave->timer);
    // Being the window's child, the timer ends with it and cannot tick for a window that no longer
    // exists.
    QCOMPARE(autosave->timer->parent(), f.window.get());
    QVERIFY(autosave->timer->isActive());
    // In milliseconds: one tick a minute.
    QCOMPARE(autosave->timer->interval(), 60000);
    QVERIFY(!autosave->is_dirty);
}

// The autosave's is_dirty is separate from the project's saved flag. mark_clean() resets only the
// former, which lets each step show that it sets the flag again by itself.
void TestAutosaveWiring::every_unsaved_change_marks_the_autosave_dirty()
{
    MainWindowFixture f;
    AutosaveManager *autosave = f.context.autosave_manager;

    // A change outside the history (a layer edit, an adjustment, a new background).
    f.context.mark_as_unsaved();
    QVERIFY(autosave->is_dirty);
    autosave->mark_clean();
    // Also when the project was unsaved already.
    f.context.mark_as_unsaved();
    // The context's project_dirty_state_changed is emitted only when saved work becomes unsaved,
    // so it would miss this second call. The autosave flag must be set regardless.
    QVERIFY(autosave->is_dirty);
    autosave->mark_clean();

    int value = 0;
    f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(value));
    QVERIFY(autosave->is_dirty);
    autosave->mark_clean();
    // Undoing is a change as well: the recovery file would otherwise keep the state from before
    // the undo.
    f.window->unified_undo();
    QCOMPARE(value, 0);
    QVERIFY(autosave->is_dirty);

    // The state change that the recovery announces counts too.
    autosave->mark_clean();
    // Puts the project back to saved so that the signal below causes a real change of state.
    f.pm.set_work_is_saved(true);
    emit f.signals_.project_state_changed(false);
    QVERIFY(!f.pm.work_is_saved());
    QVERIFY(autosave->is_dirty);
}

void TestAutosaveWiring::saves_loads_and_new_projects_mark_it_clean()
{
    QTemporaryDir files;
    MainWindowFixture f;
    AutosaveManager *autosave = f.context.autosave_manager;
    f.pm.set_current_image_path(write_png(files.filePath(QStringLiteral("photo.png"))));
    f.context.mark_as_unsaved();
    // Scripted answers are queued before the call that asks for them. This one is the path that
    // save_project() requests.
    f.boxes.answer_file(files.filePath(QStringLiteral("out.qvproj")));
    QVERIFY(f.pm.save_project());
    QVERIFY(!autosave->is_dirty);
    QVERIFY(f.pm.work_is_saved());
    // After the save, the next tick writes nothing.
    autosave->_trigger_autosave();
    // Without the wait, the absence of the file could merely mean that a background write had not
    // finished.
    autosave->project_manager->wait_for_autosave_write();
    QVERIFY(!QFileInfo::exists(f.pm.autosave_file_path()));

    f.context.mark_as_unsaved();
    QVERIFY(autosave->is_dirty);
    // Opening another project over unsaved work asks first. This answer drops the changes, and the
    // opened project then starts clean. The blank project below goes the same way.
    f.boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
    QVERIFY(f.window->open_project_path(files.filePath(QStringLiteral("out.qvproj"))));
    QVERIFY(!autosave->is_dirty);

    f.context.mark_as_unsaved();
    f.boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
    QVERIFY(f.pm.new_blank_project());
    QVERIFY(!autosave->is_dirty);
    QVERIFY(f.pm.work_is_saved());
}

void TestAutosaveWiring::start_up_offers_the_recovery_before_the_timer()
{
    QTemporaryDir files;
    {
        // A project manager without a window writes the recovery file and goes out of scope, as
        // after a crash. The block ends before the new window is built.
        ProjectManager crashed;
        crashed.set_current_image_path(write_png(files.filePath(QStringLiteral("photo.png"))));
        QVERIFY(crashed.perform_autosave());
    }
    StartAfterCrash start;
    ScriptedMessageBoxProvider &boxes = start.boxes;
    MainWindow *window = start.window.get();
    ProjectManager &pm = start.pm;
    // The question has already been asked by this point, since nothing but the window's
    // construction has run.
    QCOMPARE(boxes.requests().size(), qsizetype(1));
    QCOMPARE(boxes.requests().first().title, QStringLiteral("Récupération de session"));
    QCOMPARE(pm.current_image_path(), files.filePath(QStringLiteral("photo.png")));
    // The recovered work has no project path, hence the title of a new project, with the star for
    // unsaved work.
    QVERIFY(pm.current_project_path().isEmpty());
    QVERIFY(!pm.work_is_saved());
    QVERIFY(window->windowTitle().endsWith(QStringLiteral("Nouveau Projet*")));
    // The restored work is in no project file: its recovery file stays for a crash until the
    // next tick writes it again.
    QVERIFY(QFileInfo::exists(pm.autosave_file_path()));
    AutosaveManager *autosave = window->context->autosave_manager;
    // It must start dirty: a clean flag would make the next tick skip the write, as the test above
    // shows.
    QVERIFY(autosave->is_dirty);
    QVERIFY(autosave->timer->isActive());
    autosave->_trigger_autosave();
    autosave->project_manager->wait_for_autosave_write();
    QVERIFY(QFileInfo::exists(pm.autosave_file_path()));

    // Closing without saving deletes the file and its copy.
    boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
    QVERIFY(window->close());
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
    // The background copy lies beside the recovery file under its own name, so it is looked for
    // separately.
    QVERIFY(
        QDir(pm.app_data_dir()).entryList({ QStringLiteral("session_recovery_background_*") }, QDir::Files).isEmpty());
}

void TestAutosaveWiring::plan_drawn_from_scratch_is_autosaved_and_recovered()
{
    QString wall_id;
    {
        // A plan drawn on a new blank project, never saved; the program then crashes (the
        // window goes without its close).
        MainWindowFixture f;
        auto wall = std::make_shared<WallModel>();
        // The id is kept outside the block because it is the only link between the wall drawn here
        // and the one recovered later.
        wall->id = wall_id = new_record_id();
        wall->p1 = QPointF(0, 0);
        wall->p2 = QPointF(120, 0);
        // Running the command through the history service is enough to mark the work unsaved. The
        // test does not call mark_as_unsaved() itself.
        f.context.unified_history_service_plan->execute(
            std::make_unique<AddPlanItemCommand>(f.window->plan_drawer_tab_widget, wall));
        QVERIFY(!f.pm.work_is_saved());
        f.context.autosave_manager->_trigger_autosave();
        // The write must be finished before the block destroys the window, or the file might not
        // be there for the next start.
        f.context.autosave_manager->project_manager->wait_for_autosave_write();
        QVERIFY(QFileInfo::exists(f.pm.autosave_file_path()));
    }
    StartAfterCrash start;
    ProjectManager &pm = start.pm;
    QCOMPARE(start.boxes.requests().size(), qsizetype(1));
    QCOMPARE(pm.plan_objects().size(), std::size_t(1));
    QCOMPARE(pm.plan_objects().front()->get_field("id"), Json(wall_id.toStdString()));
    // The session never had a background, so a plan alone must be enough for a recovery.
    QVERIFY(pm.current_image_path().isEmpty());
    QVERIFY(!pm.work_is_saved());
    QVERIFY(start.window->windowTitle().endsWith(QStringLiteral("Nouveau Projet*")));
    // The plan tab shows the wall again.
    QGraphicsItem *shown = find_plan_item(start.window->plan_drawer_tab_widget->plan_scene, wall_id);
    QVERIFY(shown);
    // Compares pointers: the item on the scene must show the very record the project holds, not an
    // equal copy, or edits on one side would not reach the other.
    QCOMPARE(plan_record_item(shown)->model().get(), pm.plan_objects().front().get());
}

void TestAutosaveWiring::recovery_question_over_the_splash_follows_the_theme()
{
    // A session whose background is gone, without a copy: the recovery asks twice and offers
    // to locate the image.
    QTemporaryDir files;
    {
        ProjectManager crashed;
        crashed.document().insert_plan_object(
            make_plan_record(Json::parse(R"({"type": "wall", "id": "w1", "p1": [0, 0], "p2": [50, 0]})")));
        QVERIFY(crashed.perform_autosave());
        // Edits the autosave file by hand so that it names an image that does not exist. The QFile
        // is closed by its destructor at the end of the block, so the text is on disk before the
        // start.
        Json document = Json::parse(read_all(crashed.autosave_file_path()).toStdString());
        document["image_path"] = files.filePath(QStringLiteral("disparue.png")).toStdString();
        QFile out(crashed.autosave_file_path());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(document.dump()));
    }
    // The real start: the splash is the active window while the window is built and asks.
    // (Without a window manager to give it the focus back, the later questions come over the
    // window; the boxes over another window are checked on their own with the boxes.)
    WidgetMessageBoxProvider widgets;
    // Real message boxes are needed here, as their palettes are what is compared. The provider
    // must be installed before the sequence starts, because the questions come during start().
    ScopedMessageBoxProvider scope(widgets);
    struct Look
    {
        QColor background;
        QColor text;
    };
    QMap<QString, Look> seen;
    const QStringList titles { QStringLiteral("Récupération de session"), QStringLiteral("Image manquante"),
        QStringLiteral("Localiser l'image de fond") };
    // The handlers are registered before start(), which does not return while a dialog is waiting.
    // Each picks its dialog by window title.
    for (const QString &title : titles) {
        when_modal_shows(
            [&seen, title](QWidget *modal) {
                // A box is read by its text, a dialog by its own colours.
                const QWidget *text = modal->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                if (!text)
                    text = modal;
                // Colours are read before the click, since the click closes the box.
                seen[title]
                    = Look { modal->palette().color(QPalette::Window), text->palette().color(QPalette::WindowText) };
                // The cast gives null for a dialog that is not a QMessageBox. Such a dialog has
                // its colours recorded but gets no click here.
                if (auto *box = qobject_cast<QMessageBox *>(modal))
                    box->button(QMessageBox::Yes)->click();
            },
            [title](QWidget *modal) { return modal->windowTitle() == title; });
    }
    StartupOptions options;
    options.arguments = { QStringLiteral("quorvin") };
    options.font_files = QStringList();
    // With the event loop left out, start() comes back to the test once the window is built.
    options.run_event_loop = false;
    StartupSequence sequence(options);
    QVERIFY(sequence.start());
    // Checked before the lookups below: QMap's operator[] would insert an empty Look for a title
    // that was never shown.
    QCOMPARE(seen.keys().size(), titles.size());
    const ThemePalette palette = THEMES.value(sequence.main_window()->context->current_theme);
    for (const QString &title : titles) {
        QCOMPARE(seen[title].background, QColor(palette.value(QStringLiteral("bg_main"))));
        QCOMPARE(seen[title].text, QColor(palette.value(QStringLiteral("text_main"))));
    }
    // The wall must survive the recovery even though the background could not be found.
    QCOMPARE(sequence.main_window()->context->project_manager->plan_objects().size(), std::size_t(1));
}

void TestAutosaveWiring::close_saves_when_asked()
{
    QTemporaryDir files;
    MainWindowFixture f;
    f.window->show();
    f.pm.set_current_image_path(write_png(files.filePath(QStringLiteral("photo.png"))));
    f.context.mark_as_unsaved();
    // Writes a recovery file first, so that its absence at the end proves that closing removed it.
    f.context.autosave_manager->_trigger_autosave();
    f.context.autosave_manager->project_manager->wait_for_autosave_write();
    QVERIFY(QFileInfo::exists(f.pm.autosave_file_path()));
    f.boxes.answer(QStringLiteral("Sauvegarder"));
    // Two answers are used in turn during close(): the button, then the file name. The name has no
    // extension, and the project must end up in rapport.qvproj.
    f.boxes.answer_file(files.filePath(QStringLiteral("rapport")));
    QVERIFY(f.window->close());
    QVERIFY(QFileInfo(files.filePath(QStringLiteral("rapport.qvproj"))).isFile());
    QVERIFY(!QFileInfo::exists(f.pm.autosave_file_path()));
}

QUORVIN_TEST_MAIN(TestAutosaveWiring)
#include "test_autosave_wiring.moc"
