/*
 * Begins a drawing in the real main window, replaces the project or its photo under it, and checks
 * which questions the user is asked and what state is left. The data slot crosses operations,
 * drawings and answers, and each row builds its own Desk, opens a project, draws with the mouse
 * and takes a snapshot. Scripted answers must be queued before the operation runs, because the
 * boxes are answered during that call. The checks then compare the recorded requests, the project
 * manager's records and the tool's own points with the snapshot.
 */
#include "annotator/items/annotation_item_lookup.h"
#include "editor/canvas_view.h"
#include "editor/tools/base_polygon_tool.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "plan/tools/plan_wall_tool.h"
#include "project/plan_models.h"
#include "shell/ui_main_window.h"
#include "support/archive_fixture.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The constant holds UTF-8 bytes while recorded box titles are QStrings, so it is decoded here for
// the comparison.
const QString ABANDON_TITLE = QString::fromUtf8(PlanToolManager::ABANDON_TITLE);

// A project file of one wall over a small background, as the writer stores it.
QString write_project(const QString &path, const QString &wall_id)
{
    // At 64 by 48 the picture has room for the sample at (20, 20) and for outline corners up to
    // (50, 40).
    QImage image(64, 48, QImage::Format_RGBA8888);
    image.fill(QColor(20, 120, 200));
    // Only %1 varies, so two projects written here differ by their wall's id, and the plan alone
    // tells which one is open.
    const QString document = QStringLiteral(
        R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], "plan_objects": [{"type": "wall", "id": "%1", "p1": [0, 0], "p2": [100, 0]}], "annotations": []})")
                                 .arg(wall_id);
    // The picture's member name has to equal image_filename in the document above.
    const bool written = write_archive(path,
        { { QStringLiteral("project.json"), document.toUtf8() },
            { QStringLiteral("background_image.png"), png(image) } });
    // An empty path stands for a failed write; open_first tests both "second" paths for it before
    // it opens anything.
    return written ? path : QString();
}

// Ids are kept in the manager's order, so comparing two lists catches an added, a removed and a
// reordered object alike.
QStringList plan_ids(const ProjectManager &pm)
{
    QStringList ids;
    for (const auto &record : pm.plan_objects())
        ids << plan_record_id(*record);
    return ids;
}

QStringList annotation_ids(const ProjectManager &pm)
{
    QStringList ids;
    for (const auto &record : pm.annotations())
        ids << annotation_record_id(*record);
    return ids;
}

// The first project open in the window, saved, with a sample on its photo, and a second one on
// disk, as a project file and as an archive to recover.
struct Desk
{
    // Declared first because the paths below are built from it, and members are initialised in
    // declaration order. It is also destroyed last, after the window that has a project open from
    // this folder.
    QTemporaryDir files;
    MainWindowFixture f;
    // These references point into the fixture, so f has to stay declared above them.
    MainWindow &window = *f.window;
    PlanDrawerTab &plan = *window.plan_drawer_tab_widget;
    QString second = write_project(files.filePath(QStringLiteral("second.qvproj")), QStringLiteral("second-wall"));
    QString second_archive = write_project(files.filePath(QStringLiteral("second.zip")), QStringLiteral("second-wall"));
    // Borrowed from the tool manager by start(); drawn_points and outline_shown dereference it and
    // need start() to have run.
    BaseTool *tool = nullptr;

    bool open_first()
    {
        const QString first
            = write_project(files.filePath(QStringLiteral("first.qvproj")), QStringLiteral("first-wall"));
        if (second.isEmpty() || second_archive.isEmpty() || !f.pm.validate_and_open_project(first))
            return false;
        f.place_sample(QStringLiteral("1"), QPointF(20, 20));
        // Set after the sample is placed, so that an unsaved state seen later can only come from
        // the drawing.
        f.pm.set_work_is_saved(true);
        return true;
    }

    // Zones are drawn on the photo's canvas, rooms and walls on the plan's view. The casts give
    // both branches the common type that the conditional operator needs.
    QGraphicsView *view(const QString &drawing) const
    {
        return drawing == QLatin1String("zone outline") ? static_cast<QGraphicsView *>(window.canvas_view)
                                                        : static_cast<QGraphicsView *>(plan.plan_view);
    }

