/*
 * Drives the export of the annotated scene to a PNG file through export_as_image(), with scripted
 * answers in place of the user's, and checks the file, toasts, errors, history and overlay.
 * ExportFixture builds a window around a small scene. A test scripts its answers and sets its
 * spies first, then starts the export. The write goes on in a worker thread after
 * export_as_image() has returned, so results are read once pm.export_worker is null again. One
 * test runs ExportImageWorker alone, with neither window nor manager.
 */
#include "editor/canvas_view.h"
#include "foundation/loading_overlay.h"
#include "project/annotation_models.h"
#include "project/export_history_manager.h"
#include "project/export_image_worker.h"
#include "project/export_preview_dialog.h"
#include "project/export_service.h"
#include "project/plan_models.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QDir>
#include <QGraphicsScene>
#include <QImageReader>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

// Stands for an export still being written until the test lets it end.
class BusyThread : public QThread
{
public:
    // Starts with no permits, so run() blocks until the test releases one.
    QSemaphore release;

protected:
    void run() override { release.acquire(); }
};

// Takes one argument of each recorded emission, in order, so that a single comparison checks both
// how many there were and what they said.
QStringList texts(const QSignalSpy &spy, int index = 0)
{
    QStringList result;
    for (const QList<QVariant> &call : spy)
        result << call.at(index).toString();
    return result;
}

// A main window whose annotation scene shows a 20 x 10 background, with every box answered.
struct ExportFixture : MainWindowFixture
{
    ExportFixture()
    {
        QImage photo(20, 10, QImage::Format_RGBA8888);
        photo.fill(QColor(30, 160, 60));
        // The manager's cache and the scene get the same photo, so both agree on the 20 x 10 size
        // that the expected sizes rest on.
        pm.set_original_pil_image_cache(photo);
        auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(QPixmap::fromImage(photo));
        // Below the default depth of 0, so that marks added later are drawn over the background.
        item->setZValue(-100);
        context.scene->addItem(item);
        context.background_image_item = item;
        // No figure for free memory: the memory question then stays away, whatever the machine
        // running the test has left.
        context.export_service->set_free_memory_query([] { return std::optional<quint64>(); });
        boxes.dialog_result = QDialog::Accepted;
    }
    // The body runs before `folder` and the window are destroyed, so a worker still writing has
    // its directory and its manager until it ends, for at most 20 seconds.
    ~ExportFixture() { QTRY_VERIFY_WITH_TIMEOUT(!pm.export_worker, 20000); }
    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }
    void choose_quality(const QString &quality)
    {
        // The hook gets whichever dialog is shown; the cast leaves all but the options dialog
        // untouched.
        boxes.on_dialog = [quality](QDialog &dialog) {
            if (auto *options = qobject_cast<ExportPreviewDialog *>(&dialog))
                options->quality_combo()->setCurrentText(quality);
        };
    }
    // Runs the flow and waits until the written file has been reported.
    bool export_and_wait()
    {
        // A true result only means that the write was started. qWaitFor keeps the event loop
        // running, which the worker's signals need to reach this thread. Running out of time gives
        // a warning, and the checks that follow in the test then show what is lacking.
        const bool started = pm.export_as_image();
        if (started && !QTest::qWaitFor([this] { return !pm.export_worker; }, 20000))
            qWarning("the export did not finish");
        return started;
    }

    QTemporaryDir folder;
};

} // namespace

// Qt Test fills the rows of X from the slot X_data and runs X once for each row. The class has no
// data members, so no test leans on what an earlier one left in it.
class TestProjectExport : public QObject
{
    Q_OBJECT

private slots:
    void empty_scene_is_refused();
    void exports_at_the_chosen_quality_data();
    void exports_at_the_chosen_quality();
    void suffix_rule_data();
    void suffix_rule();
    void second_export_while_one_runs();
    void failed_write_leaves_no_file();
    void full_disk_part_way_leaves_no_file();
    void memory_question_declined_stops_with_its_toast();
    void nothing_to_render_is_refused_once();
    void cancelled_dialogs_stop_silently();
    void worker_reports_in_order_data();
    void worker_reports_in_order();
    void the_figure_under_the_overlay_takes_no_edit();
};

