/*
 * Drives a real main window through a fixture and checks what the user would see: tabs, title,
 * undo keys, the closing sequence, opening a project, and pictures arriving by clipboard or drop.
 * Except for the direct clipboard lookup, the tests build a new MainWindowFixture for every row,
 * act through the window or its project manager (f.pm), then compare widgets, records, files and
 * message boxes. Replies to message boxes are queued in f.boxes before the action that asks,
 * because the question comes up inside that call. The toast and debounce managers are singletons
 * that outlive a fixture, so tests filter out older toasts or clear pending calls themselves.
 */
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/commands/delete_items_command.h"
#include "annotator/items/annotator_item_factory.h"
#include "foundation/app_settings_manager.h"
#include "foundation/debounce_manager.h"
#include "foundation/message_box_provider.h"
#include "foundation/theme.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/plan_drawer_tab.h"
#include "project/plan_models.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "support/archive_fixture.h"
#include "support/main_window_fixture.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

namespace {

// A small photo as a camera gives it.
QByteArray jpeg_bytes()
{
    // RGB32 carries no transparency, which suits JPEG since that format cannot store any.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

namespace {

// Stands in for the export worker: busy for a while, like a PNG being written.
class SlowWorker : public QThread
{
public:
    // The int is converted to unsigned long for msleep, so the delay must not be negative: a
    // negative value would wrap into an enormous wait.
    explicit SlowWorker(int ms)
        : ms_(ms)
    { }
    // The override never enters an event loop, so the thread is finished as soon as the sleep
    // returns.
    void run() override { QThread::msleep(ms_); }

private:
    unsigned long ms_;
};

// QBuffer writes directly into the array, so it holds the whole encoded picture once save()
// returns. The clipboard test uses the same array both as the offered data and as the expected
// result.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// All these pictures have the same colour, so tests recognise them by size. Give competing
// pictures in one test different dimensions, or a wrong choice would go unnoticed.
QImage filled(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH, so column names
// and types must agree in both.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void shows_both_tabs_over_their_pages();
    void title_shows_file_name_and_star_data();
    void title_shows_file_name_and_star();
    void undo_and_redo_return_to_the_entry_tab_data();
    void undo_and_redo_return_to_the_entry_tab();
    void nothing_to_undo_switches_nothing();
    void undo_keys_belong_to_the_shown_tab();
    void refused_undo_tells_why_and_the_next_reaches_the_entry_below();
    void shortcuts_follow_stored_keys_data();
    void shortcuts_follow_stored_keys();
    void close_asks_the_save_question_data();
    void close_asks_the_save_question();
    void close_of_a_saved_project_asks_nothing_and_cleans_up();
    void close_waits_for_a_running_export();
    void an_opened_project_is_told_by_its_name_data();
    void an_opened_project_is_told_by_its_name();
    void open_project_path_refuses_missing_or_cancelled_data();
    void open_project_path_refuses_missing_or_cancelled();
    void clipboard_image_is_found_in_order_data();
    void clipboard_image_is_found_in_order();
    void clipboard_without_image_shows_a_warning_toast();
    void image_dropped_on_a_canvas_becomes_the_background_data();
    void image_dropped_on_a_canvas_becomes_the_background();
    void apply_theme_reads_the_setting();
    void fit_ignores_an_empty_scene();
    void toggle_dock_flips_visibility();
};

void TestMainWindow::shows_both_tabs_over_their_pages()
{
    MainWindowFixture f;
    QCOMPARE(f.window->tab_bar->count(), 2);
    QCOMPARE(f.window->tab_bar->tabText(0), QStringLiteral("1. Dessin de Plan"));
    QCOMPARE(f.window->tab_bar->tabText(1), QStringLiteral("2. Annotation sur Image"));
    QCOMPARE(f.window->view_stack->widget(0), f.window->plan_drawer_tab_widget);
    QCOMPARE(f.window->view_stack->widget(1), f.window->canvas_view);
    QCOMPARE(f.window->canvas_view->scene(), f.context.scene);
    QCOMPARE(f.window->canvas_view->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(f.window->statusBar()->objectName(), QStringLiteral("MainStatusBar"));

    // Only the tab bar is touched here. The page stack and the history's current tab must both
    // follow it, in either direction.
    f.window->tab_bar->setCurrentIndex(1);
    QCOMPARE(f.window->view_stack->currentIndex(), 1);
    QCOMPARE(f.context.unified_history_manager->current_tab(), TabType::ANNOTATOR);
    f.window->tab_bar->setCurrentIndex(0);
    QCOMPARE(f.window->view_stack->currentIndex(), 0);
    QCOMPARE(f.context.unified_history_manager->current_tab(), TabType::PLAN);
}

// A null path stands for a project that has no file yet.
void TestMainWindow::title_shows_file_name_and_star_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("title");
    QTest::newRow("new, saved") << QString() << true << QStringLiteral("Quorvin - Nouveau Projet");
    QTest::newRow("new, unsaved") << QString() << false << QStringLiteral("Quorvin - Nouveau Projet*");
    // The path need not exist, since only its last component is expected in the title:
    // /tmp/dossier/maison.qvproj with unsaved work gives "Quorvin - maison.qvproj*".
    QTest::newRow("file, saved") << QStringLiteral("/tmp/dossier/maison.qvproj") << true
                                 << QStringLiteral("Quorvin - maison.qvproj");
    QTest::newRow("file, unsaved") << QStringLiteral("/tmp/dossier/maison.qvproj") << false
                                   << QStringLiteral("Quorvin - maison.qvproj*");
}

void TestMainWindow::title_shows_file_name_and_star()
{
    QFETCH(QString, path);
    QFETCH(bool, saved);
    QFETCH(QString, title);
    MainWindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Quorvin - Nouveau Projet"));
    f.pm.set_current_project_path(path);
    f.pm.set_work_is_saved(saved);
    // Called directly so that the result depends on the two values just set and not on whether the
    // setters announce their change.
    f.window->update_window_title();
    QCOMPARE(f.window->windowTitle(), title);
}

// The first two rows show the tab the entry does not belong to, so a switch is needed. The third
// already shows the right one and must stay there.
void TestMainWindow::undo_and_redo_return_to_the_entry_tab_data()
{
    QTest::addColumn<bool>("entry_from_plan");
    QTest::addColumn<int>("shown_tab");
    QTest::newRow("plan entry, annotation tab shown") << true << 1;
    QTest::newRow("annotation entry, plan tab shown") << false << 0;
    QTest::newRow("plan entry, plan tab shown") << true << 0;
}

void TestMainWindow::undo_and_redo_return_to_the_entry_tab()
{
    QFETCH(bool, entry_from_plan);
    QFETCH(int, shown_tab);
    MainWindowFixture f;
    // CounterCommand works on this variable by reference: it is 1 after execute, 0 after undo and
    // 1 again after redo. It must therefore stay alive as long as the history can run the command.
    int value = 0;
    UnifiedHistoryService &service
        = entry_from_plan ? *f.context.unified_history_service_plan : *f.context.unified_history_service_annotator;
    service.execute(std::make_unique<CounterCommand>(value));
    const int entry_tab = entry_from_plan ? 0 : 1;

    f.window->tab_bar->setCurrentIndex(shown_tab);
    // The command is undone before the switch, so the switch already sees it undone.
    int value_at_switch = -1;
    // The slot runs inside setCurrentIndex, so it captures the value at the very moment of the
    // switch. Connecting after the tab was chosen keeps that first change out of it.
    connect(f.window->tab_bar, &QTabBar::currentChanged, this, [&] { value_at_switch = value; });
    f.window->unified_undo();
    QCOMPARE(value, 0);
    QCOMPARE(f.window->tab_bar->currentIndex(), entry_tab);
    // With the right tab already shown, currentChanged is not emitted and value_at_switch stays at
    // -1, so there is nothing to compare.
    if (shown_tab != entry_tab)
        QCOMPARE(value_at_switch, 0);

    // The undo may have moved to the entry's tab, so the starting tab is restored to make redo
    // find its own way back.
    f.window->tab_bar->setCurrentIndex(shown_tab);
    f.window->unified_redo();
    QCOMPARE(value, 1);
    QCOMPARE(f.window->tab_bar->currentIndex(), entry_tab);
}

void TestMainWindow::nothing_to_undo_switches_nothing()
{
    MainWindowFixture f;
    f.window->tab_bar->setCurrentIndex(1);
    // The spy is created after the tab is chosen, so it counts only switches caused by the undo
    // and redo calls.
    QSignalSpy switches(f.window->tab_bar, &QTabBar::currentChanged);
    f.window->unified_undo();
    f.window->unified_redo();
    QCOMPARE(switches.count(), 0);
    QCOMPARE(f.window->tab_bar->currentIndex(), 1);
}

void TestMainWindow::undo_keys_belong_to_the_shown_tab()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    const QKeySequence undo(QStringLiteral("Ctrl+Z"));
    const QKeySequence redo(QStringLiteral("Ctrl+Y"));

    w.tab_bar->setCurrentIndex(0);
    QCOMPARE(w.plan_undo_action->shortcut(), undo);
    QCOMPARE(w.plan_redo_action->shortcut(), redo);
    // Qt treats a key shared by two enabled actions of one window as ambiguous and triggers
    // neither. The hidden tab's pair must therefore give up its keys, not merely stay unused.
    QVERIFY(w.undo_action->shortcut().isEmpty());
    QVERIFY(w.redo_action->shortcut().isEmpty());
    QVERIFY(!w.plan_undo_action->isEnabled());

    int value = 0;
    f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(value));
    QVERIFY(w.plan_undo_action->isEnabled());
    QVERIFY(!w.plan_redo_action->isEnabled());
    // The hidden tab's pair keeps the state it had.
    QVERIFY(!w.undo_action->isEnabled());

    w.tab_bar->setCurrentIndex(1);
    QCOMPARE(w.undo_action->shortcut(), undo);
    QCOMPARE(w.redo_action->shortcut(), redo);
    QVERIFY(w.plan_undo_action->shortcut().isEmpty());
    QVERIFY(w.plan_redo_action->shortcut().isEmpty());
    // The only entry was made in the plan, yet the annotation tab's undo is enabled: both tabs act
    // on one common history, and the pair catches up when its tab is shown.
    QVERIFY(w.undo_action->isEnabled());

    // Only the shown tab's pair carries each key.
    int carriers = 0;
    // The map may hold null actions, hence the guard. The condition groups as (action && shortcut
    // == undo) ? 1 : 0, so each action adds at most one to the count.
    for (const auto &[id, action] : w.actions)
        carriers += action && action->shortcut() == undo ? 1 : 0;
    QCOMPARE(carriers, 1);
}

// An undo whose records changed behind the history's back is refused: the user reads why, and
// the next Ctrl+Z undoes the entry below instead of meeting the same refusal for good.
void TestMainWindow::refused_undo_tells_why_and_the_next_reaches_the_entry_below()
{
    MainWindowFixture f;
    // The test presses real keys, and a window shortcut is matched only while its window is
    // active, so going on without this would fail for the wrong reason.
    QVERIFY(f.show_active(1));
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    int value = 0;
    // This entry lies at the bottom of the history and the deletion goes on top. The value 1 then
    // shows that the lower entry is still applied.
    history.execute(std::make_unique<CounterCommand>(value));
    auto sample = std::make_shared<AnnotationModel>();
    sample->number = QStringLiteral("1");
    sample->start_pos = QPointF(100, 100);
    QGraphicsItem *item = f.place(sample);
    history.execute(std::make_unique<DeleteItemsCommand>(&f.context, QList<QGraphicsItem *> { item }));
    // The deleted sample comes back outside the history (as a reload of the same record would):
    // undoing the delete would hold it twice.
    f.pm.add_annotation(sample);
    // Counted after the sample was added back, so an undo that inserted it a second time would
    // show up as one record too many.
    const std::size_t records = f.pm.annotations().size();
    // The toast list is shared by the whole process and may still hold messages from earlier
    // tests. This snapshot lets the search below look at new ones only.
    const auto toasts_before = ToastManager::get_instance().toasts();

    f.window->canvas_view->setFocus();
    QTest::keyClick(f.window->canvas_view, Qt::Key_Z, Qt::ControlModifier);

    // The refused entry must leave the history entirely: one entry remains to undo, none moves to
    // redo, and neither the records nor the counter change.
    QCOMPARE(f.pm.annotations().size(), records);
    QCOMPARE(value, 1);
    QCOMPARE(f.context.unified_history_manager->undo_count(), 1);
    QCOMPARE(f.context.unified_history_manager->redo_count(), 0);
    // Stays empty when no new warning belongs to this window, in which case the checks below fail
    // and print the empty text.
    QString told;
    for (ToastNotification *toast : ToastManager::get_instance().toasts()) {
        if (!toasts_before.contains(toast) && toast->parentWidget() == f.window.get()
            && toast->notification_type() == QStringLiteral("warning"))
            told = toast->message();
    }
    // Only the beginning and the end of the message are fixed here. The reason between them is
    // left free.
    QVERIFY2(told.startsWith(QStringLiteral("Impossible d'annuler cette action (")), qPrintable(told));
    QVERIFY2(told.endsWith(QStringLiteral("Elle est retirée de l'historique\u00A0; les autres actions restent "
                                          "disponibles.")),
        qPrintable(told));

    // The same key now reaches the counter entry: the value drops from 1 to 0 and that entry,
    // unlike the refused one, becomes available to redo.
    QTest::keyClick(f.window->canvas_view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value, 0);
    QVERIFY(!f.context.unified_history_manager->can_undo());
    QCOMPARE(f.context.unified_history_manager->redo_count(), 1);
}

// has_entry separates two cases that both have an empty stored text: no entry at all keeps the
// default Ctrl+Z, while an entry that is present but empty means no key.
void TestMainWindow::shortcuts_follow_stored_keys_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("has_entry");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("default") << QString() << false << QStringLiteral("Ctrl+Z") << QStringLiteral("Annuler (Ctrl+Z)");
    QTest::newRow("stored key") << QStringLiteral("Ctrl+K") << true << QStringLiteral("Ctrl+K")
                                << QStringLiteral("Annuler (Ctrl+K)");
    // Without a key the tooltip also loses its parentheses, rather than showing an empty pair.
    QTest::newRow("stored empty") << QString() << true << QString() << QStringLiteral("Annuler");
}

