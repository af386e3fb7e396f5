/*
 * Checks that marks made on the annotation canvas land on the layer that is active at the time.
 * LayeredCanvas owns the window and the project, sends mouse events to the canvas and queues the
 * dialog answers a tool will ask for, so a test picks a layer row, calls place_with and reads the
 * record at the back of the project's list. The first test runs from a table of tools and rows and
 * also duplicates the mark. The second starts from an unticked layer and follows the tick, the
 * stored visibility and the drawn item.
 */
#include "annotator/annotator_tab.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/svsd_relation_dialog.h"
#include "annotator/zpso_dialog.h"
#include "editor/tools/tool_manager.h"
#include "project/annotation_models.h"
#include "shell/layer_manager_widget.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QAction>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real window with a second layer "Calque 2" beside "Calque 1" and one sample on
// "Calque 1" for the tools that link to samples; every tool is used on the canvas as the user
// uses it, its dialogs answered by the test.
struct LayeredCanvas
{
    // Declared before the window, so the folder holding logo.png is removed after the window is
    // gone.
    QTemporaryDir dir;
    MainWindowFixture f;
    // Members are initialised in the order of declaration: this reference and the canvas pointer
    // read f.window, so both must stay below f.
    LayerManagerWidget &layers = *f.window->annotator_layer_manager;
    QGraphicsView *canvas = f.window->canvas_view;
    QString sample_id;

    LayeredCanvas()
    {
        f.show_annotation_canvas();
        layers.add_layer();
        // The sample sits at (500, 500), well away from the gestures of place_with, which stay
        // between (200, 200) and (280, 260).
        sample_id = record_id_of_item(f.place_sample(QStringLiteral("1"), QPointF(500, 500)));
    }

    QString layer_id(int row) const { return f.pm.layers().at(row).id; }
    void make_active(int row) { layers.layer_list->setCurrentRow(row); }

    void mouse(QEvent::Type type, QPointF at) { send_canvas_mouse_at(canvas, type, at, Qt::LeftButton); }
    void click(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from);
        // A stop halfway gives the tool a move before the final one: from (200, 200) to (260, 240)
        // it passes (230, 220).
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    // Ticks the sample in whichever link dialog the tool opens.
    void tick_the_sample()
    {
        // Both settings must be in place before the tool runs, because the dialog opens and closes
        // inside the tool's own call.
        f.boxes.dialog_result = QDialog::Accepted;
        f.boxes.on_dialog = [](QDialog &dialog) {
            QListWidget *rows = nullptr;
            if (auto *zpso = dynamic_cast<ZPSODialog *>(&dialog))
                rows = zpso->list_widget();
            else if (auto *links = dynamic_cast<SVSDRelationDialog *>(&dialog))
                rows = links->list_widget();
            // For a dialog of neither kind rows stays null and the loop does nothing.
            for (int row = 0; rows && row < rows->count(); ++row)
                rows->item(row)->setCheckState(Qt::Checked);
        };
    }

    // Uses the tool once at the canvas's middle.
    void place_with(const QString &tool)
    {
        const QPointF at(200, 200);
        if (tool == QLatin1String("tool_sv") || tool == QLatin1String("tool_sd") || tool == QLatin1String("tool_zpso"))
            tick_the_sample();
        if (tool == QLatin1String("tool_text"))
            f.boxes.answer_text(QStringLiteral("Bonjour"));
        if (tool == QLatin1String("tool_zone"))
            f.boxes.answer_text(QStringLiteral("Cuisine"));
        if (tool == QLatin1String("tool_logo")) {
            const QString logo = dir.filePath(QStringLiteral("logo.png"));
            write_file(logo, small_png());
            f.boxes.answer_file(logo);
        }
        if (tool == QLatin1String("tool_highlight"))
            f.window->annotator_tab_widget->highlight_shape_mode = QStringLiteral("rectangle");
        // The ZPSO tool opens its dialog as it becomes active.
        f.context.tool_manager->activate_tool(tool);
        // Three gestures and one exception: a drag for the two area tools, corner clicks for the
        // zone, a single click for the others, and none for tool_zpso, whose work is done by the
        // activation above.
        if (tool == QLatin1String("tool_prelevement") || tool == QLatin1String("tool_highlight")) {
            drag(at, at + QPointF(60, 40));
        } else if (tool == QLatin1String("tool_zone")) {
            click(at);
            click(at + QPointF(80, 0));
            click(at + QPointF(80, 60));
            // The double click on the third corner closes the outline (200, 200), (280, 200),
            // (280, 260).
            send_canvas_mouse_at(canvas, QEvent::MouseButtonDblClick, at + QPointF(80, 60), Qt::LeftButton);
        } else if (tool != QLatin1String("tool_zpso")) {
            click(at);
        }
        // Going back to the edit tool keeps later steps, such as selecting and duplicating, from
        // running with a creation tool still active.
        f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    }

