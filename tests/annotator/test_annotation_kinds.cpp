/*
 * Takes each annotation kind through the same user session in the real main window: move, panel
 * change and scale, with rotation and grouping where the kind allows them, then undo to the start
 * and redo to the end. kind_cases() says how each kind is made and driven, Desk gives access to
 * window, canvas, mouse and records, and check_agreement() compares records, canvas and export
 * after each step. The test keeps one JSON snapshot per step, so undo and redo are held against
 * the exact state they should reach. Later steps build on the earlier ones, so their order
 * matters.
 */
#include "annotator/annotator_tab.h"
#include "annotator/commands/scale_command.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/tools/edit_tool.h"
#include "editor/canvas_view.h"
#include "editor/commands/move_items_command.h"
#include "editor/custom_spin_box.h"
#include "editor/tools/tool_manager.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/properties_manager.h"
#include "project/export_service.h"
#include "project/record_conversions.h"
#include "support/annotation_records.h"
#include "support/canvas_pointer.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// One annotation kind as the table drives it: how its record is made, which panel field the
// user changes and to what, and what the kind can do.
struct KindCase
{
    const char *name;
    std::function<std::shared_ptr<AnnotationRecord>()> make;
    const char *panel_field; // object name of the field on the kind's properties page
    const char *record_field; // the record field it edits
    // The value must differ from what the record holds at that step, or there would be no change
    // to undo, and done() expects one new undo entry.
    int value;
    bool turns;
    // False for a kind the group command refuses; the test then checks that nothing changed at
    // all.
    bool groupable;
};

const QPointF AT(300, 300);

const std::vector<KindCase> &kind_cases()
{
    static const std::vector<KindCase> cases = {
        { "sample", [] { return make_sample(QStringLiteral("1"), AT); }, "box_size_spin", "box_size", 34, false, true },
        { "SV probe", [] { return make_probe(QStringLiteral("sv"), AT); }, "box_size_spin", "box_size", 30, false,
            true },
        { "ZPSO",
            [] {
                auto box = make_zpso({}, AT);
                box->end_positions = { AT + QPointF(60, 40) };
                box->end_pos = box->end_positions.front();
                return box;
            },
            "box_size_spin", "box_size", 30, false, false },
        { "text", [] { return make_text(QStringLiteral("Plafond fissuré"), AT); }, "font_size_spin", "font_size", 44,
            true, true },
        { "lead letter", [] { return make_plomb(QStringLiteral("B"), AT); }, "font_size_spin", "font_size", 44, true,
            false },
        { "shape", [] { return make_shape_record(AT); }, "size_spin", "size", 80, true, true },
        { "logo", [] { return make_logo_record(AT); }, "width_spin", "width", 120, true, true },
        { "highlight", [] { return make_highlight_record(QRectF(260, 270, 90, 60)); }, "opacity_slider", "alpha", 200,
            false, true },
        { "zone",
            [] {
                auto zone = make_zone_record(QRectF(250, 260, 110, 80));
                zone->show_contour = true;
                return zone;
            },
            "opacity_slider", "line_opacity", 60, false, true },
    };
    return cases;
}

// The real window on the annotation tab with the edit tool, a mouse on its canvas and the
// checks that the records, the items shown and the exported picture tell one story.
struct Desk
{
    // The fixture must stay first: the references below and the mouse are initialised from it, in
    // the order of declaration.
    MainWindowFixture f;
    QGraphicsScene &scene = *f.context.scene;
    InteractiveGraphicsView &canvas = *f.window->canvas_view;
    CanvasPointer mouse { canvas };
    UnifiedHistoryManager &history = *f.context.unified_history_manager;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;

    Desk() { f.show_annotation_canvas(); }

    EditTool &edit_tool()
    {
        return *dynamic_cast<EditTool *>(f.context.tool_manager->tool(QStringLiteral("tool_edit")));
    }