void TestMainWindow::shortcuts_follow_stored_keys()
{
    QFETCH(QString, stored);
    QFETCH(bool, has_entry);
    QFETCH(QString, key);
    QFETCH(QString, tooltip);
    MainWindowFixture f;
    // An object without ann_undo is still stored in the default row, so the default must be found
    // per key and not only when the whole setting is absent.
    Json shortcuts = Json::object();
    if (has_entry)
        shortcuts["ann_undo"] = stored.toStdString();
    f.context.settings_manager->set(QStringLiteral("preferences.shortcuts"), shortcuts);
    // The annotation tab has to be shown first, because its undo action carries a key only while
    // that tab is in front.
    f.window->tab_bar->setCurrentIndex(1);
    f.window->apply_shortcuts();
    f.window->update_unified_undo_redo_actions();
    QCOMPARE(f.window->undo_action->shortcut(), QKeySequence(key));
    QCOMPARE(f.window->undo_action->toolTip(), tooltip);
    // Leaving the tab takes the key away whatever it is.
    f.window->tab_bar->setCurrentIndex(0);
    QVERIFY(f.window->undo_action->shortcut().isEmpty());
}

// An empty answer queues no reply, and the outcome must equal that of Annuler: the window stays
// open.
void TestMainWindow::close_asks_the_save_question_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Annuler") << QStringLiteral("Annuler") << false;
    QTest::newRow("Escape") << QString() << false;
    // Nothing to save (no background, no plan): the save fails and the window stays open.
    QTest::newRow("Sauvegarder, save fails") << QStringLiteral("Sauvegarder") << false;
    QTest::newRow("Quitter sans sauvegarder") << QStringLiteral("Quitter sans sauvegarder") << true;
}

