#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/autosave_manager.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QString write_png(const QString &path)
{
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestAutosaveWiring : public QObject
{
    Q_OBJECT

private slots:
    void timer_started_by_the_window();
    void every_unsaved_change_marks_the_autosave_dirty();
    void saves_loads_and_new_projects_mark_it_clean();
    void start_up_offers_the_recovery_before_the_timer();
    void close_saves_when_asked();
};

void TestAutosaveWiring::timer_started_by_the_window()
{
    MainWindowFixture f;
    AutosaveManager *autosave = f.context.autosave_manager;
    QVERIFY(autosave);
    QCOMPARE(autosave->project_manager.data(), &f.pm);
    QVERIFY(autosave->timer);
    QCOMPARE(autosave->timer->parent(), f.window.get());
    QVERIFY(autosave->timer->isActive());
    QCOMPARE(autosave->timer->interval(), 60000);
    QVERIFY(!autosave->is_dirty);
}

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
    QVERIFY(autosave->is_dirty);
    autosave->mark_clean();

    int value = 0;
    f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(value));
    QVERIFY(autosave->is_dirty);
    autosave->mark_clean();
    f.window->unified_undo();
    QCOMPARE(value, 0);
    QVERIFY(autosave->is_dirty);

    // The state change that the recovery announces counts too.
    autosave->mark_clean();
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
    f.boxes.answer_file(files.filePath(QStringLiteral("out.qvproj")));
    QVERIFY(f.pm.save_project());
    QVERIFY(!autosave->is_dirty);
    QVERIFY(f.pm.work_is_saved());
    // After the save, the next tick writes nothing.
    autosave->_trigger_autosave();
    QVERIFY(!QFileInfo::exists(f.pm.autosave_file_path()));

    f.context.mark_as_unsaved();
    QVERIFY(autosave->is_dirty);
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
        ProjectManager crashed;
        crashed.set_current_image_path(write_png(files.filePath(QStringLiteral("photo.png"))));
        QVERIFY(crashed.perform_autosave());
    }
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    boxes.answer(QStringLiteral("Oui"));
    auto window = std::make_unique<MainWindow>();
    ProjectManager &pm = *window->context->project_manager;
    QCOMPARE(boxes.requests().size(), qsizetype(1));
    QCOMPARE(boxes.requests().first().title, QStringLiteral("Récupération de session"));
    QCOMPARE(pm.current_image_path(), files.filePath(QStringLiteral("photo.png")));
    QVERIFY(pm.current_project_path().isEmpty());
    QVERIFY(!pm.work_is_saved());
    QVERIFY(window->windowTitle().endsWith(QStringLiteral("Nouveau Projet*")));
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
    // The restored work is in no file any more but its own: the next tick writes it again.
    AutosaveManager *autosave = window->context->autosave_manager;
    QVERIFY(autosave->is_dirty);
    QVERIFY(autosave->timer->isActive());
    autosave->_trigger_autosave();
    QVERIFY(QFileInfo::exists(pm.autosave_file_path()));

    // Closing without saving deletes the file and its copy.
    boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
    QVERIFY(window->close());
    QVERIFY(!QFileInfo::exists(pm.autosave_file_path()));
    QVERIFY(
        QDir(pm.app_data_dir()).entryList({ QStringLiteral("session_recovery_background_*") }, QDir::Files).isEmpty());
}

void TestAutosaveWiring::close_saves_when_asked()
{
    QTemporaryDir files;
    MainWindowFixture f;
    f.window->show();
    f.pm.set_current_image_path(write_png(files.filePath(QStringLiteral("photo.png"))));
    f.context.mark_as_unsaved();
    f.context.autosave_manager->_trigger_autosave();
    QVERIFY(QFileInfo::exists(f.pm.autosave_file_path()));
    f.boxes.answer(QStringLiteral("Sauvegarder"));
    f.boxes.answer_file(files.filePath(QStringLiteral("rapport")));
    QVERIFY(f.window->close());
    QVERIFY(QFileInfo(files.filePath(QStringLiteral("rapport.qvproj"))).isFile());
    QVERIFY(!QFileInfo::exists(f.pm.autosave_file_path()));
}

QTEST_MAIN(TestAutosaveWiring)
#include "test_autosave_wiring.moc"