    void click(QGraphicsView *on, QPointF at)
    {
        send_canvas_mouse_at(on, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send_canvas_mouse_at(on, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }

    // The drawing begun by the mouse with its tool, on its own tab.
    void start(const QString &drawing)
    {
        const bool zone = drawing == QLatin1String("zone outline");
        // A failed QVERIFY only leaves this helper, so the caller has to ask currentTestFailed()
        // before it goes on.
        QVERIFY(f.show_active(zone ? 1 : 0));
        if (zone) {
            f.context.tool_manager->activate_tool(QStringLiteral("tool_zone"));
            tool = f.context.tool_manager->get_active_tool();
        } else {
            plan.tool_manager->activate_tool(
                drawing == QLatin1String("wall chain") ? QStringLiteral("tool_wall") : QStringLiteral("tool_room"));
            tool = plan.tool_manager->get_active_tool();
        }
        QGraphicsView *canvas = view(drawing);
        canvas->setFocus();
        if (drawing == QLatin1String("wall chain")) {
            // One wall already added, the chain open at its end.
            click(canvas, QPointF(200, 200));
            click(canvas, QPointF(400, 200));
        } else {
            // Three corners are enough for a polygon, so the Return pressed at the end of the test
            // would have something to finish if the outline had survived.
            for (const QPointF &corner : { QPointF(20, 10), QPointF(50, 10), QPointF(50, 40) })
                click(canvas, corner);
        }
        QVERIFY(tool->has_drawing_in_progress());
    }

    // Outline tools are recognised by their polygon base; whatever else is active is cast to the
    // wall tool unchecked, so another kind of drawing would need a branch of its own here and in
    // outline_shown.
    int drawn_points() const
    {
        if (const auto *outline = dynamic_cast<const BasePolygonTool *>(tool))
            return int(outline->points().size());
        return int(static_cast<const CreateWallTool *>(tool)->points.size());
    }
    // A polygon counts as shown while its preview item exists. The chain's preview line can exist
    // and be hidden, so its visibility is asked as well.
    bool outline_shown() const
    {
        if (const auto *outline = dynamic_cast<const BasePolygonTool *>(tool))
            return outline->preview_item() != nullptr;
        const QGraphicsLineItem *preview = static_cast<const CreateWallTool *>(tool)->preview_line.get();
        return preview && preview->isVisible();
    }

    void drop_image_on(QGraphicsView *canvas)
    {
        QImage image(80, 60, QImage::Format_RGBA8888);
        image.fill(Qt::darkRed);
        // The events keep only a pointer to this data, so it must outlive both sendEvent calls.
        QMimeData data;
        data.setImageData(image);
        const QPoint at = canvas->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &enter);
        // As in a real drag, the drop is sent only to a widget that accepted the enter.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &drop);
    }

    // Looks at the direct entries of each top-level menu, not inside submenus. The text must match
    // exactly, and null means that none did.
    QAction *menu_entry(const QString &text) const
    {
        for (QAction *menu : window.menuBar()->actions()) {
            if (!menu->menu())
                continue;
            for (QAction *entry : menu->menu()->actions()) {
                if (entry->text() == text)
                    return entry;
            }
        }
        return nullptr;
    }

    // The chooser's answer is queued before the key or the menu entry, which open the chooser
    // within the call. Any label not named here ends in the image drop.
    void run(const QString &operation, QGraphicsView *canvas)
    {
        if (operation == QLatin1String("Ctrl+O")) {
            f.boxes.answer_file(second);
            QTest::keyClick(canvas, Qt::Key_O, Qt::ControlModifier);
        } else if (operation == QLatin1String("Ctrl+Maj+N")) {
            QTest::keyClick(canvas, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (operation == QLatin1String("recovery")) {
            f.boxes.answer_file(second_archive);
            QAction *entry = menu_entry(QStringLiteral("Récupérer un projet depuis une archive..."));
            QVERIFY(entry);
            entry->trigger();
        } else {
            drop_image_on(canvas);
        }
    }
};

} // namespace

class TestDrawingGuard : public QObject
{
    Q_OBJECT

private slots:
    void drawing_never_crosses_into_another_project_data();
    void drawing_never_crosses_into_another_project();
};

// Gives 4 x 3 x 2 = 24 rows. The labels are also the values that run(), start() and view() compare
// with, so a label changed here has to change there too.
void TestDrawingGuard::drawing_never_crosses_into_another_project_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<QString>("answer");
    for (const char *operation : { "Ctrl+O", "Ctrl+Maj+N", "recovery", "image drop" }) {
        for (const char *drawing : { "room outline", "zone outline", "wall chain" }) {
            for (const char *answer : { "Oui", "Non" }) {
                QTest::addRow("%s, %s, %s", operation, drawing, answer)
                    << QString::fromLatin1(operation) << QString::fromLatin1(drawing) << QString::fromLatin1(answer);
            }
        }
    }
}

// A drawing begun over one project and the project replaced: the drawing question comes first;
// "Oui" drops the drawing before anything else (the save question of a chain's wall, or the
// question of a drop's mark, follows), so
// that nothing of it reaches the next project, not even by Return; "Non" stops the operation
// and changes nothing.
void TestDrawingGuard::drawing_never_crosses_into_another_project()
{
    QFETCH(QString, operation);
    QFETCH(QString, drawing);
    QFETCH(QString, answer);
    Desk d;
    QVERIFY(d.open_first());
    d.start(drawing);
    if (QTest::currentTestFailed())
        return;
    QGraphicsView *canvas = d.view(drawing);
    ProjectManager &pm = d.f.pm;
    const QString path = pm.current_project_path();
    // Taken once the drawing has begun, so for the wall chain this list already holds the wall
    // that the first two clicks added.
    const QStringList plan = plan_ids(pm);
    const QStringList annotations = annotation_ids(pm);
    const bool saved = pm.work_is_saved();
    const int points = d.drawn_points();
    // Only the chain has added something, its first wall.
    QCOMPARE(saved, drawing != QLatin1String("wall chain"));

    // A dropped picture asks no save question (an undo gives the work back) but whether its mark
    // may go.
    const bool drop = operation == QLatin1String("image drop");
    // Answers are queued in the order the boxes appear. "Oui" with a wall chain and Ctrl+O uses
    // two, "Oui" then "Quitter sans sauvegarder"; with a zone outline it uses one. After "Non" the
    // second answer stays unused, since the operation ends at the first box.
    d.f.boxes.answer(answer);
    if (drop)
        d.f.boxes.answer(QStringLiteral("Oui"));
    else if (!saved)
        d.f.boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
    d.run(operation, canvas);
    if (QTest::currentTestFailed())
        return;

    const QList<MessageBoxRequest> &asked = d.f.boxes.requests();
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.first().title, ABANDON_TITLE);
    QCOMPARE(asked.first().text, QString::fromUtf8(PlanToolManager::ABANDON_TEXT));
    QCOMPARE(asked.first().parent.data(), static_cast<QWidget *>(&d.window));