void TestMainWindow::close_asks_the_save_question()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    MainWindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.context.mark_as_unsaved();
    // The autosave file and the pasted picture are leftovers that closing must delete. If the
    // close is called off they have to survive, since the work still depends on them.
    write_file(f.pm.autosave_file_path());
    const QString temp_file = QDir(f.pm.temp_project_dir()).filePath(QStringLiteral("pasted_image_0000abcd.png"));
    write_file(temp_file);
    // Any changed setting makes the manager dirty, which later shows whether closing wrote the
    // settings to disk.
    f.context.settings_manager->set(QStringLiteral("ui.test_marker"), true);
    // The large delay keeps this call from running by itself during the test, so it stops being
    // pending only if the close sequence clears it.
    DebounceManager::get_instance().debounce(
        QStringLiteral("pending"), [] {}, 100000);
    if (!answer.isEmpty())
        f.boxes.answer(answer);

    // QWidget::close() returns false when the close event is ignored, which is how a cancelled
    // question shows up here.
    QCOMPARE(f.window->close(), closes);

    QCOMPARE(f.boxes.requests().size(), 1);
    const MessageBoxRequest &question = f.boxes.requests().front();
    QCOMPARE(question.title, QStringLiteral("Modifications non enregistrées"));
    // The character before the question mark is a no-break space. An ordinary space would look the
    // same but fail the comparison.
    QCOMPARE(question.text, QStringLiteral("Voulez-vous enregistrer vos modifications\u00a0?"));
    QStringList buttons;
    for (const MessageButton &button : question.buttons)
        buttons << button.text;
    QCOMPARE(buttons,
        (QStringList {
            QStringLiteral("Sauvegarder"), QStringLiteral("Quitter sans sauvegarder"), QStringLiteral("Annuler") }));

    // Everything is undecided until the question is answered: a refused close leaves window,
    // files, pending call and unsaved settings as they were, and an accepted one clears them all.
    QCOMPARE(f.window->isVisible(), !closes);
    QCOMPARE(QFile::exists(f.pm.autosave_file_path()), !closes);
    QCOMPARE(QFile::exists(temp_file), !closes);
    QCOMPARE(DebounceManager::get_instance().is_pending(QStringLiteral("pending")), !closes);
    QCOMPARE(f.context.settings_manager->is_dirty(), !closes);
    if (closes) {
        QVERIFY(QFile::exists(f.context.settings_manager->settings_path()));
        QVERIFY(!ToastManager::get_instance().cleanup_timer()->isActive());
        // The project's signals reach the window no more.
        f.pm.set_work_is_saved(true);
        // Read after the saved flag is set, so that only an effect of the signal below could make
        // the title differ.
        const QString title = f.window->windowTitle();
        // A window still listening could react to this false by marking the work unsaved or adding
        // the star. Both must stay unchanged.
        emit f.pm.project_signals->project_state_changed(false);
        QVERIFY(f.pm.work_is_saved());
        QCOMPARE(f.window->windowTitle(), title);
    } else {
        QVERIFY(ToastManager::get_instance().cleanup_timer()->isActive());
    }
    // The manager is shared by all rows, so the call left pending by a refused close would
    // otherwise carry over into the next one.
    DebounceManager::get_instance().cleanup();
    // A window left open keeps its autosave file: the next window would offer to recover it.
    QFile::remove(f.pm.autosave_file_path());
}