    void place(const std::shared_ptr<AnnotationRecord> &record)
    {
        f.pm.add_annotation(record);
    }
    AnnotationItemInterface *item_of(const QString &id) const
    {
        // Group members have a parent item and are passed over, so an id inside a group gives null
        // here; held() finds the record of such a member.
        for (QGraphicsItem *item : scene.items()) {
            if (!item->parentItem() && record_id_of_item(item) == id)
                return annotation_item_of(item);
        }
        return nullptr;
    }
    std::shared_ptr<AnnotationRecord> record(const QString &id) const
    {
        for (const auto &record : f.pm.annotations()) {
            if (annotation_record_id(*record) == id)
                return record;
        }
        return nullptr;
    }
    // The record with this id, also inside groups.
    std::shared_ptr<AnnotationRecord> held(const QString &id) const
    {
        // A std::function, because a lambda cannot name itself. It walks depth first, and the last
        // return spells out its type so that it matches the others.
        std::function<std::shared_ptr<AnnotationRecord>(const MemberList &)> find = [&](const MemberList &records) {
            for (const auto &record : records) {
                if (annotation_record_id(*record) == id)
                    return record;
                if (record->kind() == AnnotationKind::Group) {
                    if (auto member = find(static_cast<const GroupModel &>(*record).child_models))
                        return member;
                }
            }
            return std::shared_ptr<AnnotationRecord>();
        };
        return find(f.pm.annotations());
    }
    // The list keeps the project's order, so two snapshots differ even when records are merely
    // reordered.
    Json records_json() const
    {
        Json list = Json::array();
        for (const auto &record : f.pm.annotations())
            list.push_back(record->to_tagged_json());
        return list;
    }

    // A scene point where the item answers the handle and the edit tool would take it there.
    std::optional<QPointF> point_with(AnnotationItemInterface *item, HandleType handle)
    {
        // Tries whole coordinates two apart from the top-left, so bounds that begin at 259.5 are
        // tried at 260, 262 and on; a target narrower than that could be missed.
        const QRectF bounds = item->graphics_item()->sceneBoundingRect();
        for (double y = std::ceil(bounds.top()); y <= bounds.bottom(); y += 2) {
            for (double x = std::ceil(bounds.left()); x <= bounds.right(); x += 2) {
                const QPointF point(x, y);
                if (item->get_handle_at(point) != handle)
                    continue;
                // The item's own answer is not enough: something lying above could take the press,
                // so the tool's choice has to agree.
                if (edit_tool().find_item_and_handle(point).item == item)
                    return point;
            }
        }
        return std::nullopt;
    }
    QWidget *panel_field(const char *name) const
    {
        // Looks only in the page now shown, so the tested item must be selected first; null means
        // no page or no field of that name.
        QWidget *page = f.window->properties_manager->property_stack->currentWidget();
        return page ? page->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    }
};