void TestProjectExport::empty_scene_is_refused()
{
    MainWindowFixture f;
    // A wall in the plan does not count as something to export: the refusal comes all the same.
    f.pm.document().insert_plan_object(std::make_shared<WallModel>());
    QSignalSpy warnings(&f.signals_, &ProjectSignals::toast_warning);
    QVERIFY(!f.pm.export_as_image());
    QCOMPARE(texts(warnings), QStringList { QStringLiteral("La scène est vide.") });
    // The refusal comes before the options dialog, so the user answers nothing in vain.
    QVERIFY(f.boxes.dialog_titles().isEmpty());
}

void TestProjectExport::exports_at_the_chosen_quality_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("template_name");
    // The 20 x 10 background at scale 3 is 60 x 30; the picture is 200 pixels larger each way,
    // hence 260 x 230.
    QTest::newRow("Normal renders at 3") << QStringLiteral("Normal") << QSize(260, 230)
                                         << QStringLiteral("PNG - Normal qualité");
    // An empty quality leaves the dialog at its own preset. At scale 5 the background is 100 x 50,
    // and with the same 200 pixels more the picture is 300 x 250.
    QTest::newRow("default Haute renders at 5")
        << QString() << QSize(300, 250) << QStringLiteral("PNG - Haute qualité");
}

void TestProjectExport::exports_at_the_chosen_quality()
{
    QFETCH(QString, quality);
    QFETCH(QSize, size);
    QFETCH(QString, template_name);
    ExportFixture f;
    if (!quality.isEmpty())
        f.choose_quality(quality);
    f.boxes.answer_file(f.path(QStringLiteral("relevé.png")));
    QSignalSpy successes(&f.signals_, &ProjectSignals::toast_success);
    QList<int> progress_during_render;
    // Takes a sample at the moment the flow asks for the scene. The list compared below, a single
    // 30, shows that the request is made once and that the overlay has already reached that step.
    connect(&f.signals_, &ProjectSignals::request_export_scene_data, this, [&] {
        if (LoadingOverlay *overlay = LoadingOverlayManager::get_instance().overlay())
            progress_during_render << overlay->progress_value();
    });

    // The history may hold entries from before this test, so only the change in its size is
    // checked.
    const size_t earlier = f.pm.export_history->history().size();
    QVERIFY(f.export_and_wait());
    QCOMPARE(f.boxes.dialog_titles(), QStringList { QStringLiteral("Options d'export") });
    QCOMPARE(progress_during_render, QList<int> { 30 });
    QImageReader reader(f.path(QStringLiteral("relevé.png")));
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), size);
    QCOMPARE(texts(successes), QStringList { QStringLiteral("Image exportée\u00a0: relevé.png") });
    QVERIFY(!LoadingOverlayManager::get_instance().overlay()->isVisible());

    const Json &history = f.pm.export_history->history();
    // The history is capped: a full one stays at MAX_HISTORY when the new entry comes in, instead
    // of growing by one. The newest entry stands at index 0.
    QCOMPARE(history.size(), std::min(earlier + 1, size_t(ExportHistoryManager::MAX_HISTORY)));
    QCOMPARE(QString::fromStdString(history.at(0).at("template").get<std::string>()), template_name);
    QCOMPARE(QString::fromStdString(history.at(0).at("path").get<std::string>()), f.path(QStringLiteral("relevé.png")));
    QVERIFY(QFile::exists(QDir(f.pm.app_data_dir()).filePath(QString::fromLatin1(ExportHistoryManager::FILE_NAME))));
}

void TestProjectExport::suffix_rule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension gets .png") << QStringLiteral("plan") << QStringLiteral("plan.png");
    // The suffix is recognised in either case, and the name stays as typed.
    QTest::newRow("upper-case .PNG is kept") << QStringLiteral("PLAN.PNG") << QStringLiteral("PLAN.PNG");
    // The foreign extension is kept as part of the name, so the file still ends in the suffix of
    // what it holds.
    QTest::newRow("another extension gets .png") << QStringLiteral("plan.jpg") << QStringLiteral("plan.jpg.png");
}

void TestProjectExport::suffix_rule()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    ExportFixture f;
    f.boxes.answer_file(f.path(typed));
    QVERIFY(f.export_and_wait());
    const SaveFileRequest &request = f.boxes.save_file_requests().first();
    QCOMPARE(request.title, QStringLiteral("Enregistrer l'image sous..."));
    QCOMPARE(request.filter, QStringLiteral("Image PNG (*.png)"));
    QCOMPARE(request.default_suffix, QStringLiteral("png"));
    // The exact list also shows that no second file, such as one under the typed name, was left
    // beside the right one.
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::Files), QStringList { written });
}