void TestMainWindow::close_of_a_saved_project_asks_nothing_and_cleans_up()
{
    MainWindowFixture f;
    f.window->show();
    write_file(f.pm.autosave_file_path());
    // No reply is queued, as a project without unsaved changes must close without asking.
    QVERIFY(f.window->close());
    QVERIFY(f.boxes.requests().isEmpty());
    QVERIFY(!QFile::exists(f.pm.autosave_file_path()));
    // A second close request does not run the sequence again.
    f.pm.set_work_is_saved(false);
    QVERIFY(f.window->close());
    QVERIFY(f.boxes.requests().isEmpty());
}

void TestMainWindow::close_waits_for_a_running_export()
{
    MainWindowFixture f;
    f.window->show();
    // The worker has no parent. The test hands it to the project manager and never deletes it,
    // relying on the close sequence to do so. The 300 ms sleep keeps it running when close() is
    // called.
    auto *worker = new SlowWorker(300);
    worker->start();
    f.pm.export_worker = worker;
    // QPointer becomes null by itself when the thread object is destroyed, so it can be checked
    // safely after ownership has passed on.
    QPointer<QThread> watched = worker;
    QVERIFY(f.window->close());
    // The file being written was finished before the window went on closing.
    QVERIFY(watched);
    QVERIFY(watched->isFinished());
    QVERIFY(!f.pm.export_worker);
    // The object still exists right after close() and is expected to go only once events are
    // processed, which QTRY_VERIFY does while it waits.
    QTRY_VERIFY(watched.isNull());
}