    // The record the last step added.
    std::shared_ptr<AnnotationRecord> newest() const { return f.pm.annotations().back(); }
    QString layer_of(const std::shared_ptr<AnnotationRecord> &record) const
    {
        return annotation_record_layer_id(*record);
    }
};

} // namespace

class TestMarksOnLayers : public QObject
{
    Q_OBJECT

private slots:
    void every_new_mark_goes_to_the_active_layer_data();
    void every_new_mark_goes_to_the_active_layer();
    void a_mark_placed_on_a_hidden_layer_shows_it();
};

void TestMarksOnLayers::every_new_mark_goes_to_the_active_layer_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("active_row");
    // Eleven tools times two layer rows make 22 runs; each run builds a fresh LayeredCanvas.
    for (const char *tool : { "tool_prelevement", "tool_sv", "tool_sd", "tool_zpso", "tool_text", "tool_plomb",
             "tool_shape", "tool_logo", "tool_amiante", "tool_highlight", "tool_zone" }) {
        for (int row : { 0, 1 })
            QTest::addRow("%s, Calque %d", tool, row + 1) << QString::fromLatin1(tool) << row;
    }
}

void TestMarksOnLayers::every_new_mark_goes_to_the_active_layer()
{
    QFETCH(QString, tool);
    QFETCH(int, active_row);
    LayeredCanvas c;
    c.make_active(active_row);
    // The sample placed by the constructor is already counted, so the checks compare with this
    // number and not with zero.
    const std::size_t before = c.f.pm.annotations().size();
    c.place_with(tool);
    QCOMPARE(c.f.pm.annotations().size(), before + 1);
    const auto placed = c.newest();
    QCOMPARE(c.layer_of(placed), c.layer_id(active_row));

    // A duplicate stays on its original's layer, whichever layer is active then.
    c.make_active(1 - active_row);
    c.f.context.scene->clearSelection();
    // Selected alone after the clear, so the duplicate action has just this mark to copy.
    find_annotation_item(c.f.context.scene, annotation_record_id(*placed))->setSelected(true);
    c.f.window->actions.value(QStringLiteral("ann_duplicate"))->trigger();
    QCOMPARE(c.f.pm.annotations().size(), before + 2);
    // Proves that the record at the back is the copy, without which the layer check below could be
    // reading the original.
    QVERIFY(annotation_record_id(*c.newest()) != annotation_record_id(*placed));
    QCOMPARE(c.layer_of(c.newest()), c.layer_id(active_row));
}

void TestMarksOnLayers::a_mark_placed_on_a_hidden_layer_shows_it()
{
    LayeredCanvas c;
    c.make_active(1);
    // Unticking the row is how a user hides the layer; the next check confirms that the tick
    // reached the project before the tool is used.
    c.layers.layer_list->item(1)->setCheckState(Qt::Unchecked);
    QVERIFY(!c.f.pm.layers().at(1).visible);
    c.place_with(QStringLiteral("tool_shape"));
    const auto placed = c.newest();
    QCOMPARE(c.layer_of(placed), c.layer_id(1));
    // Otherwise the mark would vanish at the next refresh of the layers.
    QVERIFY(c.f.pm.layers().at(1).visible);
    QCOMPARE(c.layers.layer_list->item(1)->checkState(), Qt::Checked);
    QVERIFY(find_annotation_item(c.f.context.scene, annotation_record_id(*placed))->isVisible());
    // Showing it again refilled the layer list: "Calque 2" stays the active layer.
    QCOMPARE(c.layers.get_active_layer_id(), c.layer_id(1));
    // A second mark proves that the active layer holds in use, beyond what the list reports.
    c.place_with(QStringLiteral("tool_text"));
    QCOMPARE(c.layer_of(c.newest()), c.layer_id(1));
}

QUORVIN_TEST_MAIN(TestMarksOnLayers)
#include "test_marks_on_layers.moc"