void TestProjectExport::second_export_while_one_runs()
{
    ExportFixture f;
    BusyThread running;
    running.start();
    // Planted as the manager's worker, the blocked thread makes the next call a second export.
    f.pm.export_worker = &running;
    // With a file name ready, an export that wrongly went on would write second.png, which the
    // check below would find.
    f.boxes.answer_file(f.path(QStringLiteral("second.png")));
    QSignalSpy warnings(&f.signals_, &ProjectSignals::toast_warning);

    QVERIFY(!f.pm.export_as_image());
    QCOMPARE(texts(warnings),
        QStringList { QStringLiteral("Un export est déjà en cours. Veuillez attendre qu'il se termine.") });
    // The refusal must neither replace nor forget the worker that is still busy.
    QCOMPARE(f.pm.export_worker.data(), &running);
    QVERIFY(running.isRunning());
    QVERIFY(!LoadingOverlayManager::get_instance().overlay()->isVisible());
    QVERIFY(!QFile::exists(f.path(QStringLiteral("second.png"))));

    // The thread has to end before `running` is destroyed, since destroying a running QThread
    // aborts the program. The permit comes first: without it wait() would block for ever.
    running.release.release();
    running.wait();
    // No export ends here to reset the pointer, and the fixture's destructor waits for it to be
    // null.
    f.pm.export_worker = nullptr;
}

void TestProjectExport::failed_write_leaves_no_file()
{
    ExportFixture f;
    // A folder in the way: the file cannot be written there.
    QVERIFY(QDir(f.folder.path()).mkdir(QStringLiteral("blocked.png")));
    f.boxes.answer_file(f.path(QStringLiteral("blocked.png")));
    QSignalSpy errors(&f.signals_, &ProjectSignals::request_error_display);
    QSignalSpy successes(&f.signals_, &ProjectSignals::toast_success);
    // A copy, not a reference: it is compared with the history as it stands after the failure.
    const Json earlier = f.pm.export_history->history();

    // The export does start; the failure comes later, from the write, and is reported by signal.
    QVERIFY(f.export_and_wait());
    QCOMPARE(errors.count(), 1);
    // Argument 0 is the error itself, 1 the action that failed and 2 the title of the box.
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("l'export de l'image"));
    QCOMPARE(errors.at(0).at(2).toString(), QStringLiteral("Erreur d'Export"));
    QVERIFY(!errors.at(0).at(0).value<UserError>().message.isEmpty());
    QCOMPARE(successes.count(), 0);
    QCOMPARE(f.pm.export_history->history(), earlier);
    // QDir::Files leaves out the blocking folder, and QDir::Hidden would bring up a temporary file
    // with a leading dot.
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestProjectExport::full_disk_part_way_leaves_no_file()
{
    ExportFixture f;
    // The disk fills up once the file holds its first bytes.
    ExportImageWorker::set_write_fault_hook([](qint64 offset) { return offset > 40 ? ENOSPC : 0; });
    // The hook is static and so outlives this test. The guard takes it away on every way out,
    // including the early return of a failed check, before another test writes a file.
    const auto no_fault = qScopeGuard([] { ExportImageWorker::set_write_fault_hook({}); });
    f.boxes.answer_file(f.path(QStringLiteral("plein.png")));
    QSignalSpy errors(&f.signals_, &ProjectSignals::request_error_display);
    QSignalSpy successes(&f.signals_, &ProjectSignals::toast_success);
    const Json earlier = f.pm.export_history->history();

    QVERIFY(f.export_and_wait());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("l'export de l'image"));
    QCOMPARE(errors.at(0).at(2).toString(), QStringLiteral("Erreur d'Export"));
    // The system's own number travels to the box, which tells a full disk by it.
    const UserError error = errors.at(0).at(0).value<UserError>();
    QCOMPARE(error.system_error, ENOSPC);
    QVERIFY(error.is_os_error());
    QVERIFY2(error.reason.contains(QStringLiteral("plein.png")), qPrintable(error.reason));
    QCOMPARE(successes.count(), 0);
    QCOMPARE(f.pm.export_history->history(), earlier);
    // Neither the file nor the part written of it is left.
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!LoadingOverlayManager::get_instance().overlay()->isVisible());
}

