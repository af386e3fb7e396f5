/*
 * Drives AppContext through the signals in ProjectSignals and checks what reaches the window, the
 * project manager, the shared undo history, the message boxes and the toasts. The test functions
 * build their own MainWindowFixture, which holds the window, its context, the project manager and
 * a scripted box provider, so changes to project state do not leak from one test to the next. The
 * effects are checked straight after an emit, without running the event loop, so the relays have
 * to work synchronously. The last test cuts the connections and expects the same signals to have
 * no effect.
 */
#include "foundation/app_errors.h"
#include "foundation/app_settings_manager.h"
#include "foundation/message_box_provider.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/layer_service.h"
#include "project/project_manager.h"
#include "project/recent_projects_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QAction>
#include <QFile>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots in declaration order. A slot ending in _data supplies the rows
// for the slot of the same name without that ending, so the two must be renamed together.
class TestAppContext : public QObject
{
    Q_OBJECT

private slots:
    void builds_every_service_once_in_place();
    void toast_cleanup_timer_belongs_to_the_window();
    void mark_as_unsaved_emits_only_on_the_change();
    void project_state_changed_sets_the_flag_data();
    void project_state_changed_sets_the_flag();
    void history_clear_signals_empty_the_shared_history_data();
    void history_clear_signals_empty_the_shared_history();
    void requests_are_answered_before_the_emit_returns();
    void image_adjustments_reach_window_and_project();
    void project_saved_adds_an_existing_file_to_recent_projects();
    void error_display_request_shows_the_box_over_the_window();
    void toast_signals_show_toasts_on_the_window();
    void disconnection_silences_every_relay();
};

// Compares addresses rather than behaviour: the project manager and the layer service must point
// at each other, and a second instance created during wiring would fail here.
void TestAppContext::builds_every_service_once_in_place()
{
    MainWindowFixture f;
    QCOMPARE(f.context.main_win, f.window.get());
    QVERIFY(f.context.settings_manager);
    QVERIFY(f.context.layer_service);
    QCOMPARE(f.pm.layer_service(), f.context.layer_service.get());
    QCOMPARE(f.context.layer_service->project_manager(), &f.pm);
    QVERIFY(f.context.scene);
    QCOMPARE(f.context.scene->parent(), f.window.get());
    QCOMPARE(f.context.unified_history_service_annotator->default_tab(), TabType::ANNOTATOR);
    QCOMPARE(f.context.unified_history_service_plan->default_tab(), TabType::PLAN);
    // Both services front one manager, so a command run through either lands in the same history.
    // The clearing test below depends on this.
    QCOMPARE(&f.context.unified_history_service_annotator->manager(), f.context.unified_history_manager.get());
    QCOMPARE(&f.context.unified_history_service_plan->manager(), f.context.unified_history_manager.get());
    // The toast manager is a process-wide singleton and outlives the fixture, unlike the other
    // services compared here.
    QCOMPARE(f.context.toast_manager, &ToastManager::get_instance());
    QCOMPARE(f.context.current_theme, QStringLiteral("dark"));
    QVERIFY(!f.context.background_image_item);
    QVERIFY(!f.context.plan_overlay_item);
    QVERIFY(!f.context.welcome_message_item);
}

void TestAppContext::toast_cleanup_timer_belongs_to_the_window()
{
    {
        MainWindowFixture f;
        // The timer is a QObject child of the window and is deleted with it at the end of this
        // block. The pointer must not be kept past that, which is why it is fetched again for the
        // second window.
        QTimer *timer = ToastManager::get_instance().cleanup_timer();
        QCOMPARE(timer->parent(), f.window.get());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);
    }
    // The first window took its timer along; the next one gets a new running timer.
    MainWindowFixture second;
    QTimer *timer = ToastManager::get_instance().cleanup_timer();
    QCOMPARE(timer->parent(), second.window.get());
    QVERIFY(timer->isActive());
}

// Counts transitions, not calls: the fixture starts with saved work, so the first call emits and
// the second, finding the work already unsaved, adds nothing.
void TestAppContext::mark_as_unsaved_emits_only_on_the_change()
{
    MainWindowFixture f;
    QSignalSpy dirty(&f.context, &AppContext::project_dirty_state_changed);
    f.context.mark_as_unsaved();
    QCOMPARE(dirty.count(), 1);
    QVERIFY(!f.pm.work_is_saved());
    QVERIFY(f.window->windowTitle().endsWith(QLatin1Char('*')));
    f.context.mark_as_unsaved();
    QCOMPARE(dirty.count(), 1);

    // Every recorded command goes through it.
    f.pm.set_work_is_saved(true);
    int value = 0;
    f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(value));
    f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(value));
    // The spy was never reset: 1 from the first mark, plus 1 for the first of these two commands.
    // The second command finds the work already unsaved, so the total is 2, not 3.
    QCOMPARE(dirty.count(), 2);
}