// The item shows the record it holds, where a new item made from that record would stand.
void compare_with_fresh(QGraphicsItem *live, QGraphicsItem *fresh, const QString &where)
{
    const QList<QGraphicsItem *> live_children = live->childItems();
    const QList<QGraphicsItem *> fresh_children = fresh->childItems();
    QCOMPARE(live_children.size(), fresh_children.size());
    // Group members are compared pair by pair in child order. A failed QVERIFY2 returns only from
    // its own call, so each level has to ask currentTestFailed() before going on.
    for (qsizetype i = 0; i < live_children.size(); ++i) {
        compare_with_fresh(live_children[i], fresh_children[i], where + QStringLiteral(" member"));
        if (QTest::currentTestFailed())
            return;
    }
    // Each edge and size may differ by less than a millionth, which lets rounding in different
    // calculations pass.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.left() - b.left()) < 1e-6 && std::abs(a.top() - b.top()) < 1e-6
            && std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
    };
    const auto text = [](const QRectF &r) {
        return QStringLiteral("(%1, %2, %3 x %4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(live->scenePos() == fresh->scenePos(), qPrintable(where));
    QVERIFY2(live->rotation() == fresh->rotation(), qPrintable(where));
    QVERIFY2(near(live->boundingRect(), fresh->boundingRect()),
        qPrintable(QStringLiteral("%1: bounds %2 instead of %3")
                       .arg(where, text(live->boundingRect()), text(fresh->boundingRect()))));
    QVERIFY2(near(live->sceneBoundingRect(), fresh->sceneBoundingRect()),
        qPrintable(QStringLiteral("%1: scene bounds %2 instead of %3")
                       .arg(where, text(live->sceneBoundingRect()), text(fresh->sceneBoundingRect()))));
}

// Records, canvas and export agree: every record has exactly one item showing it, placed and
// sized as a new item of that record would be, and the exported picture of the canvas is the
// picture of new items made from the records. The new items stand in the canvas's own scene
// (the live ones hidden meanwhile), since a view gives drop shadows its own rounding.
void check_agreement(Desk &d, const QString &step)
{
    QStringList record_ids;
    for (const auto &record : d.f.pm.annotations())
        record_ids << annotation_record_id(*record);
    // Only top-level items that show a record count. Both lists are sorted because the scene gives
    // items by stacking order, and comparing lists rather than sets also catches a record shown
    // twice.
    QStringList shown_ids;
    for (QGraphicsItem *item : d.scene.items()) {
        if (!item->parentItem() && record_of_item(item))
            shown_ids << record_id_of_item(item);
    }
    record_ids.sort();
    shown_ids.sort();
    QVERIFY2(record_ids == shown_ids, qPrintable(step));

    const QImage exported = d.f.context.export_service->create_final_image(1);
    QVERIFY2(!exported.isNull(), qPrintable(step));

    // Hiding an item deselects it, so the selection is noted now and set again at the end; the
    // blocker keeps the scene from announcing these passing changes.
    const QList<QGraphicsItem *> selected = d.scene.selectedItems();
    const QSignalBlocker quiet(&d.scene);
    std::vector<std::pair<QGraphicsItem *, QGraphicsItem *>> pairs;
    for (const auto &record : d.f.pm.annotations()) {
        AnnotationItemInterface *live = d.item_of(annotation_record_id(*record));
        QVERIFY2(live, qPrintable(step));
        QVERIFY2(live->model()->to_json() == record->to_json(), qPrintable(step + QStringLiteral(": item's record")));
        // The new item gets its own deep copy, so it can neither lean on nor touch the project's
        // record, and the live item's z value, so that both pictures stack alike.
        QGraphicsItem *fresh = create_annotation_item(record->deep_copy(), &d.f.pm);
        fresh->setZValue(live->graphics_item()->zValue());
        pairs.emplace_back(live->graphics_item(), fresh);
    }
    for (const auto &[live, fresh] : pairs) {
        live->hide();
        d.scene.addItem(fresh);
    }
    for (const auto &[live, fresh] : pairs) {
        compare_with_fresh(live, fresh, step);
        // Leaves the loop but not the function: the new items still have to be deleted and the
        // live ones shown again.
        if (QTest::currentTestFailed())
            break;
    }
    const QImage expected = QTest::currentTestFailed() ? QImage() : d.f.context.export_service->create_final_image(1);
    for (const auto &[live, fresh] : pairs) {
        delete fresh;
        live->show();
    }
    for (QGraphicsItem *item : selected)
        item->setSelected(true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(exported == expected, qPrintable(step + QStringLiteral(": export differs from the records")));
}

} // namespace

class TestAnnotationKinds : public QObject
{
    Q_OBJECT

private slots:
    void every_kind_takes_part_in_every_edit_data();
    void every_kind_takes_part_in_every_edit();
};

void TestAnnotationKinds::every_kind_takes_part_in_every_edit_data()
{
    QTest::addColumn<int>("kind");
    for (int i = 0; i < int(kind_cases().size()); ++i)
        QTest::newRow(kind_cases()[size_t(i)].name) << i;
}

void TestAnnotationKinds::every_kind_takes_part_in_every_edit()
{
    QFETCH(int, kind);
    const KindCase &c = kind_cases()[size_t(kind)];
    Desk d;
    const std::shared_ptr<AnnotationRecord> made = c.make();
    const QString id = annotation_record_id(*made);
    d.place(made);
    // The partner for grouping stands at (700, 700), well away from the tested record around (300,
    // 300), so that each can be pressed on its own.
    auto partner = make_shape_record(QPointF(700, 700), 40);
    d.place(partner);
    const Json start = d.records_json();
    check_agreement(d, QStringLiteral("start"));

    // states[i] is the snapshot after step i, with the start at 0, and steps holds the names in
    // the same order.
    std::vector<Json> states { start };
    QStringList steps { QStringLiteral("start") };
    const auto done = [&](const QString &step) {
        // Compared before the push, so after the first step one state and one undo entry match:
        // each step must add exactly one entry, and placing the records must have added none. A
        // failure here leaves only the lambda, hence the checks after each done().
        QCOMPARE(d.history.undo_count(), int(states.size()));
        states.push_back(d.records_json());
        steps << step;
        check_agreement(d, step);
    };

    // Move by the edit tool.
    const std::optional<QPointF> body = d.point_with(d.item_of(id), HandleType::BODY);
    QVERIFY(body);
    const QPointF delta(40, 30);
    // The expected record comes from the command's own static function on a deep copy, so this
    // checks that the mouse route ends in the same record, not the arithmetic itself.
    auto expected = d.record(id)->deep_copy();
    MoveItemsCommand::move_record(*expected, delta.x(), delta.y());
    d.mouse.drag(*body, *body + delta);
    QCOMPARE(d.record(id)->to_json(), expected->to_json());
    done(QStringLiteral("move"));
    if (QTest::currentTestFailed())
        return;

    // A property changed through the kind's panel.
    QVERIFY(d.item_of(id)->graphics_item()->isSelected());
    QWidget *field = d.panel_field(c.panel_field);
    QVERIFY2(field, c.panel_field);
    // Either widget type will do; a field of another type fails the test instead of being passed
    // over.
    if (auto *spin = qobject_cast<CustomSpinBox *>(field))
        spin->setValue(c.value);
    else if (auto *slider = qobject_cast<QSlider *>(field))
        slider->setValue(c.value);
    else
        QFAIL("unknown field");
    QCOMPARE(d.record(id)->get_field(c.record_field).get<int>(), c.value);
    done(QStringLiteral("panel"));
    if (QTest::currentTestFailed())
        return;

    // Scale about the middle of the selection.
    const QPointF centre = d.item_of(id)->graphics_item()->sceneBoundingRect().center();
    expected = d.record(id)->deep_copy();
    ScaleCommand::scale_record(*expected, 1.5, centre);
    // The tab is given only the factor and finds the centre from the selection, so the record
    // matches only if that is the centre computed above.
    d.tab.on_scale_slider_released(1.5);
    QCOMPARE(d.record(id)->to_json(), expected->to_json());
    done(QStringLiteral("scale"));
    if (QTest::currentTestFailed())
        return;

    if (c.turns) {
        const std::optional<QPointF> handle = d.point_with(d.item_of(id), HandleType::ROTATION);
        QVERIFY(handle);
        QPointF position;
        QVERIFY(record_conversion::point_from(d.record(id)->get_field("position"), position));
        // The handle stands above the item at angle 0, so pulling it to the right of the position
        // turns the record to 90 degrees; the check allows less than 1 degree of error.
        d.mouse.drag(*handle, position + QPointF(100, 0));
        QVERIFY2(std::abs(d.record(id)->get_field("angle").get<double>() - 90.0) < 1.0,
            qPrintable(QString::fromStdString(d.record(id)->get_field("angle").dump())));
        done(QStringLiteral("rotate"));
        if (QTest::currentTestFailed())
            return;
    }

    // Group with another object, then drag the group.
    const std::optional<QPointF> partner_body = d.point_with(d.item_of(partner->id), HandleType::BODY);
    QVERIFY(partner_body);
    d.mouse.click(*d.point_with(d.item_of(id), HandleType::BODY));
    // The plain click leaves one item selected and the Shift click adds the partner, which makes
    // the 2 checked below.
    d.mouse.click(*partner_body, Qt::ShiftModifier);
    QCOMPARE(d.scene.selectedItems().size(), qsizetype(2));
    const Json before_group = d.records_json();
    d.tab.group_selection();
    if (!c.groupable) {
        // A group admits neither lead letters nor ZPSO boxes: nothing changes.
        QCOMPARE(d.records_json(), before_group);
        // No state was pushed, so the count stays one below: start, move, panel and scale make 4
        // states and 3 undo entries for the ZPSO box.
        QCOMPARE(d.history.undo_count(), int(states.size()) - 1);
        check_agreement(d, QStringLiteral("group refused"));
    } else {
        // The group replaces its two members at the top level, so from here on the tested record
        // is reached through held(), as record() would return null.
        QCOMPARE(d.f.pm.annotations().size(), std::size_t(1));
        const QString group_id = annotation_record_id(*d.f.pm.annotations().front());
        done(QStringLiteral("group"));
        if (QTest::currentTestFailed())
            return;
        expected = d.held(id)->deep_copy();
        MoveItemsCommand::move_record(*expected, -25, 45);
        const std::optional<QPointF> grip = d.point_with(d.item_of(group_id), HandleType::BODY);
        QVERIFY(grip);
        d.mouse.drag(*grip, *grip + QPointF(-25, 45));
        QCOMPARE(d.held(id)->to_json(), expected->to_json());
        done(QStringLiteral("drag the group"));
        if (QTest::currentTestFailed())
            return;
    }

    // Back step by step to the start, then forward again to the end.
    for (int i = int(states.size()) - 1; i > 0; --i) {
        // Undoing step i must give states[i - 1]: with start and move only, the one undo goes from
        // states[1] to states[0].
        QVERIFY(d.history.undo());
        QCOMPARE(d.records_json(), states[size_t(i) - 1]);
        check_agreement(d, QStringLiteral("undo ") + steps[i]);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!d.history.can_undo());
    for (size_t i = 1; i < states.size(); ++i) {
        QVERIFY(d.history.redo());
        QCOMPARE(d.records_json(), states[i]);
        check_agreement(d, QStringLiteral("redo ") + steps[qsizetype(i)]);
        if (QTest::currentTestFailed())
            return;
    }
}

QUORVIN_TEST_MAIN(TestAnnotationKinds)
#include "test_annotation_kinds.moc"
