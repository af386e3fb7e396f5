/*
 * Checks that size limits on annotation records hold wherever a record can come in or grow:
 * rebuilding from JSON, loading a project, pasting, editing in the panel and scaling. The first
 * test compares limit_violation() with exact messages on both sides of each bound. The later ones
 * drive the real window through LimitsDesk and check that a refusal leaves records and undo
 * history alone and shows a toast. Loading differs from pasting: it drops the oversized records
 * and keeps the rest, while a paste is refused whole. The last test covers text within the limit
 * but too large for a blurred shadow.
 */
#include "annotator/annotator_tab.h"
#include "annotator/clipboard_records.h"
#include "annotator/clipboard_service.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_text_item.h"
#include "editor/canvas_view.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "panels/properties_manager.h"
#include "panels/text_properties_panel.h"
#include "project/annotation_limits.h"
#include "project/project_document.h"
#include "support/annotation_records.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QTabBar>
#include <QTest>

namespace {

Json tagged(const std::shared_ptr<AnnotationRecord> &record)
{
    return record->to_tagged_json();
}

// Makes `count` distinct points, used both as arrow tips and as outline points; fan(3) gives
// (0,0), (1,2), (2,4).
PointList fan(int count)
{
    PointList tips;
    for (int i = 0; i < count; ++i)
        tips.push_back(QPointF(i, 2 * i));
    return tips;
}

// Gives an empty string when there is no toast. The manager is shared by the whole process, so the
// tests compare the full message, not just its presence.
QString last_toast_text()
{
    const auto toasts = ToastManager::get_instance().toasts();
    return toasts.isEmpty() ? QString() : toasts.last()->message();
}

// The window on the annotation tab, with a clipboard of its own.
struct LimitsDesk
{
    // Declared before the window so that it is in place when the window is built and is destroyed
    // after it.
    ScopedMemoryClipboard clipboard;
    MainWindowFixture f;
    QGraphicsScene &scene = *f.context.scene;

    LimitsDesk()
    {
        ToastManager::get_instance().set_time_scale(0.01);
        f.window->tab_bar->setCurrentIndex(1);
    }
    // Relies on add_annotation() putting the item on the scene at once, with no rebuild. The
    // lookup may give null, and callers use the result without checking, so the record must be of
    // a kind that gets an item.
    QGraphicsItem *place(const std::shared_ptr<AnnotationRecord> &record)
    {
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        return item;
    }
    // Counts undo steps, so a test can tell a refused change (still 0) from one applied as a
    // single step (1).
    int entries() const { return f.context.unified_history_manager->undo_count(); }
};

} // namespace

class TestRecordLimits : public QObject
{
    Q_OBJECT

private slots:
    void each_limit_data();
    void each_limit();
    void loading_leaves_out_oversized_records();
    void paste_refuses_oversized_records();
    void panel_and_scale_refuse_to_go_beyond();
    void large_texts_paint_without_the_blur();
};