void TestAppContext::project_state_changed_sets_the_flag_data()
{
    QTest::addColumn<bool>("saved_before");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("saved_after");
    QTest::addColumn<int>("dirty_signals");
    // The title's trailing asterisk straight after the emit. It can lag behind saved_after until
    // the title is refreshed.
    QTest::addColumn<bool>("star");
    QTest::newRow("saved, then false") << true << false << false << 1 << true;
    // No transition takes place, so there is no signal and no title refresh: the work is unsaved
    // and yet the title has no star.
    QTest::newRow("unsaved, then false") << false << false << false << 0 << false;
    // The title is refreshed by the window_title_needs_update that follows, not here.
    QTest::newRow("unsaved, then true") << false << true << true << 0 << false;
    QTest::newRow("saved, then true") << true << true << true << 0 << false;
}

void TestAppContext::project_state_changed_sets_the_flag()
{
    QFETCH(bool, saved_before);
    QFETCH(bool, flag);
    QFETCH(bool, saved_after);
    QFETCH(int, dirty_signals);
    QFETCH(bool, star);
    MainWindowFixture f;
    // Sets the flag directly, without touching the title, and before the spy exists, so this
    // preparation is neither counted nor visible in the star.
    f.pm.set_work_is_saved(saved_before);
    QSignalSpy dirty(&f.context, &AppContext::project_dirty_state_changed);
    emit f.signals_.project_state_changed(flag);
    QCOMPARE(f.pm.work_is_saved(), saved_after);
    QCOMPARE(dirty.count(), dirty_signals);
    QCOMPARE(f.window->windowTitle().endsWith(QLatin1Char('*')), star);

    emit f.signals_.window_title_needs_update();
    // After an explicit refresh the title must agree with the flag in all four rows. In "unsaved,
    // then false" the star goes from absent to present here.
    QCOMPARE(f.window->windowTitle().endsWith(QLatin1Char('*')), !saved_after);
}

void TestAppContext::history_clear_signals_empty_the_shared_history_data()
{
    QTest::addColumn<bool>("plan_signal");
    QTest::newRow("history_needs_clear") << false;
    QTest::newRow("plan_history_needs_clear") << true;
}

void TestAppContext::history_clear_signals_empty_the_shared_history()
{
    QFETCH(bool, plan_signal);
    MainWindowFixture f;
    int value = 0;
    // One command goes through each service, so whichever signal the row picks has to clear
    // entries from both sides.
    f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(value));
    f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(value));
    // Guards the final check: without it, an action that was disabled all along would pass.
    QVERIFY(f.window->plan_undo_action->isEnabled());
    if (plan_signal)
        emit f.signals_.plan_history_needs_clear();
    else
        emit f.signals_.history_needs_clear();
    QVERIFY(!f.context.unified_history_manager->can_undo());
    QVERIFY(!f.window->plan_undo_action->isEnabled());
}

// Covers two ways of answering: a reply signal for the image check and a callback for the export
// data. Both must be complete when emit returns, because the next line already reads the answer.
void TestAppContext::requests_are_answered_before_the_emit_returns()
{
    MainWindowFixture f;
    QSignalSpy answers(&f.signals_, &ProjectSignals::background_image_check_result);
    emit f.signals_.request_background_image_check();
    QCOMPARE(answers.count(), 1);
    // takeFirst() also removes the recorded answer, so the next one taken belongs to the second
    // request.
    QCOMPARE(answers.takeFirst().at(0).toBool(), false);

    // addItem() hands the item to the scene, while the context keeps only a tracked handle to it.
    auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(QPixmap(4, 4));
    f.context.scene->addItem(item);
    f.context.background_image_item = item;
    emit f.signals_.request_background_image_check();
    QCOMPARE(answers.takeFirst().at(0).toBool(), true);

    bool called = false;
    // The callback captures locals by reference, which works because it runs inside the emit. A
    // failed QCOMPARE returns from the lambda only, so called is set first and shows separately
    // that the callback ran.
    emit f.signals_.request_export_scene_data([&](const ExportSceneData &data) {
        called = true;
        QCOMPARE(data.scene.data(), f.context.scene);
        QCOMPARE(data.background_image_item.get(), item);
        QVERIFY(!data.plan_overlay_item);
    });
    QVERIFY(called);

    // The background removed: the export receives an empty item.
    delete item;
    // Deleting a QGraphicsItem takes it out of its scene, and the context's handle must then read
    // as empty. The flag starts false, so a callback that never ran fails as well.
    bool empty_background = false;
    emit f.signals_.request_export_scene_data(
        [&](const ExportSceneData &data) { empty_background = !data.background_image_item; });
    QVERIFY(empty_background);
}