    if (answer == QLatin1String("Non")) {
        QCOMPARE(asked.size(), 1);
        // No chooser was opened either, which shows that the drawing question comes before the
        // choice of a file.
        QVERIFY(d.f.boxes.open_file_requests().isEmpty());
        QCOMPARE(pm.current_project_path(), path);
        QCOMPARE(plan_ids(pm), plan);
        QCOMPARE(annotation_ids(pm), annotations);
        QCOMPARE(pm.work_is_saved(), saved);
        QVERIFY(d.tool->has_drawing_in_progress());
        QCOMPARE(d.drawn_points(), points);
        QVERIFY(d.outline_shown());
        return;
    }

    if (drop) {
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(1).title, QStringLiteral("Remplacer l'image de fond"));
    } else if (!saved) {
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(1).title, QStringLiteral("Modifications non enregistrées"));
    } else {
        QCOMPARE(asked.size(), 1);
    }
    QVERIFY(!d.tool->has_drawing_in_progress());
    QCOMPARE(d.drawn_points(), 0);
    QVERIFY(!d.outline_shown());
    // Return over the next project finishes nothing: no name asked, no object added.
    QTest::keyClick(canvas, Qt::Key_Return);
    QVERIFY(d.f.boxes.text_requests().isEmpty());

    if (operation == QLatin1String("image drop")) {
        // The photo and its marks are replaced; the plan is the same document and stays, with
        // the chain's wall already added.
        QVERIFY(annotation_ids(pm).isEmpty());
        QCOMPARE(plan_ids(pm), plan);
        return;
    }
    // The second project's annotation list is empty, as is a new project's, so any id found here
    // would be the first project's sample or a finished drawing.
    QVERIFY(annotation_ids(pm).isEmpty());
    if (operation == QLatin1String("Ctrl+Maj+N")) {
        QVERIFY(plan_ids(pm).isEmpty());
        QVERIFY(pm.current_project_path().isEmpty());
    } else {
        QCOMPARE(plan_ids(pm), QStringList { QStringLiteral("second-wall") });
        QCOMPARE(pm.current_project_path(), operation == QLatin1String("recovery") ? d.second_archive : d.second);
    }
}

// The Q_OBJECT class is defined in a source file and not in a header, so its moc output has to be
// included after it.
QUORVIN_TEST_MAIN(TestDrawingGuard)
#include "test_drawing_guard.moc"
