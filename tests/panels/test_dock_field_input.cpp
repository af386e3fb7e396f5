#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "editor/custom_spin_box.h"
#include "foundation/unified_history_manager.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/shape_properties_panel.h"
#include "project/annotation_models.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"
#include "support/window_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The scroll area of the dock page around the widget: the nearest one that can scroll.
QScrollArea *page_area(QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (area && area->verticalScrollBar()->maximum() > 0)
            return area;
    }
    return nullptr;
}

std::shared_ptr<AnnotationRecord> star_shape()
{
    auto shape = std::make_shared<ShapeModel>();
    shape->shape_type = QStringLiteral("étoile");
    shape->size = 80;
    shape->line_width = 3;
    shape->color_hex = QStringLiteral("#E67E22");
    return shape;
}

std::shared_ptr<AnnotationRecord> sample_mark()
{
    auto probe = std::make_shared<AnnotationModel>();
    probe->number = QStringLiteral("P1");
    probe->line_style = QStringLiteral("Plein");
    probe->box_size = 40;
    return probe;
}

// The real window at laptop size on the annotation tab with one object selected, whose page in
// the properties dock is taller than the dock.
struct LaptopWindow
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    std::string id;

    bool open(const std::shared_ptr<AnnotationRecord> &record)
    {
        if (!f.show_active(1))
            return false;
        w.resize(1366, 720);
        id = new_record_id().toStdString();
        record->set_field("id", id);
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(f.context.scene, annotation_record_id(*record));
        item->setSelected(true);
        return QTest::qWaitFor([this] { return w.height() == 720 && m.current_panel->isVisible(); });
    }

    // The record as the project holds it now (an edit may have replaced it).
    std::shared_ptr<AnnotationRecord> record() const
    {
        for (const auto &held : f.pm.annotations()) {
            if (held->get_field("id") == Json(id))
                return held;
        }
        return nullptr;
    }
    // Scrolls the page so that the widget is under a pointer at its centre, once the page has
    // settled (its slide in ended, its layout done); says whether it is.
    bool bring_into_view(QWidget *widget) const
    {
        return QTest::qWaitFor([this, widget] {
            if (m.anim_group && m.anim_group->state() == QAbstractAnimation::Running)
                return false;
            if (QScrollArea *area = page_area(widget))
                area->ensureWidgetVisible(widget);
            QWidget *top = widget->window();
            QWidget *hit = top->childAt(widget->mapTo(top, widget->rect().center()));
            return hit && (hit == widget || widget->isAncestorOf(hit));
        });
    }
    Json field(const char *key) const { return record()->get_field(key); }
    int entries() const { return f.context.unified_history_manager->undo_count(); }
    int undone() const { return f.context.unified_history_manager->redo_count(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : static_cast<QWidget *>(&w), key, modifiers);
    }
};

// A field of a page: the widget that takes the wheel and the record's key it edits.
struct DockField
{
    std::function<std::shared_ptr<AnnotationRecord>()> record;
    std::function<QWidget *(PropertiesManager &)> widget;
    const char *key;
};

DockField dock_field(const QString &kind)
{
    if (kind == QLatin1String("step box"))
        return { star_shape, [](PropertiesManager &m) -> QWidget * { return m.shape_panel->size_spin->spin_box; },
            "size" };
    if (kind == QLatin1String("combo box"))
        return { sample_mark, [](PropertiesManager &m) -> QWidget * { return m.probe_panel->linestyle_combo; },
            "line_style" };
    return { star_shape, [](PropertiesManager &m) -> QWidget * { return m.shape_panel->filled_check; }, "is_filled" };
}

} // namespace

class TestDockFieldInput : public QObject
{
    Q_OBJECT

private slots:
    void wheel_data();
    void wheel();
    void history_keys_from_a_field_data();
    void history_keys_from_a_field();
    void changed_history_keys_from_a_field();
    void held_step_key_data();
    void held_step_key();
};