// Both ways of opening must give the same single message, so the rows differ only in the entry
// point.
void TestMainWindow::an_opened_project_is_told_by_its_name_data()
{
    QTest::addColumn<bool>("by_path");
    QTest::newRow("Ouvrir un projet") << false;
    QTest::newRow("by path (command line, recent project)") << true;
}

// Once, by the file the inspector chose, never by the name of the picture inside it.
void TestMainWindow::an_opened_project_is_told_by_its_name()
{
    QFETCH(bool, by_path);
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("chantier.qvproj"));
    // The picture inside has a different name from the archive, so a message naming
    // background_image.jpg instead of chantier.qvproj would be caught.
    QVERIFY(write_archive(project,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.jpg", "layers": [], "plan_objects": [],
                  "annotations": []})" },
            { QStringLiteral("background_image.jpg"), jpeg_bytes() } }));
    MainWindowFixture f;
    const auto before = ToastManager::get_instance().toasts();
    if (by_path) {
        QVERIFY(f.window->open_project_path(project));
    } else {
        // open_project() asks for a file, so the choice is queued beforehand.
        f.boxes.answer_file(project);
        QVERIFY(f.pm.open_project());
    }
    QVERIFY(f.context.background_image_item);
    QStringList told;
    for (ToastNotification *toast : ToastManager::get_instance().toasts()) {
        if (!before.contains(toast))
            told << toast->message();
    }
    // Comparing the complete list also rejects a second toast, not just a wrong name.
    QCOMPARE(told, QStringList { QStringLiteral("Projet chargé\u00a0: chantier.qvproj") });
}