void TestAppContext::image_adjustments_reach_window_and_project()
{
    MainWindowFixture f;
    const ImageAdjustmentSettings loaded { 1.2, 0.8, true };
    emit f.signals_.image_adjustments_changed(loaded);
    QCOMPARE(f.window->image_adjustment_settings, loaded);
    QCOMPARE(f.pm.image_adjustment_settings(), loaded);

    // Changes the window's copy only. The request below must return these values, not the loaded
    // ones, and also bring the project's copy up to date.
    f.window->image_adjustment_settings = ImageAdjustmentSettings { 1.5, 1.0, false };
    ImageAdjustmentSettings received;
    emit f.signals_.request_image_adjustments([&](const ImageAdjustmentSettings &s) { received = s; });
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(received, (ImageAdjustmentSettings { 1.5, 1.0, false }));
    QCOMPARE(f.pm.image_adjustment_settings(), received);

    emit f.signals_.image_panel_needs_reset();
    QCOMPARE(f.window->image_adjustment_settings, ImageAdjustmentSettings {});
    QCOMPARE(f.pm.image_adjustment_settings(), ImageAdjustmentSettings {});
}

void TestAppContext::project_saved_adds_an_existing_file_to_recent_projects()
{
    MainWindowFixture f;
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("maison.qvproj"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // This path was never created on disk. It must be left out of the list quietly, without a
    // message box.
    emit f.signals_.project_saved(dir.filePath(QStringLiteral("disparu.qvproj")));
    emit f.signals_.project_saved(saved);
    // A separate manager over the same settings has to find the entry, so it must have been
    // written to the shared settings and not just held by the context.
    RecentProjectsManager recent(*f.context.settings_manager);
    const auto entries = recent.get_recent_projects();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.front().path, saved);
    QCOMPARE(entries.front().name, QStringLiteral("maison.qvproj"));
    QVERIFY(f.boxes.requests().isEmpty());
}

void TestAppContext::error_display_request_shows_the_box_over_the_window()
{
    MainWindowFixture f;
    // The last string becomes the box title. The parent matters too, as it places the box over
    // this window.
    emit f.signals_.request_error_display(UserError::from_exception(ZipError(QStringLiteral("abîmée"))),
        QStringLiteral("l'ouverture du projet"), QStringLiteral("Archive Invalide"));
    QCOMPARE(f.boxes.requests().size(), 1);
    QCOMPARE(f.boxes.requests().front().title, QStringLiteral("Archive Invalide"));
    QCOMPARE(f.boxes.requests().front().parent.data(), f.window.get());
}

void TestAppContext::toast_signals_show_toasts_on_the_window()
{
    MainWindowFixture f;
    ToastManager &toasts = ToastManager::get_instance();
    emit f.signals_.toast_warning(QStringLiteral("attention"));
    emit f.signals_.toast_success(QStringLiteral("réussi"));
    emit f.signals_.toast_info(QStringLiteral("info"));
    QStringList shown;
    for (ToastNotification *toast : toasts.toasts()) {
        // The singleton may hold toasts of other windows, so only those parented to this one are
        // collected. The comparison below also fixes their order: the order of the emits.
        if (toast->parentWidget() == f.window.get())
            shown << toast->notification_type() + QLatin1Char(':') + toast->message();
    }
    QCOMPARE(shown,
        (QStringList {
            QStringLiteral("warning:attention"), QStringLiteral("success:réussi"), QStringLiteral("info:info") }));
}

void TestAppContext::disconnection_silences_every_relay()
{
    MainWindowFixture f;
    int value = 0;
    // Prepares a state in which each relay would leave a trace: a history that can be cleared,
    // work marked as saved, and a title refreshed to match.
    f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(value));
    f.pm.set_work_is_saved(true);
    f.window->update_window_title();
    const QString title = f.window->windowTitle();
    f.context._disconnect_project_manager_signals();
    QSignalSpy dirty(&f.context, &AppContext::project_dirty_state_changed);
    QSignalSpy answers(&f.signals_, &ProjectSignals::background_image_check_result);

    emit f.signals_.history_needs_clear();
    emit f.signals_.project_state_changed(false);
    emit f.signals_.request_error_display(UserError::from_message(QStringLiteral("x")), QString(), QString());
    emit f.signals_.request_background_image_check();
    bool called = false;
    emit f.signals_.request_export_scene_data([&](const ExportSceneData &) { called = true; });
    emit f.signals_.image_adjustments_changed(ImageAdjustmentSettings { 2.0, 2.0, true });

    // Each check is the reverse of an effect shown by the tests above: history kept, flag
    // unchanged, no box, no answer, no callback, default adjustments.
    QVERIFY(f.context.unified_history_manager->can_undo());
    QVERIFY(f.pm.work_is_saved());
    QVERIFY(f.boxes.requests().isEmpty());
    QCOMPARE(answers.count(), 0);
    QVERIFY(!called);
    QCOMPARE(f.pm.image_adjustment_settings(), ImageAdjustmentSettings {});
    // The context's own signal no longer reaches the title either.
    f.context.mark_as_unsaved();
    // The context itself still works and emits its signal. Only the link from that signal to the
    // title is gone.
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(f.window->windowTitle(), title);
}

QUORVIN_TEST_MAIN(TestAppContext)
#include "test_app_context.moc"