void TestDockFieldInput::wheel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("notches");
    QTest::addColumn<bool>("edits"); // one entry per notch, the page still; else nothing and the page scrolls
    for (const char *kind : { "step box", "combo box", "check box" }) {
        const bool takes_the_wheel = QByteArray(kind) != "check box";
        // From "Plein", the first line style, two notches down reach the last.
        const int notches = QByteArray(kind) == "combo box" ? -2 : 3;
        QTest::newRow(qPrintable(QStringLiteral("%1, unfocused").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << false << notches << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, focused").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << true << notches << takes_the_wheel;
    }
}

// The wheel turned over a field of a page taller than the dock: a field the user has not given
// the focus lets the page scroll and changes nothing (nor takes the focus); a focused one takes
// one step per notch, one history entry each.
void TestDockFieldInput::wheel()
{
    QFETCH(QString, kind);
    QFETCH(bool, focused);
    QFETCH(int, notches);
    QFETCH(bool, edits);
    const DockField field = dock_field(kind);
    LaptopWindow lw;
    QVERIFY(lw.open(field.record()));
    QWidget *widget = field.widget(lw.m);
    QVERIFY(QTest::qWaitFor([&] { return page_area(widget) != nullptr; }));
    QScrollArea *area = page_area(widget);
    QScrollBar *bar = area->verticalScrollBar();
    QVERIFY(lw.bring_into_view(widget));
    // Where the page is to scroll, the wheel turns the way it has room to.
    if (!edits)
        notches = bar->value() < bar->maximum() ? -std::abs(notches) : std::abs(notches);

    QWidget *canvas = lw.w.canvas_view;
    QWidget *holder = focused ? widget : canvas;
    holder->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), holder);
    const Json before = lw.field(field.key);
    const int scrolled_from = bar->value();
    turn_wheel(widget, widget->rect().center(), notches);

    QCOMPARE(QApplication::focusWidget(), holder);
    if (edits) {
        QCOMPARE(lw.entries(), std::abs(notches));
        QCOMPARE(bar->value(), scrolled_from);
        const Json expected = kind == QLatin1String("step box") ? Json(before.get<int>() + notches)
                                                                : Json(QStringLiteral("Pointillés").toStdString());
        QCOMPARE(lw.field(field.key), expected);
    } else {
        QCOMPARE(lw.entries(), 0);
        QCOMPARE(lw.field(field.key), before);
        QVERIFY2(bar->value() != scrolled_from, qPrintable(QString::number(bar->value())));
    }
}

void TestDockFieldInput::history_keys_from_a_field_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("redo_key");
    for (const char *edit :
        { "wheel on the step box", "wheel on the combo box", "plus button", "typed number", "typed box size" }) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Ctrl+Y").arg(QLatin1String(edit))))
            << QString::fromLatin1(edit) << int(Qt::Key_Y);
        QTest::newRow(qPrintable(QStringLiteral("%1, Ctrl+Shift+Z").arg(QLatin1String(edit))))
            << QString::fromLatin1(edit) << int(Qt::Key_Z);
    }
}

// With the focus left in the field the edit was made in, the window's undo and redo keys act on
// the shared history, as Édition → Annuler does. Typed text not yet confirmed is confirmed
// first: the key takes it back as one entry, and redo brings it again.
void TestDockFieldInput::history_keys_from_a_field()
{
    QFETCH(QString, edit);
    QFETCH(int, redo_key);
    const bool on_shape = edit.contains(QLatin1String("step box")) || edit == QLatin1String("plus button");
    LaptopWindow lw;
    QVERIFY(lw.open(on_shape ? star_shape() : sample_mark()));
    ShapePropertiesPanel *shape = lw.m.shape_panel;
    ProbePropertiesPanel *probe = lw.m.probe_panel;

    QWidget *field = nullptr;
    const char *key = nullptr;
    Json edited;
    if (on_shape) {
        field = shape->size_spin->spin_box;
        key = "size";
        edited = 81;
    } else if (edit == QLatin1String("wheel on the combo box")) {
        field = probe->linestyle_combo;
        key = "line_style";
        edited = "Tirets";
    } else if (edit == QLatin1String("typed number")) {
        field = probe->number_edit;
        key = "number";
        edited = "P7";
    } else {
        field = probe->box_size_spin->spin_box;
        key = "box_size";
        edited = 66;
    }
    const Json start = lw.field(key);
    QVERIFY(lw.bring_into_view(field));
    field->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), field);

    if (edit.startsWith(QLatin1String("wheel"))) {
        turn_wheel(field, field->rect().center(), edit.contains(QLatin1String("combo")) ? -1 : 1);
        QCOMPARE(lw.entries(), 1);
    } else if (edit == QLatin1String("plus button")) {
        QTest::mouseClick(shape->size_spin->plus_button, Qt::LeftButton);
        QCOMPARE(lw.entries(), 1);
    } else {
        auto *line = qobject_cast<QLineEdit *>(field);
        if (auto *box = qobject_cast<QAbstractSpinBox *>(field))
            box->selectAll();
        else
            line->selectAll();
        QTest::keyClicks(field, edit == QLatin1String("typed number") ? QStringLiteral("P7") : QStringLiteral("66"));
        QCOMPARE(lw.entries(), 0); // not confirmed yet
    }
    QCOMPARE(QApplication::focusWidget(), field);

    lw.press(Qt::Key_Z);
    QCOMPARE(lw.field(key), start);
    QCOMPARE(lw.entries(), 0);
    QCOMPARE(lw.undone(), 1);
    QCOMPARE(QApplication::focusWidget(), field);

    lw.press(Qt::Key(redo_key), redo_key == Qt::Key_Z ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QCOMPARE(lw.field(key), edited);
    QCOMPARE(lw.entries(), 1);
    QCOMPARE(lw.undone(), 0);
}