// The temporary directory does not exist yet when the table is built, so "<existing>" marks the
// rows whose path the test fills in later. The titles column lists every message box expected, in
// order.
void TestMainWindow::open_project_path_refuses_missing_or_cancelled_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("empty path, silent") << QString() << false << QString() << QStringList();
    QTest::newRow("missing file") << QStringLiteral("absent.qvproj") << false << QString()
                                  << QStringList { QStringLiteral("Fichier introuvable") };
    QTest::newRow("unsaved, Annuler") << QStringLiteral("<existing>") << true << QStringLiteral("Annuler")
                                      << QStringList { QStringLiteral("Modifications non enregistrées") };
    QTest::newRow("unsaved, save fails") << QStringLiteral("<existing>") << true << QStringLiteral("Sauvegarder")
                                         << QStringList { QStringLiteral("Modifications non enregistrées") };
}

void TestMainWindow::open_project_path_refuses_missing_or_cancelled()
{
    QFETCH(QString, path);
    QFETCH(bool, unsaved);
    QFETCH(QString, answer);
    QFETCH(QStringList, titles);
    MainWindowFixture f;
    QTemporaryDir dir;
    if (path == QLatin1String("<existing>")) {
        path = dir.filePath(QStringLiteral("autre.qvproj"));
        // The file is really there, so these rows can be stopped only by the question about
        // unsaved work and not by the check for a missing file.
        write_file(path);
    }
    if (unsaved)
        f.context.mark_as_unsaved();
    if (!answer.isEmpty())
        f.boxes.answer(answer);
    // A recognisable current path makes it visible if a refused opening has already replaced the
    // project.
    f.pm.set_current_project_path(QStringLiteral("/projets/actuel.qvproj"));

    QVERIFY(!f.window->open_project_path(path));
    QStringList shown;
    for (const MessageBoxRequest &request : f.boxes.requests())
        shown << request.title;
    QCOMPARE(shown, titles);
    QCOMPARE(f.pm.current_project_path(), QStringLiteral("/projets/actuel.qvproj"));
    // Refusing must also keep the saved flag, otherwise the unsaved changes would no longer be
    // asked about.
    QCOMPARE(f.pm.work_is_saved(), !unsaved);
}

// The source number selects a case of the switch in the test, so both must be changed together.
// The first word of the expected text tells which member of the result is compared.
void TestMainWindow::clipboard_image_is_found_in_order_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("expected"); // "image WxH", "bytes", "file NAME", or empty for none
    QTest::newRow("image data before a file URL") << 0 << QStringLiteral("image 11x7");
    QTest::newRow("PNG bytes") << 1 << QStringLiteral("bytes image/png");
    QTest::newRow("PNG bytes without a header, then JPEG bytes") << 2 << QStringLiteral("bytes image/jpeg");
    // The first image file decides: the loader tells why it cannot be shown.
    QTest::newRow("file URLs") << 3 << QStringLiteral("file broken.png");
    QTest::newRow("quoted path, upper-case extension, line break") << 4 << QStringLiteral("file photo.PNG");
    QTest::newRow("text naming a PDF") << 5 << QString();
    QTest::newRow("URL of a text file, then of a missing image") << 6 << QString();
}