void TestProjectExport::memory_question_declined_stops_with_its_toast()
{
    ExportFixture f;
    f.window->show();
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // Replaces the fixture's missing figure: a single free byte is too little for any picture, so
    // the question is asked.
    f.context.export_service->set_free_memory_query([] { return std::optional<quint64>(1); });
    f.boxes.answer(QStringLiteral("Non"));
    f.boxes.answer_file(f.path(QStringLiteral("x.png")));
    QSignalSpy errors(&f.signals_, &ProjectSignals::request_error_display);
    QSignalSpy warnings(&f.signals_, &ProjectSignals::toast_warning);

    // The user's own "Non" is no failure: the toast says the export stopped, no box follows.
    QVERIFY(!f.pm.export_as_image());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).toString(), QStringLiteral("Export annulé\u00a0: mémoire insuffisante"));
    QVERIFY(!LoadingOverlayManager::get_instance().overlay()->isVisible());
    QVERIFY(!f.pm.export_worker);
}

void TestProjectExport::nothing_to_render_is_refused_once()
{
    ExportFixture f;
    // Nobody answers the request for the scene, and no window stands in: there is no picture.
    f.context.export_service->set_scene_data_source({});
    // A null receiver and a null method match all: every connection of this signal is cut, the
    // window's included.
    QObject::disconnect(&f.signals_, &ProjectSignals::request_export_scene_data, nullptr, nullptr);
    f.boxes.answer_file(f.path(QStringLiteral("x.png")));
    QSignalSpy errors(&f.signals_, &ProjectSignals::request_error_display);

    QVERIFY(!f.pm.export_as_image());
    QCOMPARE(errors.count(), 1);
    const UserError error = errors.at(0).at(0).value<UserError>();
    QCOMPARE(error.reason, QStringLiteral("Impossible de générer l'image. La scène est peut-être vide."));
    // A refusal, with a title of its own, unlike the "Erreur d'Export" of a write that failed.
    QCOMPARE(error.kind, ErrorKind::Refused);
    QCOMPARE(errors.at(0).at(2).toString(), QStringLiteral("Export impossible"));
    // One signal and one box: the same refusal is not shown twice.
    QCOMPARE(f.boxes.requests().size(), 1);
    QVERIFY(!f.pm.export_worker);
}

void TestProjectExport::cancelled_dialogs_stop_silently()
{
    ExportFixture f;
    f.pm.add_annotation(std::make_shared<AnnotationModel>());
    // Rejecting the options ends the flow before a file name is asked for.
    f.boxes.dialog_result = QDialog::Rejected;
    QVERIFY(!f.pm.export_as_image());
    QVERIFY(f.boxes.save_file_requests().isEmpty());
    f.boxes.dialog_result = QDialog::Accepted;
    // No answer was queued for the file dialog, which therefore counts as cancelled.
    QVERIFY(!f.pm.export_as_image()); // no file chosen
    QCOMPARE(f.boxes.save_file_requests().size(), 1);
    QVERIFY(f.boxes.requests().isEmpty());
}

void TestProjectExport::worker_reports_in_order_data()
{
    QTest::addColumn<bool>("with_picture");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<bool>("success");
    // The start at 50 and the end at 100, with no step between them.
    QTest::newRow("picture written") << true << QSize(30, 20) << QList<int> { 50, 100 } << true;
    // Four bands: the progress moves as each of the first three is written.
    QTest::newRow("progress follows the bands")
        << true << QSize(200, 4 * png_band_writer::band_height(200, 3)) << QList<int> { 50, 62, 75, 87, 100 } << true;
    // Without a picture the worker fails before its first progress report, so the list stays
    // empty.
    QTest::newRow("no picture") << false << QSize(30, 20) << QList<int> {} << false;
}