// Keys set in the preferences work from a field as the defaults do: Ctrl+U as "Annuler" undoes
// the typed number instead of erasing the field's line, as a line edit does with it.
void TestDockFieldInput::changed_history_keys_from_a_field()
{
    LaptopWindow lw;
    Json keys = Json::object();
    keys["ann_undo"] = "Ctrl+U";
    keys["ann_redo"] = "Ctrl+J";
    lw.f.context.settings_manager->set(QStringLiteral("preferences.shortcuts"), keys);
    lw.w.apply_shortcuts();
    lw.w.update_unified_undo_redo_actions();
    QVERIFY(lw.open(sample_mark()));
    QLineEdit *field = lw.m.probe_panel->number_edit;
    QVERIFY(lw.bring_into_view(field));
    field->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("P7"));

    lw.press(Qt::Key_U);
    QCOMPARE(lw.field("number"), Json("P1"));
    QCOMPARE(field->text(), QStringLiteral("P1"));
    QCOMPARE(lw.undone(), 1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

    lw.press(Qt::Key_J);
    QCOMPARE(lw.field("number"), Json("P7"));
    QCOMPARE(lw.entries(), 1);
    QCOMPARE(lw.undone(), 0);
}

void TestDockFieldInput::held_step_key_data()
{
    QTest::addColumn<bool>("releases_between");
    QTest::addColumn<QString>("end");
    QTest::newRow("repeats alone, released") << false << "release";
    QTest::newRow("a release before each repeat, released") << true << "release";
    QTest::newRow("focus to the canvas") << false << "focus";
    QTest::newRow("selection cleared") << true << "selection";
}

// Up held in a step box repeats the step, as a held "+" does, and like it makes one history
// entry, at the release, or where the hold ends otherwise (the focus or the selection moves on).
// One Ctrl+Z then restores the start.
void TestDockFieldInput::held_step_key()
{
    QFETCH(bool, releases_between);
    QFETCH(QString, end);
    LaptopWindow lw;
    QVERIFY(lw.open(star_shape()));
    QSpinBox *size = lw.m.shape_panel->size_spin->spin_box;
    size->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(size));

    hold_key_down(&lw.w, Qt::Key_Up, 30, releases_between);
    QCOMPARE(lw.entries(), 0);
    QVERIFY(size->value() > 80 + 1);
    if (end == QLatin1String("release"))
        release_key(&lw.w, Qt::Key_Up);
    else if (end == QLatin1String("focus"))
        lw.w.canvas_view->setFocus(Qt::MouseFocusReason);
    else
        lw.f.context.scene->clearSelection();
    QCOMPARE(lw.entries(), 1);
    const Json reached = lw.field("size");
    QVERIFY2(reached.get<int>() > 80 + 1, reached.dump().c_str());

    // Nothing trails behind: the box repeats no more, and a release after the end adds nothing.
    QTest::qWait(300);
    release_key(&lw.w, Qt::Key_Up);
    QCOMPARE(lw.entries(), 1);
    QCOMPARE(lw.field("size"), reached);

    lw.press(Qt::Key_Z);
    QCOMPARE(lw.field("size"), Json(80));
    QCOMPARE(lw.entries(), 0);
}

QUORVIN_TEST_MAIN(TestDockFieldInput)
#include "test_dock_field_input.moc"