void TestMainWindow::clipboard_image_is_found_in_order()
{
    QFETCH(int, source);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString image_file = dir.filePath(QStringLiteral("photo.PNG"));
    QVERIFY(filled(9, 9).save(image_file, "PNG"));
    const QString broken_file = dir.filePath(QStringLiteral("broken.png"));
    write_file(broken_file, "not an image");
    const QString text_file = dir.filePath(QStringLiteral("notes.txt"));
    write_file(text_file, "texte");

    // The contents are passed straight to the lookup, so neither a window nor the system clipboard
    // is involved.
    QMimeData contents;
    const QByteArray png_bytes = encoded(filled(5, 4), "PNG");
    // Inside this method the variable hides the function of the same name at the top.
    const QByteArray jpeg_bytes = encoded(filled(6, 3), "JPEG");
    switch (source) {
    case 0:
        // The direct image is 11x7 and the file's picture is 9x9, so the size reveals which one
        // was taken.
        contents.setImageData(filled(11, 7));
        contents.setUrls({ QUrl::fromLocalFile(image_file) });
        break;
    case 1:
        contents.setData(QStringLiteral("image/png"), png_bytes);
        break;
    case 2:
        // The type claims PNG but the content is not one, so the lookup has to go on to the JPEG
        // bytes instead of trusting the label.
        contents.setData(QStringLiteral("image/png"), "garbage");
        contents.setData(QStringLiteral("image/jpeg"), jpeg_bytes);
        break;
    case 3:
        contents.setUrls({ QUrl::fromLocalFile(broken_file), QUrl::fromLocalFile(image_file) });
        break;
    case 4:
        // Gives the path in double quotes followed by a line break. Both must be stripped before
        // the file can be found, and the .PNG ending must match whatever its case.
        contents.setText(QStringLiteral("\"%1\"\n").arg(image_file));
        break;
    case 5:
        contents.setText(dir.filePath(QStringLiteral("rapport.pdf")));
        break;
    case 6:
        // The first file exists but is no image, and the second has an image extension but was
        // never created. Neither may be returned.
        contents.setUrls({ QUrl::fromLocalFile(text_file), QUrl::fromLocalFile(dir.filePath("absente.jpg")) });
        break;
    }
    const ClipboardPicture found = find_clipboard_picture(&contents);
    // Checked for every row. The branches below only tell which kind of picture was found and are
    // skipped when none is expected.
    QCOMPARE(found.is_empty(), expected.isEmpty());
    if (expected.startsWith(QLatin1String("image"))) {
        QCOMPARE(QStringLiteral("image %1x%2").arg(found.image.width()).arg(found.image.height()), expected);
    } else if (expected.startsWith(QLatin1String("bytes"))) {
        QCOMPARE(found.bytes, expected.endsWith(QLatin1String("png")) ? png_bytes : jpeg_bytes);
    } else if (expected.startsWith(QLatin1String("file"))) {
        // Only the file name is compared, because the directory is different on every run.
        QCOMPARE(QStringLiteral("file ") + QFileInfo(found.file).fileName(), expected);
    }
}

void TestMainWindow::clipboard_without_image_shows_a_warning_toast()
{
    MainWindowFixture f;
    QApplication::clipboard()->setText(QStringLiteral("rien"));
    f.window->on_import_clipboard_shortcut();
    bool warned = false;
    for (ToastNotification *toast : ToastManager::get_instance().toasts()) {
        // The parent check ties the toast to this window, so one left by another test cannot
        // satisfy the search.
        warned = warned
            || (toast->parentWidget() == f.window.get()
                && toast->message() == QStringLiteral("Aucune image détectée dans le presse-papiers")
                && toast->notification_type() == QStringLiteral("warning"));
    }
    QVERIFY(warned);
}

void TestMainWindow::image_dropped_on_a_canvas_becomes_the_background_data()
{
    QTest::addColumn<int>("tab"); // the canvas dropped on: 0 the plan view, 1 the annotation canvas
    QTest::addColumn<bool>("as_file"); // a file URL, else image data (with a URL beside it)
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QString>("answer"); // to the question the mark's removal asks
    QTest::addColumn<bool>("replaced");
    QTest::newRow("image data on the annotation canvas") << 1 << false << false << QStringLiteral("Oui") << true;
    QTest::newRow("file URL on the annotation canvas") << 1 << true << false << QStringLiteral("Oui") << true;
    QTest::newRow("image data on the plan view") << 0 << false << false << QStringLiteral("Oui") << true;
    QTest::newRow("file URL on the plan view") << 0 << true << false << QStringLiteral("Oui") << true;
    // Unsaved work asks nothing more: one undo gives it back.
    QTest::newRow("unsaved work, replaced") << 1 << false << true << QStringLiteral("Oui") << true;
    QTest::newRow("marks kept") << 0 << true << true << QStringLiteral("Annuler") << false;
}

