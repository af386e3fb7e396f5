/*
 * Checks the text items built on AnnotationTextItemBase: how they show and place their record's
 * text, where they can be grabbed, and what they paint. Most tests fill a TextModel through
 * text_record() and build a TextItem on it, then compare text_rect(), handles or pixels with the
 * record. The item and the test share the record, so a later change to it reaches the item through
 * update_from_model(). Painting tests call paint() on an image of their own, shifted by a margin
 * that must be subtracted when pixels are turned back into item coordinates.
 */
#include "annotator/items/annotator_plomb_item.h"
#include "annotator/items/annotator_text_item.h"
#include "project/annotation_models.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <cmath>

namespace {

std::shared_ptr<TextModel> text_record(const QString &text, QPointF position = QPointF(200, 150))
{
    auto record = std::make_shared<TextModel>();
    record->id = QStringLiteral("t1");
    record->text = text;
    // The position is the centre of the text block, not its top-left corner, as
    // centre_stays_on_position() verifies.
    record->position = position;
    record->font_size = 20;
    return record;
}

QPointF block_centre(const AnnotationTextItemBase &item)
{
    // Going through mapToScene() includes the item's rotation, so the result is comparable with
    // the record's position at any angle.
    return item.mapToScene(item.text_rect().center());
}

bool near(const QPointF &a, const QPointF &b)
{
    // The tolerance of 0.01 absorbs the rounding that comes from halving font-dependent sizes and
    // from rotating.
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

} // namespace

class TestTextItems : public QObject
{
    Q_OBJECT

private slots:
    void lead_letter_shows_upper_case_and_record_keeps_its_case()
    {
        auto record = std::make_shared<PlombModel>();
        record->id = QStringLiteral("p1");
        record->text = QStringLiteral("ab");
        PlombItem item(record);
        // Upper case belongs to the display only. Writing it back would change the stored text,
        // which the next check rules out; a plain TextItem shows the text as typed.
        QCOMPARE(item.toPlainText(), QStringLiteral("AB"));
        QCOMPARE(record->text, QStringLiteral("ab"));
        TextItem text(text_record(QStringLiteral("ab")));
        QCOMPARE(text.toPlainText(), QStringLiteral("ab"));
    }

    void items_are_selectable_never_movable_nor_editable()
    {
        TextItem item(text_record(QStringLiteral("x")));
        QVERIFY(item.flags() & QGraphicsItem::ItemIsSelectable);
        QVERIFY(!(item.flags() & QGraphicsItem::ItemIsMovable));
        QVERIFY(!(item.flags() & QGraphicsItem::ItemIsFocusable));
        QCOMPARE(item.textInteractionFlags(), Qt::NoTextInteraction);
        // Both accessors must give the very same object, not an equal copy.
        QCOMPARE(item.displayed_record().get(), item.model().get());
    }

    void centre_stays_on_position_data()
    {
        QTest::addColumn<int>("font_size");
        QTest::addColumn<int>("wrap_width");
        QTest::addColumn<double>("angle");
        QTest::newRow("small, one line") << 10 << 0 << 0.0;
        QTest::newRow("large, one line") << 48 << 0 << 0.0;
        QTest::newRow("wrapped at 100") << 20 << 100 << 0.0;
        QTest::newRow("wrapped and turned") << 20 << 100 << 37.0;
    }
    void centre_stays_on_position()
    {
        QFETCH(int, font_size);
        QFETCH(int, wrap_width);
        QFETCH(double, angle);
        auto record = text_record(QStringLiteral("un texte assez long pour passer à la ligne"));
        // The item is built before the record gets its final size, width and angle, so
        // update_from_model() has to lay the text out again and move the block back onto its
        // centre.
        TextItem item(record);
        record->font_size = font_size;
        record->text_wrap_width = wrap_width;
        record->angle = angle;
        item.update_from_model();
        QVERIFY(near(block_centre(item), record->position));
        const QRectF block = item.text_rect();
        // A wrap width of 0 means no wrapping: the text then stays on one line and runs past 100.
        // With 100 it must fit the width, within half a unit, and be taller than two lines.
        if (wrap_width > 0) {
            QVERIFY(block.width() <= wrap_width + 0.5);
            QVERIFY(block.height() > 2 * QFontMetricsF(item.font()).height());
        } else {
            QVERIFY(block.width() > 100);
        }
    }