void TestProjectExport::worker_reports_in_order()
{
    QFETCH(bool, with_picture);
    QFETCH(QSize, size);
    QFETCH(QList<int>, progress);
    QFETCH(bool, success);
    QTemporaryDir folder;
    QImage picture(size, QImage::Format_RGBX8888);
    picture.fill(Qt::blue);
    const QString path = QDir(folder.path()).filePath(QStringLiteral("w.png"));
    ExportImageWorker worker(with_picture ? picture : QImage(), path);
    QList<int> seen;
    // With `this` as context the lambda runs in the test's thread, through queued calls delivered
    // while finished.wait() runs the event loop. `seen` therefore needs no lock.
    connect(&worker, &ExportImageWorker::progress_updated, this,
        [&seen](int percent, const QString &) { seen << percent; });
    QSignalSpy finished(&worker, &ExportImageWorker::export_finished);
    worker.start();
    QVERIFY(finished.wait(10000));
    // export_finished is sent while the thread still runs; it must have ended before `worker` is
    // destroyed.
    worker.wait();
    // The bands share the range from 50 to 100. With four of them the first gives 50 + 50 / 4 =
    // 62.5, reported as 62, then come 75 and 87 (from 87.5), and 100 ends the list.
    QCOMPARE(seen, progress);
    QCOMPARE(finished.at(0).at(0).toBool(), success);
    if (success) {
        QCOMPARE(finished.at(0).at(1).toString(), path);
        QCOMPARE(QImage(path).size(), size);
    } else {
        QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Aucune image à sauvegarder."));
        QVERIFY(finished.at(0).at(2).value<QImage>().isNull());
    }
}

// Counts the paints a widget gets while `counting` says so.
class PaintCounter : public QObject
{
public:
    // The condition is asked again at each paint, so the caller opens and closes the counting
    // through variables it captured.
    explicit PaintCounter(std::function<bool()> counting)
        : counting_(std::move(counting))
    { }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && counting_())
            ++count;
        // The event is only counted, not consumed: the watched widget still paints.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> counting_;
};

// While the figure is made behind the overlay, the keys that would select its marks and ask to
// delete them reach nothing, and the window still repaints; the same keys work once it is done.
void TestProjectExport::the_figure_under_the_overlay_takes_no_edit()
{
    ExportFixture f;
    QVERIFY(f.show_active(1));
    QVERIFY(f.place_sample(QStringLiteral("1"), QPointF(10, 5)));
    // Starts from an empty selection, so that a selected item can only come from the keys sent
    // below.
    f.context.scene->clearSelection();
    InteractiveGraphicsView *canvas = f.window->canvas_view;
    canvas->setFocus();
    const std::size_t marks = f.pm.annotations().size();
    const qsizetype asked_before = f.boxes.requests().size();
    f.boxes.answer_file(f.path(QStringLiteral("held.png")));

    bool sent = false;
    bool returned = false;
    // -1 means not measured, which a plain 0 could not be told from.
    qsizetype selected_meanwhile = -1;
    PaintCounter painted([&] { return sent && !returned; });
    canvas->viewport()->installEventFilter(&painted);
    // export_as_image() holds this function until it returns, so a timer is what gets the keys in.
    // With interval 0 it fires each time the flow lets events run.
    QTimer during;
    during.setInterval(0);
    connect(&during, &QTimer::timeout, [&] {
        LoadingOverlay *overlay = LoadingOverlayManager::get_instance().overlay();
        // Acts once, and only at 30, the step at which the scene is being asked for.
        if (sent || returned || !overlay || !overlay->isVisible() || overlay->progress_value() != 30)
            return;
        // Set before the keys go out: if handling them runs the timer again, that call stops at
        // the test above.
        sent = true;
        QTest::keyClick(canvas->viewport(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(canvas->viewport(), Qt::Key_Delete);
        selected_meanwhile = f.context.scene->selectedItems().size();
        // This repaint counts only if it is carried out before export_as_image() returns.
        canvas->viewport()->update();
    });
    during.start();
    const bool started = f.pm.export_as_image();
    returned = true;
    during.stop();
    QVERIFY(started);
    QVERIFY(QTest::qWaitFor([&f] { return !f.pm.export_worker; }, 20000));
    // Without this, a run in which the keys never went out would pass the checks on marks and
    // boxes.
    QVERIFY(sent);
    QCOMPARE(selected_meanwhile, 0);
    QCOMPARE(f.boxes.requests().size(), asked_before);
    QCOMPARE(f.pm.annotations().size(), marks);
    QVERIFY(painted.count > 0);

    // The counter-check: the same keys now select the one mark, so the 0 above was due to the
    // overlay and not to keys that never work here.
    QTest::keyClick(canvas->viewport(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.context.scene->selectedItems().size(), 1);
}

QUORVIN_TEST_MAIN(TestProjectExport)
#include "test_project_export.moc"