void TestMainWindow::image_dropped_on_a_canvas_becomes_the_background()
{
    QFETCH(int, tab);
    QFETCH(bool, as_file);
    QFETCH(bool, unsaved);
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    MainWindowFixture f;
    f.window->resize(900, 700);
    f.window->show();
    QTemporaryDir dir;
    const QString dropped_file = dir.filePath(QStringLiteral("photo.JPG"));
    // The picture that should win is 64x48 and the competing one 30x20, so the size of the
    // background shows which was used.
    QVERIFY(filled(64, 48).save(dropped_file, "JPEG"));
    const QString other_file = dir.filePath(QStringLiteral("autre.png"));
    QVERIFY(filled(30, 20).save(other_file, "PNG"));

    // The wall must survive every drop, while the annotation placed next goes away only if the
    // background is replaced.
    f.pm.document().insert_plan_object(std::make_shared<WallModel>());
    f.place_sample(QStringLiteral("1"));
    f.window->tab_bar->setCurrentIndex(tab);
    // Set after the objects are inserted, so that the row alone decides the saved state, whatever
    // the insertions did to it.
    if (unsaved)
        f.context.mark_as_unsaved();
    else
        f.pm.set_work_is_saved(true);
    if (!answer.isEmpty())
        f.boxes.answer(answer);

    QMimeData data;
    if (as_file) {
        // The first name is not an image and is passed over. photo.JPG is the first image in the
        // list and must win over autre.png behind it.
        data.setUrls({ QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt"))),
            QUrl::fromLocalFile(dropped_file), QUrl::fromLocalFile(other_file) });
    } else {
        data.setImageData(filled(64, 48));
        data.setUrls({ QUrl::fromLocalFile(other_file) });
    }
    // The cast gives both branches of the conditional one common pointer type.
    QGraphicsView *canvas
        = tab == 0 ? static_cast<QGraphicsView *>(f.window->plan_drawer_tab_widget->plan_view) : f.window->canvas_view;
    // In Qt a drop follows an accepted drag enter, and a graphics view receives both through its
    // viewport, so the events are sent there in that order. Both point to data, which must outlive
    // them.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &drop);

    // A drop kept out goes on to Qt's own handling, which has nothing to do with it.
    if (replaced)
        QVERIFY(drop.isAccepted());
    // Exactly one question in every row, so unsaved work adds none of its own.
    QCOMPARE(f.boxes.requests().size(), 1);
    QCOMPARE(f.boxes.requests().first().title, QStringLiteral("Remplacer l'image de fond"));
    QCOMPARE(f.window->tab_bar->currentIndex(), tab);
    QCOMPARE(f.pm.plan_objects().size(), size_t(1));
    QCOMPARE(f.pm.annotations().empty(), replaced);
    QGraphicsPixmapItem *background = f.context.background_image_item.get();
    if (replaced) {
        QVERIFY(background);
        QCOMPARE(background->pixmap().size(), QSize(64, 48));
        QCOMPARE(f.pm._original_pil_image_cache().size(), QSize(64, 48));
        QVERIFY(!f.pm.work_is_saved());
        // The file keeps its own bytes for the save; a picture from memory has none.
        QCOMPARE(f.pm.state.background_file.bytes.isEmpty(), !as_file);
    } else {
        // After a refusal the cached picture must be null too: the dropped image may not be stored
        // before the question is answered.
        QVERIFY(!background);
        QVERIFY(f.pm._original_pil_image_cache().isNull());
    }
}

void TestMainWindow::apply_theme_reads_the_setting()
{
    MainWindowFixture f;
    QCOMPARE(f.context.current_theme, QStringLiteral("dark"));
    QCOMPARE(f.window->current_theme_palette, THEMES.value("dark"));
    f.context.settings_manager->set(QStringLiteral("theme"), "light");
    // The checks follow an explicit call, as the test does not rely on a changed setting being
    // applied by itself.
    f.window->apply_theme();
    QCOMPARE(f.context.current_theme, QStringLiteral("light"));
    QCOMPARE(f.window->current_theme_palette, THEMES.value("light"));
    QCOMPARE(f.window->styleSheet(), get_stylesheet(QStringLiteral("light"), f.window->default_font_family));
}

void TestMainWindow::fit_ignores_an_empty_scene()
{
    MainWindowFixture f;
    f.window->resize(800, 600);
    // With nothing in the scene there is no rectangle to scale to, so the view must keep exactly
    // this transform.
    const QTransform before = f.window->canvas_view->transform();
    f.window->fit_annotation_view();
    QCOMPARE(f.window->canvas_view->transform(), before);

    f.context.scene->addRect(0, 0, 4000, 3000);
    f.window->fit_annotation_view();
    // m11 is the horizontal scale. Showing 4000 units in a window 800 pixels wide needs about 0.2
    // or less, well below 1.
    QVERIFY(f.window->canvas_view->transform().m11() < 1.0);
}

void TestMainWindow::toggle_dock_flips_visibility()
{
    MainWindowFixture f;
    auto *dock = new QDockWidget(QStringLiteral("Outils"), f.window.get());
    f.window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    // A child of a hidden window never counts as visible, so the window must be shown before the
    // dock's state means anything. The window owns the dock as its parent.
    f.window->show();
    QVERIFY(dock->isVisible());
    f.window->toggle_dock(dock);
    QVERIFY(!dock->isVisible());
    f.window->toggle_dock(dock);
    QVERIFY(dock->isVisible());
    // A null dock must simply be ignored. There is nothing to compare, so reaching the end of the
    // test is the check.
    f.window->toggle_dock(nullptr);
}

// Because the Q_OBJECT class is defined in a .cpp file, its moc output has to be included after
// the class for the slots to be found and linked.
QUORVIN_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