    void bounds_hold_the_handle_and_shape_is_the_text()
    {
        TextItem item(text_record(QStringLiteral("abc")));
        const QRectF block = item.text_rect();
        // The top margin of 45 leaves room for the rotation handle, whose centre is 30 above the
        // block and whose hit area still answers at 38.
        QCOMPARE(item.boundingRect(), block.adjusted(-5, -45, 5, 35));
        // The shape leaves those margins out, so the handle is found through get_handle_at() and
        // not through the item's shape.
        QCOMPARE(item.shape().boundingRect(), block);
    }

    void handles_data()
    {
        QTest::addColumn<double>("above");
        QTest::addColumn<int>("expected"); // -1: none
        // The distance is measured upwards from the top edge, so -10 is a point 10 below it,
        // within the text.
        QTest::newRow("inside the text") << -10.0 << int(HandleType::BODY);
        QTest::newRow("30 above") << 30.0 << int(HandleType::ROTATION);
        QTest::newRow("edge of the hit square, 38 above") << 38.0 << int(HandleType::ROTATION);
        // The hit area is centred 30 above the block and reaches at least 8 but less than 10 each
        // way: 38 hits, while 20 and 40 miss.
        QTest::newRow("20 above") << 20.0 << -1;
        QTest::newRow("40 above") << 40.0 << -1;
    }
    void handles()
    {
        QFETCH(double, above);
        QFETCH(int, expected);
        // The same local point must give the same handle at both angles, which holds only if
        // get_handle_at() takes the rotation back out of the scene point.
        for (const double angle : { 0.0, 90.0 }) {
            auto record = text_record(QStringLiteral("Repère"));
            record->angle = angle;
            TextItem item(record);
            const QRectF block = item.text_rect();
            const QPointF local(block.center().x(), block.top() - above);
            const std::optional<HandleType> handle = item.get_handle_at(item.mapToScene(local));
            // An empty optional becomes -1, so a single int column can hold both handles and
            // "none".
            QCOMPARE(handle ? int(*handle) : -1, expected);
        }
    }

    void turned_handle_lies_right_of_the_block()
    {
        auto record = text_record(QStringLiteral("Repère"));
        record->angle = 90;
        TextItem item(record);
        const QRectF block = item.text_rect();
        const QPointF handle = item.mapToScene(QPointF(block.center().x(), block.top() - 30));
        // A quarter turn sends local "up" to scene "right". The handle, half the block's height
        // plus 30 above the centre, ends up that far to the right of the position.
        QVERIFY(near(handle, record->position + QPointF(block.height() / 2 + 30, 0)));
        QCOMPARE(item.get_handle_at(handle), std::optional(HandleType::ROTATION));
    }