// Each row holds a record at or within its bound, one past it, and the exact message for the
// second. The pairs 10000/10001 or 100/101 show that the bound itself is still allowed.
void TestRecordLimits::each_limit_data()
{
    QTest::addColumn<Json>("within");
    QTest::addColumn<Json>("beyond");
    QTest::addColumn<QString>("reason");

    const auto text = [](int length) { return tagged(make_text(QString(length, QLatin1Char('a')))); };
    QTest::newRow("text length") << text(10000) << text(10001) << "le texte compte 10001 caractères (au plus 10000)";
    // 10000 of these characters take 20000 bytes in UTF-8, so a limit counted in bytes would
    // wrongly refuse the first record of the row.
    const auto accents = [](int length) {
        auto zpso = make_zpso({});
        zpso->text = QString(length, QChar(0x00E9)); // two UTF-8 bytes each, one character
        return tagged(zpso);
    };
    QTest::newRow("characters, not bytes")
        << accents(10000) << accents(10001) << "le texte compte 10001 caractères (au plus 10000)";
    const auto arrows = [](int count) {
        auto sample = make_sample(QStringLiteral("1"));
        sample->end_positions = fan(count);
        return tagged(sample);
    };
    QTest::newRow("arrows") << arrows(100) << arrows(101) << "la marque compte 101 flèches (au plus 100)";
    const auto outline = [](int count) {
        auto zone = make_zone_record(QRectF(0, 0, 10, 10));
        zone->points = fan(count);
        return tagged(zone);
    };
    QTest::newRow("outline") << outline(10000) << outline(10001) << "le contour compte 10001 points (au plus 10000)";
    // Changes the record it is given, so each call gets a fresh one. set_field() has to accept the
    // oversized value, since the check under test comes later.
    const auto field = [](std::shared_ptr<AnnotationRecord> record, const char *name, int value) {
        record->set_field(name, value);
        return tagged(record);
    };
    QTest::newRow("font size") << field(make_text(QStringLiteral("t")), "font_size", 1000)
                               << field(make_text(QStringLiteral("t")), "font_size", 1001)
                               << "« font_size » vaut 1001 (au plus 1000)";
    // The bound applies to the magnitude: -1001 is below 1000 but still refused, and the message
    // keeps the sign.
    QTest::newRow("box size") << field(make_sample(QStringLiteral("1")), "box_size", 1000)
                              << field(make_sample(QStringLiteral("1")), "box_size", -1001)
                              << "« box_size » vaut -1001 (au plus 1000)";
    QTest::newRow("shape size") << field(make_shape_record({ 0, 0 }), "size", 10000)
                                << field(make_shape_record({ 0, 0 }), "size", 10001)
                                << "« size » vaut 10001 (au plus 10000)";
    QTest::newRow("logo width") << field(make_logo_record({ 0, 0 }), "width", 10000)
                                << field(make_logo_record({ 0, 0 }), "width", 250000)
                                << "« width » vaut 250000 (au plus 10000)";
    QTest::newRow("line width") << field(make_shape_record({ 0, 0 }), "line_width", 500)
                                << field(make_shape_record({ 0, 0 }), "line_width", 501)
                                << "« line_width » vaut 501 (au plus 500)";
    // The text sits two groups deep beside a harmless shape, so the check has to descend through
    // both levels. The message is the same as for a text on its own.
    const auto grouped = [](int length) {
        return tagged(GroupModel::from_members({ make_shape_record({ 0, 0 }),
            GroupModel::from_members({ make_text(QString(length, QLatin1Char('b'))) }) }));
    };
    QTest::newRow("inside a nested group")
        << grouped(10000) << grouped(10001) << "le texte compte 10001 caractères (au plus 10000)";
}

void TestRecordLimits::each_limit()
{
    QFETCH(Json, within);
    QFETCH(Json, beyond);
    QFETCH(QString, reason);
    // One tag serves both records, because a row builds them with the same helper and they differ
    // only in size.
    const std::string tag = within["type"].get<std::string>();
    const auto fits = make_annotation_record(tag, within);
    const auto too_much = make_annotation_record(tag, beyond);
    // Building the oversized record must succeed: the limit is reported by limit_violation(), not
    // by the factory. The check also guards the dereferences below.
    QVERIFY(fits && too_much);
    QCOMPARE(annotation_limits::limit_violation(*fits), std::nullopt);
    QCOMPARE(annotation_limits::limit_violation(*too_much), std::optional<QString>(reason));
}

void TestRecordLimits::loading_leaves_out_oversized_records()
{
    auto kept = make_text(QStringLiteral("Salon"));
    auto long_text = make_text(QString(200000, QLatin1Char('x')));
    auto fan_out = make_sample(QStringLiteral("1"));
    fan_out->end_positions = fan(200000);
    Json document = Json::object();
    // The good record comes first and the two bad ones follow; the errors are expected in document
    // order, the text before the sample.
    document["annotations"] = Json::array({ tagged(kept), tagged(long_text), tagged(fan_out) });
    const project_document::LoadedProject loaded = project_document::build_loaded_project(document);
    QCOMPARE(loaded.annotations.size(), std::size_t(1));
    QCOMPARE(annotation_record_id(*loaded.annotations.front()), kept->id);
    QCOMPARE(loaded.errors.size(), std::size_t(2));
    QCOMPARE(loaded.errors[0].id, long_text->id);
    QCOMPARE(loaded.errors[0].error, QStringLiteral("le texte compte 200000 caractères (au plus 10000)"));
    QCOMPARE(loaded.errors[1].error, QStringLiteral("la marque compte 200000 flèches (au plus 100)"));
    QCOMPARE(
        project_document::load_error_toast(loaded), QStringLiteral("2 annotation(s) n'ont pas pu être chargée(s)"));
}