    void border_and_background_data()
    {
        QTest::addColumn<bool>("border");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("frame_drawn");
        QTest::addColumn<bool>("inside_filled");
        QTest::newRow("border only") << true << false << true << false;
        QTest::newRow("background only") << false << true << false << true;
        QTest::newRow("both") << true << true << true << true;
        QTest::newRow("neither") << false << false << false << false;
    }
    void border_and_background()
    {
        QFETCH(bool, border);
        QFETCH(bool, background);
        QFETCH(bool, frame_drawn);
        QFETCH(bool, inside_filled);
        // A single space gives the block a size without putting glyph ink on the two sampled
        // pixels.
        auto record = text_record(QStringLiteral(" "), QPointF(0, 0));
        record->has_border = border;
        record->border_color = QStringLiteral("#0000FF");
        record->has_background = background;
        record->background_color = QStringLiteral("#00FF00");
        TextItem item(record);
        // Null drops whatever effect the item carries, so the pixels read below come from paint()
        // alone.
        item.setGraphicsEffect(nullptr);
        const QRectF block = item.text_rect();
        QImage image(int(block.width()) + 20, int(block.height()) + 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Leaves 10 pixels free around the block, so local (0, 0) lies at pixel (10, 10) and a
        // frame on the edge is not cut off.
        painter.translate(10, 10);
        QStyleOptionGraphicsItem option;
        item.paint(&painter, &option, nullptr);
        painter.end();
        // Row 10 is the block's top edge, where the frame runs; the second sample is the middle of
        // the block. In the "both" row the frame must show on top of the background.
        const QColor frame = image.pixelColor(10 + int(block.width() / 2), 10);
        const QColor inside = image.pixelColor(10 + int(block.width() / 2), 10 + int(block.height() / 2));
        QCOMPARE(frame == QColor(0, 0, 255), frame_drawn);
        QCOMPARE(inside == QColor(0, 255, 0), inside_filled);
    }

    // What a crop judges a text by is what it paints: the ink of its glyphs, not the line box
    // whose leading changes with the fonts installed; with a background or border, the box.
    void painted_outline_is_the_ink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold_italic");
        QTest::addColumn<bool>("background");
        QTest::newRow("plain") << QStringLiteral("Hors zone") << false << false;
        QTest::newRow("bold italic") << QStringLiteral("Hors zone") << true << false;
        QTest::newRow("two lines with descenders") << QStringLiteral("Ay\ngj") << false << false;
        QTest::newRow("background") << QStringLiteral("Hors zone") << false << true;
        QTest::newRow("spaces only") << QStringLiteral("   ") << false << false;
    }
    void painted_outline_is_the_ink()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold_italic);
        QFETCH(bool, background);
        auto record = text_record(text, QPointF(0, 0));
        record->font_size = 32;
        record->is_bold = record->is_italic = bold_italic;
        record->has_background = background;
        record->background_color = QStringLiteral("#000000");
        TextItem item(record);
        item.setGraphicsEffect(nullptr);
        const QRectF block = item.text_rect();
        const QRectF outline = item.painted_outline().boundingRect();
        if (background) {
            QCOMPARE(outline, block);
            return;
        }
        // The empty case needs its own test because QRectF::contains() returns false for a null
        // rectangle, which an outline of spaces may give.
        QVERIFY(block.contains(outline) || outline.isEmpty());

        QImage image(int(block.width()) + 40, int(block.height()) + 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The margin of 20 on each side keeps ink that leans or hangs out of the block inside the
        // image, where the scan can see it.
        painter.translate(20, 20);
        QStyleOptionGraphicsItem option;
        item.paint(&painter, &option, nullptr);
        painter.end();
        // The glyphs' cores; the shade under the text is fainter.
        QRect ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Subtracting the margin gives item coordinates: pixel (25, 30) becomes (5, 10).
                // The rectangle starts null, and uniting it with the first pixel yields just that
                // pixel.
                if (image.pixelColor(x, y).alpha() > 160)
                    ink |= QRect(x - 20, y - 20, 1, 1);
            }
        }
        if (ink.isNull()) {
            // Nothing drawn (spaces, where the fonts draw no box for them): nothing to keep.
            QVERIFY(outline.isEmpty());
            return;
        }
        const auto describe = [](const QRectF &r) {
            return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const QString both = describe(QRectF(ink)) + QStringLiteral(" painted, outline ") + describe(outline);
        // The two checks hold the outline from both sides. With ink starting at x = 4, the outline
        // may start anywhere from 1.5 to 5.5. It gets more room outwards because faint glyph edges
        // at alpha 160 or less are not counted as ink.
        QVERIFY2(outline.adjusted(-1.5, -1.5, 1.5, 1.5).contains(QRectF(ink)), qPrintable(both));
        QVERIFY2(QRectF(ink).adjusted(-2.5, -2.5, 2.5, 2.5).contains(outline), qPrintable(both));
        // The line box holds more than the ink: the document margin at least, on every side.
        QVERIFY(outline.top() > block.top() + 2 && outline.bottom() < block.bottom() - 2);
    }
};

QUORVIN_TEST_MAIN(TestTextItems)
#include "test_text_items.moc"