void TestRecordLimits::paste_refuses_oversized_records()
{
    LimitsDesk d;
    // Puts the records on the desk's own clipboard as text and pastes them, so they go through the
    // same reading as a real paste. Returns whether the paste was accepted.
    const auto pasted = [&d](const AnnotationList &records) {
        d.clipboard.clipboard.stored = clipboard_records::annotation_clipboard_text(records);
        return d.f.context.clipboard_service->paste_selection(true);
    };
    // The short text alone would fit, but one oversized record blocks the whole paste: nothing is
    // added and no undo step appears.
    QVERIFY(!pasted({ make_text(QStringLiteral("court")), make_text(QString(200000, QLatin1Char('x'))) }));
    QVERIFY(d.f.pm.annotations().empty());
    QCOMPARE(d.entries(), 0);
    QCOMPARE(
        last_toast_text(), QStringLiteral("Collage refusé\u00a0: le texte compte 200000 caractères (au plus 10000)"));

    // Exactly 10000 characters is still allowed, so the refusal above was due to size and not to
    // the paste itself.
    QVERIFY(pasted({ make_text(QString(10000, QLatin1Char('x'))) }));
    QCOMPARE(d.f.pm.annotations().size(), std::size_t(1));
}

void TestRecordLimits::panel_and_scale_refuse_to_go_beyond()
{
    LimitsDesk d;
    auto text = make_text(QStringLiteral("Cuisine"), QPointF(200, 200));
    // 800 is chosen for the scaling below: times 1.5 it is 1200, past the bound of 1000, and times
    // 1.25 it is exactly 1000.
    text->font_size = 800;
    QGraphicsItem *item = d.place(text);
    // Selecting the item is what brings up its text panel, and the selection is still needed when
    // the scale slider is released later.
    item->setSelected(true);

    // The text typed into the real panel, committed with Ctrl+Return.
    auto *panel = qobject_cast<TextPropertiesPanel *>(d.f.window->properties_manager->current_panel);
    QVERIFY(panel);
    panel->content_edit->setPlainText(QString(10001, QLatin1Char('y')));
    // setPlainText() only fills the editor; the key press commits it, and that is where the limit
    // is applied.
    QTest::keyClick(panel->content_edit, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(text->text, QStringLiteral("Cuisine"));
    QCOMPARE(d.entries(), 0);
    QCOMPARE(last_toast_text(),
        QStringLiteral("Modification refusée\u00a0: le texte compte 10001 caractères (au plus 10000)"));
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("Cuisine")); // the panel shows the record again

    // A scale that would take the font past its bound is refused whole.
    d.f.window->annotator_tab_widget->on_scale_slider_released(1.5);
    QCOMPARE(text->font_size, 800);
    QCOMPARE(d.entries(), 0);
    QCOMPARE(
        last_toast_text(), QStringLiteral("Mise à l'échelle refusée\u00a0: « font_size » vaut 1200 (au plus 1000)"));
    // Starts again from 800, since the refused scale changed nothing. The result lands on the
    // bound, is accepted and makes the first undo step.
    d.f.window->annotator_tab_widget->on_scale_slider_released(1.25);
    QCOMPARE(text->font_size, 1000);
    QCOMPARE(d.entries(), 1);
}

void TestRecordLimits::large_texts_paint_without_the_blur()
{
    LimitsDesk d;
    const auto shadowed = [](QGraphicsItem *item) { return annotation_item_of(item)->draws_drop_shadow(); };
    QGraphicsItem *small = d.place(make_text(QStringLiteral("Séjour"), QPointF(100, 100)));
    // 10000 characters is still a valid record, so this text may exist; it is only too large for
    // the blurred shadow.
    auto long_text = make_text(QString(10000, QLatin1Char('m')), QPointF(100, 300));
    long_text->color_hex = QStringLiteral("#FFFFFF"); // white on white: only the shade shows
    QGraphicsItem *large = d.place(long_text);
    QVERIFY(shadowed(small));
    QVERIFY(!shadowed(large));
    QVERIFY(!annotation_item_of(large)->effects_affordable());

    // It still shows its shade, drawn plainly under the text.
    QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before painting; otherwise leftover
    // values could count as shade.
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        // Same size as the picture, so the scene is drawn at 1:1. It starts at the left edge of
        // the long text and at y = 240, above that text's position at 300.
        const QRectF area(large->sceneBoundingRect().left(), 240, 400, 200);
        d.scene.render(&painter, picture.rect(), area);
    }
    // The painter's scope has ended, so painting is finished before the pixels are read. White
    // text on white adds nothing to the count; one differing pixel is enough.
    int shaded = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            shaded += colour != QColor(Qt::white);
        }
    }
    QVERIFY2(shaded > 0, "no shade drawn");

    // Back within the area (the text shortened), the blurred shadow returns.
    auto &record = static_cast<TextModel &>(*record_of_item(large));
    // The cast holds because the item was made from a TextModel. The text is written straight into
    // the record, so update_from_model() must follow for the item to measure itself again.
    record.text = QStringLiteral("court");
    annotation_item_of(large)->update_from_model();
    QVERIFY(shadowed(large));
}

QUORVIN_TEST_MAIN(TestRecordLimits)
#include "test_record_limits.moc"
