#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/item_drop_shadow.h"
#include "foundation/app_errors.h"
#include "foundation/direct_paint_scope.h"
#include "project/annotation_models.h"
#include "project/export_render.h"
#include "support/annotation_records.h"
#include "support/image_difference.h"
#include "support/test_registry.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using RecordMaker = std::function<std::shared_ptr<AnnotationRecord>()>;

// The scene area every case is drawn from, at one device pixel per scene unit.
const QRectF AREA(0, 0, 400, 300);

QImage render(QGraphicsScene &scene, bool direct = false)
{
    QImage image(AREA.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    std::optional<DirectPaintScope> scope;
    if (direct)
        scope.emplace(&image);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), AREA);
    return image;
}

// Where the shadowed drawing is darker than the same drawing without its shadow, on pixels the
// latter leaves white: the shadow itself, as the eye sees it on the photo.
struct Shade
{
    int pixels = 0;
    QPointF centre;
};

Shade shade_between(const QImage &shadowed, const QImage &plain)
{
    Shade shade;
    QPointF sum;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != qRgb(255, 255, 255))
                continue;
            if (qGray(shadowed.pixel(x, y)) <= 255 - 12) {
                ++shade.pixels;
                sum += QPointF(x, y);
            }
        }
    }
    if (shade.pixels > 0)
        shade.centre = sum / shade.pixels;
    return shade;
}

// The centre of what the item itself paints (every pixel not white without the shadow).
QPointF drawing_centre(const QImage &plain)
{
    QPointF sum;
    int pixels = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != qRgb(255, 255, 255)) {
                ++pixels;
                sum += QPointF(x, y);
            }
        }
    }
    return pixels > 0 ? sum / pixels : QPointF();
}

// One wheel step in, and a budget no drawing of these cases reaches.
constexpr double ZOOM_STEP = 1.15;
constexpr double UNBOUNDED_MS = 1e9;
// A mark shown from its picture of the scale before differs from its exact drawing at its
// edges, its shadow reaches a pixel further, and a text's letters stand a little closer (a
// text is laid out for each scale); means over squares of ITEM_BLOCK pixels change by under
// twenty for these, and by over forty for the mark without its shadow or moved by three pixels.
constexpr int ITEM_BLOCK = 12;
constexpr int ITEM_BLOCK_CHANNELS = 30;

// The area at `scale` device pixels per scene unit, with the canvas's render hints; inside a
// settling frame of this budget when one is given, whose stand-ins and exact drawings are
// counted into `counts` (stand-ins, exact).
QImage render_scaled(QGraphicsScene &scene, double scale, std::optional<double> settling_budget_ms = std::nullopt,
    QPoint *counts = nullptr)
{
    QImage image((AREA.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    std::optional<ItemPicture::SettlingFrame> frame;
    if (settling_budget_ms)
        frame.emplace(&image, *settling_budget_ms);
    scene.render(&painter, QRectF(image.rect()), AREA);
    painter.end();
    if (counts && frame)
        *counts = QPoint(frame->stand_in_count(), frame->exact_count());
    return image;
}

QString block_report(const QImage &shown, const QImage &exact)
{
    return QStringLiteral("block difference %1, pixel difference %2")
        .arg(largest_block_difference(shown, exact, ITEM_BLOCK))
        .arg(largest_difference(shown, exact));
}

// One record of each kind that draws its own shadow, named for the table rows.
// Where shadowed_kinds() puts its marks.
const QPointF KIND_PLACE(150, 110);

QList<std::pair<const char *, RecordMaker>> shadowed_kinds()
{
    const QPointF at = KIND_PLACE;
    return {
        { "sample", [at] { return make_sample(QStringLiteral("12"), at); } },
        { "probe", [at] { return make_probe(QStringLiteral("sd"), at); } },
        { "zpso",
            [at] {
                auto box = make_zpso({}, at);
                box->end_pos = at + QPointF(0, 60);
                box->end_positions = { box->end_pos };
                return box;
            } },
        { "text", [at] { return make_text(QStringLiteral("Cuisine"), at); } },
        { "lead letter", [at] { return make_plomb(QStringLiteral("B"), at); } },
        { "shape", [at] { return make_shape_record(at); } },
        { "logo", [at] { return make_logo_record(at); } },
    };
}


// A piece of a stacked export: a mark of a kind (by its row name in shadowed_kinds(), or
// "highlight", "zone"), or "plain" for an item that shows no record and paints in place.
struct StackedPiece
{
    QString kind;
    double opacity = 1.0;
    QPointF at;
};

QGraphicsItem *make_piece(const StackedPiece &piece)
{
    if (piece.kind == QLatin1String("plain")) {
        auto *plain = new QGraphicsRectItem(QRectF(piece.at - QPointF(20, 20), QSizeF(100, 60)));
        plain->setBrush(QColor(20, 160, 60));
        plain->setPen(Qt::NoPen);
        plain->setOpacity(piece.opacity);
        return plain;
    }
    std::shared_ptr<AnnotationRecord> record;
    // The kinds drawn where the table puts them are moved to the piece's place.
    QPointF moved;
    if (piece.kind == QLatin1String("highlight"))
        record = make_highlight_record(QRectF(piece.at, QSizeF(120, 70)));
    else if (piece.kind == QLatin1String("zone"))
        record = make_zone_record(QRectF(piece.at, QSizeF(120, 70)));
    for (const auto &[name, make] : shadowed_kinds()) {
        if (piece.kind == QLatin1String(name)) {
            record = make();
            moved = piece.at - KIND_PLACE;
        }
    }
    if (!record)
        return nullptr;
    QGraphicsItem *item = create_annotation_item(record, nullptr);
    item->moveBy(moved.x(), moved.y());
    item->setOpacity(piece.opacity);
    return item;
}

// The pieces stacked in their order (the first lowest) over a grey-blue photo when asked,
// through the export's own render at an export's scale, laid on white.
QImage export_stack(const QList<StackedPiece> &pieces, bool photo)
{
    constexpr double EXPORT_SCALE = 2.5;
    QGraphicsScene scene(AREA);
    qreal z = 0;
    for (const StackedPiece &piece : pieces) {
        QGraphicsItem *item = make_piece(piece);
        if (!item)
            return {};
        item->setZValue(++z);
        scene.addItem(item);
    }
    const QSize size = (AREA.size() * EXPORT_SCALE).toSize();
    std::optional<ExportRender::Background> background;
    if (photo) {
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(QColor(90, 110, 140));
        background = ExportRender::Background { picture, ImageAdjustmentSettings(), QRectF(QPointF(0, 0), size) };
    }
    const QImage drawn = ExportRender(&scene, AREA, size, std::move(background), {}).run();
    QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, drawn);
    return image;
}

// A test item that shows no record and hands the export's worker a layer of its own: one that
// holds `token` until it is laid or dropped, or one that fails.
class LayerItem : public QGraphicsRectItem
{
public:
    enum class Paint { Keeping, FailingToMake, FailingToLay, Failing };

    LayerItem(Paint paint, std::weak_ptr<int> token)
        : QGraphicsRectItem(QRectF(100, 100, 40, 40))
        , paint_(paint)
        , token_(std::move(token))
    { }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (paint_ == Paint::Failing)
            throw std::runtime_error("paint failed");
        LayerSink *sink = DirectPaintScope::sink_of(painter->device());
        if (!sink)
            return;
        if (paint_ == Paint::FailingToMake) {
            sink->defer([]() -> LayerSink::LayCall { throw OutOfMemoryError(QStringLiteral("La création de QImage a échoué.")); }, 0);
            return;
        }
        if (paint_ == Paint::FailingToLay) {
            sink->defer(
                [] {
                    return LayerSink::LayCall(
                        [](QPainter &) { throw OutOfMemoryError(QStringLiteral("La création de QImage a échoué.")); });
                },
                0);
            return;
        }
        if (const std::shared_ptr<int> token = token_.lock()) {
            sink->defer(
                [token] {
                    return LayerSink::LayCall(
                        [token](QPainter &target) { target.fillRect(QRect(0, 0, 8, 8), QColor(0, 0, 0, *token)); });
                },
                0);
        }
    }

private:
    Paint paint_;
    std::weak_ptr<int> token_;
};

} // namespace

class TestItemShadows : public QObject
{
    Q_OBJECT

private slots:
    void shadow_is_drawn_under_the_item_data();
    void shadow_is_drawn_under_the_item();
    void shadow_matches_the_effect_data();
    void shadow_matches_the_effect();
    void drawn_once_on_an_export_looks_as_drawn_twice_data();
    void drawn_once_on_an_export_looks_as_drawn_twice();
    void stacked_marks_keep_their_order_on_an_export_data();
    void stacked_marks_keep_their_order_on_an_export();
    void a_failed_export_leaves_no_layer_behind_data();
    void a_failed_export_leaves_no_layer_behind();
    void selection_shows_over_the_kept_picture_data();
    void selection_shows_over_the_kept_picture();
    void pictures_follow_effects();
    void a_kept_picture_stands_in_until_the_zoom_settles_data();
    void a_kept_picture_stands_in_until_the_zoom_settles();
    void settling_frames_converge_on_the_exact_pictures();
    void a_changed_item_shows_no_stale_picture_while_the_zoom_settles_data();
    void a_changed_item_shows_no_stale_picture_while_the_zoom_settles();
};

void TestItemShadows::shadow_is_drawn_under_the_item_data()
{
    QTest::addColumn<RecordMaker>("make");
    QTest::addColumn<bool>("shadowed");
    const QPointF at(200, 150);
    QTest::newRow("sample") << RecordMaker([at] { return make_sample(QStringLiteral("1"), at); }) << true;
    QTest::newRow("probe") << RecordMaker([at] { return make_probe(QStringLiteral("sv"), at); }) << true;
    QTest::newRow("zpso") << RecordMaker([at] {
        auto box = make_zpso({}, at);
        box->end_pos = at + QPointF(0, 80);
        box->end_positions = { box->end_pos };
        return box;
    }) << true;
    QTest::newRow("text") << RecordMaker([at] { return make_text(QStringLiteral("Cuisine"), at); }) << true;
    QTest::newRow("lead letter") << RecordMaker([at] { return make_plomb(QStringLiteral("A"), at); }) << true;
    QTest::newRow("shape") << RecordMaker([at] { return make_shape_record(at); }) << true;
    QTest::newRow("logo") << RecordMaker([at] { return make_logo_record(at); }) << true;
    QTest::newRow("highlight") << RecordMaker([] { return make_highlight_record(QRectF(150, 100, 100, 80)); }) << false;
    QTest::newRow("zone") << RecordMaker([] { return make_zone_record(QRectF(150, 100, 100, 80)); }) << false;
}

// The real item of each kind, made by the factory and drawn by its scene, against the same
// item drawn with an effect on it (which stands in for the shadow while it lasts).
void TestItemShadows::shadow_is_drawn_under_the_item()
{
    QFETCH(RecordMaker, make);
    QFETCH(bool, shadowed);
    QGraphicsScene scene(AREA);
    QGraphicsItem *item = create_annotation_item(make(), nullptr);
    QVERIFY(item);
    scene.addItem(item);
    QCOMPARE(annotation_item_of(item)->draws_drop_shadow(), shadowed);

    const QImage first = render(scene);
    // A frame that changes nothing shows the kept picture: the same pixels.
    QCOMPARE(render(scene), first);

    auto *effect = new QGraphicsOpacityEffect;
    effect->setOpacity(1.0);
    item->setGraphicsEffect(effect);
    QVERIFY(!annotation_item_of(item)->draws_drop_shadow());
    const QImage plain = render(scene);
    item->setGraphicsEffect(nullptr);
    QCOMPARE(render(scene), first);

    const Shade shade = shade_between(first, plain);
    if (!shadowed) {
        QCOMPARE(shade.pixels, 0);
        return;
    }
    QVERIFY2(shade.pixels > 20, qPrintable(QStringLiteral("%1 shaded pixels").arg(shade.pixels)));
    // The light comes from the top left: the shade falls below and to the right.
    const QPointF drawing = drawing_centre(plain);
    QVERIFY2(shade.centre.x() > drawing.x() && shade.centre.y() > drawing.y(),
        qPrintable(QStringLiteral("shade at (%1, %2), drawing at (%3, %4)")
                       .arg(shade.centre.x())
                       .arg(shade.centre.y())
                       .arg(drawing.x())
                       .arg(drawing.y())));
}

void TestItemShadows::shadow_matches_the_effect_data()
{
    QTest::addColumn<RecordMaker>("make");
    QTest::addColumn<double>("scale");
    const auto kinds = shadowed_kinds();
    // At the canvas's scale and at an export's, where the shadow covers fewer scene units.
    for (const auto &[name, make] : kinds) {
        QTest::newRow(qPrintable(QStringLiteral("%1 at 1").arg(QLatin1String(name)))) << make << 1.0;
        QTest::newRow(qPrintable(QStringLiteral("%1 at 2.5").arg(QLatin1String(name)))) << make << 2.5;
    }
}

// The shadow drawn from the drawing's alpha alone against the one Qt's effect made: the same
// within SHADOW_LEVELS per channel at any pixel. Left out, or moved by a pixel, it differs by
// far more (checked on the first kind).
void TestItemShadows::shadow_matches_the_effect()
{
    QFETCH(RecordMaker, make);
    QFETCH(double, scale);
    constexpr int SHADOW_LEVELS = 4;
    const auto draw = [&](ShadowPainter shadow) {
        set_shadow_painter(shadow);
        QGraphicsScene scene(AREA);
        scene.addItem(create_annotation_item(make(), nullptr));
        const QImage picture = render_scaled(scene, scale);
        set_shadow_painter(nullptr);
        return picture;
    };
    const QImage ours = draw(&paint_drop_shadow);
    const QImage effect = draw(&paint_drop_shadow_as_effect);
    QVERIFY2(largest_difference(ours, effect) <= SHADOW_LEVELS,
        qPrintable(QStringLiteral("pixel difference %1").arg(largest_difference(ours, effect))));

    const QImage none = draw([](QPainter *, const QRectF &, const DropShadowStyle &, DrawCall) { });
    QVERIFY(largest_difference(none, effect) > 4 * SHADOW_LEVELS);
    const QImage moved = draw([](QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall call) {
        DropShadowStyle further = style;
        further.offset += QPointF(1, 1);
        paint_drop_shadow(painter, bounds, further, call);
    });
    QVERIFY(largest_difference(moved, effect) > SHADOW_LEVELS);
}

void TestItemShadows::drawn_once_on_an_export_looks_as_drawn_twice_data()
{
    QTest::addColumn<RecordMaker>("make");
    QTest::addColumn<double>("opacity");
    const auto kinds = shadowed_kinds();
    // A translucent item blends each of its pieces with what lies under it, not as one picture.
    for (const auto &[name, make] : kinds) {
        QTest::newRow(qPrintable(QStringLiteral("%1 opaque").arg(QLatin1String(name)))) << make << 1.0;
        QTest::newRow(qPrintable(QStringLiteral("%1 translucent").arg(QLatin1String(name)))) << make << 0.5;
    }
}

// On an export's picture the item is drawn once and its drawing, moved, is its silhouette:
// the same pixels, within rounding, as the shadow drawn from a second drawing under the item.
void TestItemShadows::drawn_once_on_an_export_looks_as_drawn_twice()
{
    QFETCH(RecordMaker, make);
    QFETCH(double, opacity);
    constexpr int ROUNDING_LEVELS = 2;
    constexpr double EXPORT_SCALE = 2.5;
    const auto draw = [&](ShadowPainter shadow) {
        set_shadow_painter(shadow);
        QGraphicsScene scene(AREA);
        QGraphicsItem *item = create_annotation_item(make(), nullptr);
        item->setOpacity(opacity);
        scene.addItem(item);
        // The export's own render: a clip, as QGraphicsScene::render sets, would take the other path.
        const QImage drawn = ExportRender(&scene, AREA, (AREA.size() * EXPORT_SCALE).toSize(), std::nullopt, {}).run();
        QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter(&image).drawImage(0, 0, drawn);
        set_shadow_painter(nullptr);
        return image;
    };
    const QImage once = draw(&paint_drop_shadow);
    // Another painter than the items' own takes the two-drawing path, with the same shadow.
    const QImage twice = draw([](QPainter *painter, const QRectF &bounds, const DropShadowStyle &style,
                                  DrawCall call) { paint_drop_shadow(painter, bounds, style, call); });
    QVERIFY2(largest_difference(once, twice) <= ROUNDING_LEVELS,
        qPrintable(QStringLiteral("pixel difference %1").arg(largest_difference(once, twice))));
    const QImage unshadowed = draw([](QPainter *, const QRectF &, const DropShadowStyle &, DrawCall) { });
    QVERIFY(largest_difference(once, unshadowed) > 4 * ROUNDING_LEVELS);
}

void TestItemShadows::stacked_marks_keep_their_order_on_an_export_data()
{
    QTest::addColumn<QList<StackedPiece>>("pieces");
    QTest::addColumn<bool>("photo");
    const QPointF at = KIND_PLACE;
    const QPointF beside = at + QPointF(14, 10);
    const QPointF further = at + QPointF(28, 20);
    QTest::newRow("laid over laid") << QList<StackedPiece> { { "shape", 1.0, at }, { "logo", 1.0, beside } } << false;
    // A translucent mark is painted in place, once the worker has laid what lies below it;
    // what comes over it is laid after it.
    QTest::newRow("translucent between laid")
        << QList<StackedPiece> { { "logo", 1.0, at }, { "shape", 0.5, beside }, { "sample", 1.0, further } } << false;
    QTest::newRow("item of no record between laid")
        << QList<StackedPiece> { { "shape", 1.0, at }, { "plain", 1.0, beside }, { "text", 1.0, further } } << false;
    QTest::newRow("marks without shadow")
        << QList<StackedPiece> { { "zone", 1.0, at }, { "lead letter", 1.0, beside }, { "highlight", 1.0, further } }
        << false;
    // The photo is drawn by the worker first, while the marks are being drawn.
    QTest::newRow("over the photo")
        << QList<StackedPiece> { { "probe", 1.0, at }, { "highlight", 1.0, beside }, { "zpso", 1.0, further } }
        << true;
}

// Marks drawn into pictures of their own and laid by the export's worker come out in stacking
// order, as the same marks painted one after the other in place (through another shadow
// painter than the items' own): within rounding, while the same stack reversed differs by far.
void TestItemShadows::stacked_marks_keep_their_order_on_an_export()
{
    QFETCH(QList<StackedPiece>, pieces);
    QFETCH(bool, photo);
    constexpr int ROUNDING_LEVELS = 2;
    const auto in_place = [](QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall call) {
        paint_drop_shadow(painter, bounds, style, call);
    };
    const QImage laid = export_stack(pieces, photo);
    QVERIFY(!laid.isNull());
    set_shadow_painter(in_place);
    const QImage painted = export_stack(pieces, photo);
    QList<StackedPiece> reversed(pieces.rbegin(), pieces.rend());
    const QImage reversed_painted = export_stack(reversed, photo);
    set_shadow_painter(nullptr);
    QVERIFY2(largest_difference(laid, painted) <= ROUNDING_LEVELS,
        qPrintable(QStringLiteral("pixel difference %1").arg(largest_difference(laid, painted))));
    QVERIFY(largest_difference(laid, reversed_painted) > 8 * ROUNDING_LEVELS);
}

void TestItemShadows::a_failed_export_leaves_no_layer_behind_data()
{
    QTest::addColumn<LayerItem::Paint>("failure");
    QTest::newRow("a layer fails while made ready") << LayerItem::Paint::FailingToMake;
    QTest::newRow("a layer fails while laid") << LayerItem::Paint::FailingToLay;
    QTest::newRow("an item fails on this thread") << LayerItem::Paint::Failing;
}

// Whichever side fails, the export ends with the error and no picture, and no layer outlives
// it: the worker has stopped, and dropped what it had not laid (the token is free again).
void TestItemShadows::a_failed_export_leaves_no_layer_behind()
{
    QFETCH(LayerItem::Paint, failure);
    constexpr int MARKS = 40;
    auto token = std::make_shared<int>(200);
    const std::weak_ptr<int> kept = token;
    QGraphicsScene scene(AREA);
    qreal z = 0;
    const auto add = [&](QGraphicsItem *item) {
        item->setZValue(++z);
        scene.addItem(item);
    };
    for (int i = 0; i < MARKS; ++i) {
        add(create_annotation_item(make_shape_record(QPointF(20 + 8 * i, 40 + 5 * i)), nullptr));
        add(new LayerItem(LayerItem::Paint::Keeping, token));
    }
    add(new LayerItem(failure, token));
    for (int i = 0; i < MARKS; ++i)
        add(new LayerItem(LayerItem::Paint::Keeping, token));
    ExportRender render(&scene, AREA, (AREA.size() * 2.0).toSize(), std::nullopt, {});
    QImage picture;
    if (failure == LayerItem::Paint::Failing)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, picture = render.run());
    else
        QVERIFY_THROWS_EXCEPTION(OutOfMemoryError, picture = render.run());
    QVERIFY(picture.isNull());
    token.reset();
    QVERIFY(kept.expired());
}

void TestItemShadows::selection_shows_over_the_kept_picture_data()
{
    QTest::addColumn<RecordMaker>("make");
    QTest::addColumn<bool>("own_selected_picture");
    const QPointF at(200, 150);
    QTest::newRow("sample") << RecordMaker([at] { return make_sample(QStringLiteral("1"), at); }) << false;
    QTest::newRow("zpso") << RecordMaker([at] { return make_zpso({}, at); }) << false;
    QTest::newRow("text") << RecordMaker([at] { return make_text(QStringLiteral("Cuisine"), at); }) << false;
    QTest::newRow("shape") << RecordMaker([at] { return make_shape_record(at); }) << false;
    QTest::newRow("logo") << RecordMaker([at] { return make_logo_record(at); }) << false;
    QTest::newRow("highlight") << RecordMaker([] { return make_highlight_record(QRectF(150, 100, 100, 80)); })
                               << false;
    // A zone's contour itself turns blue: that look is a picture of its own.
    QTest::newRow("zone") << RecordMaker([] { return make_zone_record(QRectF(150, 100, 100, 80)); }) << true;
}

// Selecting thousands of marks must not draw and blur each anew: the marks are painted over
// the kept picture. A direct-paint device (an export) shows no selection and keeps nothing.
void TestItemShadows::selection_shows_over_the_kept_picture()
{
    QFETCH(RecordMaker, make);
    QFETCH(bool, own_selected_picture);
    QGraphicsScene scene(AREA);
    QGraphicsItem *item = create_annotation_item(make(), nullptr);
    scene.addItem(item);
    const ItemPicture &picture = annotation_item_of(item)->picture();
    const QImage unselected = render(scene);
    const int drawn = picture.drawn_count();

    item->setSelected(true);
    const QImage selected = render(scene);
    QVERIFY(selected != unselected);
    QCOMPARE(picture.drawn_count(), drawn + (own_selected_picture ? 1 : 0));
    QCOMPARE(render(scene), selected);
    const int kept = picture.kept_count();
    // Drawn afresh, the shadow keeps the faint tail a kept picture leaves out: a few levels.
    const QImage direct = render(scene, true);
    QVERIFY2(largest_difference(direct, unselected) <= 4,
        qPrintable(QStringLiteral("pixel difference %1").arg(largest_difference(direct, unselected))));
    QCOMPARE(picture.kept_count(), kept);
    QCOMPARE(picture.drawn_count(), drawn + (own_selected_picture ? 1 : 0));

    item->setSelected(false);
    QCOMPARE(render(scene), unselected);
    QCOMPARE(picture.drawn_count(), drawn + (own_selected_picture ? 1 : 0));
}

// An effect switched off leaves the shadow to the item.
void TestItemShadows::pictures_follow_effects()
{
    QGraphicsScene scene(AREA);
    QGraphicsItem *item = create_annotation_item(make_shape_record(QPointF(200, 150)), nullptr);
    scene.addItem(item);
    const QImage unselected = render(scene);
    auto *effect = new QGraphicsOpacityEffect;
    item->setGraphicsEffect(effect);
    effect->setEnabled(false);
    QVERIFY(annotation_item_of(item)->draws_drop_shadow());
    QCOMPARE(render(scene), unselected);
}

void TestItemShadows::a_kept_picture_stands_in_until_the_zoom_settles_data()
{
    QTest::addColumn<RecordMaker>("make");
    const QPointF at(200, 150);
    QTest::newRow("sample") << RecordMaker([at] { return make_sample(QStringLiteral("1"), at); });
    QTest::newRow("probe") << RecordMaker([at] { return make_probe(QStringLiteral("sd"), at); });
    QTest::newRow("zpso") << RecordMaker([at] { return make_zpso({}, at); });
    QTest::newRow("text") << RecordMaker([at] { return make_text(QStringLiteral("Cuisine"), at); });
    QTest::newRow("turned text") << RecordMaker([at] {
        auto text = make_text(QStringLiteral("Cuisine"), at);
        text->angle = 25.0;
        return text;
    });
    QTest::newRow("lead letter") << RecordMaker([at] { return make_plomb(QStringLiteral("A"), at); });
    QTest::newRow("turned shape") << RecordMaker([at] {
        auto shape = make_shape_record(at, 60, QStringLiteral("triangle"));
        shape->angle = -35.0;
        return shape;
    });
    QTest::newRow("logo") << RecordMaker([at] { return make_logo_record(at); });
}

// An item drawn at one scale, then at the next wheel step: while the zoom settles its kept
// picture stands in, scaled, close to what a fresh item draws there; once settled the item draws
// the fresh item's very picture. Outside a settling frame, as in an export, it is exact at once.
void TestItemShadows::a_kept_picture_stands_in_until_the_zoom_settles()
{
    QFETCH(RecordMaker, make);
    QGraphicsScene scene(AREA);
    QGraphicsItem *item = create_annotation_item(make(), nullptr);
    scene.addItem(item);
    const ItemPicture &picture = annotation_item_of(item)->picture();
    // The first paint may lay a text out anew, which drops its picture.
    render_scaled(scene, 1.0);
    render_scaled(scene, 1.0);
    const int drawn = picture.drawn_count();
    QVERIFY(drawn > 0);

    QGraphicsScene fresh_scene(AREA);
    fresh_scene.addItem(create_annotation_item(make(), nullptr));
    const QImage exact = render_scaled(fresh_scene, ZOOM_STEP);

    QPoint counts;
    const QImage zooming = render_scaled(scene, ZOOM_STEP, 0.0, &counts);
    QCOMPARE(counts, QPoint(1, 0));
    QCOMPARE(picture.drawn_count(), drawn);
    QVERIFY2(largest_block_difference(zooming, exact, ITEM_BLOCK) <= ITEM_BLOCK_CHANNELS,
        qPrintable(block_report(zooming, exact)));
    // The measure sees a shadow missing: the item without its shadow (an effect stands in for
    // it) differs by more.
    QGraphicsScene plain_scene(AREA);
    QGraphicsItem *plain = create_annotation_item(make(), nullptr);
    plain->setGraphicsEffect(new QGraphicsOpacityEffect);
    plain_scene.addItem(plain);
    QVERIFY2(largest_block_difference(render_scaled(plain_scene, ZOOM_STEP), exact, ITEM_BLOCK) > ITEM_BLOCK_CHANNELS,
        qPrintable(block_report(render_scaled(plain_scene, ZOOM_STEP), exact)));

    const QImage settled = render_scaled(scene, ZOOM_STEP, UNBOUNDED_MS, &counts);
    QCOMPARE(counts, QPoint(0, 1));
    QCOMPARE(picture.drawn_count(), drawn + 1);
    QVERIFY2(largest_difference(settled, exact) <= 1, qPrintable(block_report(settled, exact)));
    // Kept: the next frame copies it.
    render_scaled(scene, ZOOM_STEP, 0.0, &counts);
    QCOMPARE(counts, QPoint(0, 0));
    QCOMPARE(picture.drawn_count(), drawn + 1);

    QGraphicsScene export_scene(AREA);
    export_scene.addItem(create_annotation_item(make(), nullptr));
    QCOMPARE(render_scaled(scene, ZOOM_STEP * ZOOM_STEP), render_scaled(export_scene, ZOOM_STEP * ZOOM_STEP));
    QCOMPARE(picture.drawn_count(), drawn + 2);
}

// Marks drawn at one scale, then frames at the next step with a budget the first exact drawing
// already spends: each frame draws one exact picture and lets the others stand in, until every
// mark shows its own. A mark never drawn before stands in plainly, without its shadow, in a
// frame of no budget: a zoom out that brings hundreds into view must not draw them all.
void TestItemShadows::settling_frames_converge_on_the_exact_pictures()
{
    const QList<std::function<std::shared_ptr<AnnotationRecord>()>> makers {
        [] { return make_sample(QStringLiteral("1"), QPointF(60, 60)); },
        [] { return make_text(QStringLiteral("Salon"), QPointF(220, 70)); },
        [] { return make_plomb(QStringLiteral("C"), QPointF(120, 200)); },
        [] { return make_shape_record(QPointF(300, 200)); },
    };
    QGraphicsScene scene(AREA);
    QGraphicsScene fresh_scene(AREA);
    for (const auto &make : makers) {
        scene.addItem(create_annotation_item(make(), nullptr));
        fresh_scene.addItem(create_annotation_item(make(), nullptr));
    }
    render_scaled(scene, 1.0);
    render_scaled(scene, 1.0);
    QGraphicsItem *added = create_annotation_item(make_shape_record(QPointF(32, 262), 30), nullptr);
    scene.addItem(added);
    fresh_scene.addItem(create_annotation_item(make_shape_record(QPointF(32, 262), 30), nullptr));
    const QImage exact = render_scaled(fresh_scene, ZOOM_STEP);

    set_shadow_painter([](QPainter *, const QRectF &, const DropShadowStyle &, DrawCall) { });
    QGraphicsScene plain_scene(AREA);
    plain_scene.addItem(create_annotation_item(make_shape_record(QPointF(32, 262), 30), nullptr));
    const QImage plain = render_scaled(plain_scene, ZOOM_STEP);
    set_shadow_painter(nullptr);

    QPoint counts;
    const QImage zooming = render_scaled(scene, ZOOM_STEP, 0.0, &counts);
    QCOMPARE(counts, QPoint(int(makers.size()) + 1, 0));
    QCOMPARE(annotation_item_of(added)->picture().drawn_count(), 0);
    // The others from their pictures of the scale before; the new one plainly.
    const QRect added_area
        = QTransform::fromScale(ZOOM_STEP, ZOOM_STEP).mapRect(added->sceneBoundingRect()).toAlignedRect().adjusted(-12, -12, 12, 12);
    const auto outside = [&added_area](QImage picture) {
        QPainter(&picture).fillRect(added_area, Qt::white);
        return picture;
    };
    const auto inside = [&added_area](const QImage &picture) { return picture.copy(added_area); };
    QVERIFY2(largest_block_difference(outside(zooming), outside(exact), ITEM_BLOCK) <= ITEM_BLOCK_CHANNELS,
        qPrintable(block_report(outside(zooming), outside(exact))));
    QVERIFY2(largest_difference(inside(zooming), inside(plain)) <= 4,
        qPrintable(block_report(inside(zooming), inside(plain))));

    for (int left = int(makers.size()) + 1; left > 0; --left) {
        const QImage frame = render_scaled(scene, ZOOM_STEP, 1e-6, &counts);
        QCOMPARE(counts, QPoint(left - 1, 1));
        QVERIFY2(largest_block_difference(frame, exact, ITEM_BLOCK) <= ITEM_BLOCK_CHANNELS,
            qPrintable(block_report(frame, exact)));
    }
    const QImage settled = render_scaled(scene, ZOOM_STEP, 1e-6, &counts);
    QCOMPARE(counts, QPoint(0, 0));
    QVERIFY2(largest_difference(settled, exact) <= 1, qPrintable(block_report(settled, exact)));
}

using RecordChange = std::function<void(AnnotationRecord &)>;

void TestItemShadows::a_changed_item_shows_no_stale_picture_while_the_zoom_settles_data()
{
    QTest::addColumn<RecordMaker>("make");
    QTest::addColumn<RecordChange>("change");
    // A move keeps the look: the kept picture stands in at the new place. After any other
    // change, a frame of no budget shows the item as it now is, plainly (without its shadow).
    QTest::addColumn<bool>("stands_in");
    const QPointF at(200, 150);
    QTest::newRow("lead letter, another letter")
        << RecordMaker([at] { return make_plomb(QStringLiteral("A"), at); })
        << RecordChange([](AnnotationRecord &record) { static_cast<PlombModel &>(record).text = QStringLiteral("W"); })
        << false;
    QTest::newRow("sample, another number") << RecordMaker([at] { return make_sample(QStringLiteral("1"), at); })
                                            << RecordChange([](AnnotationRecord &record) {
                                                   static_cast<AnnotationModel &>(record).number = QStringLiteral("27");
                                               })
                                            << false;
    QTest::newRow("shape, resized") << RecordMaker([at] {
        return make_shape_record(at, 60);
    }) << RecordChange([](AnnotationRecord &record) { static_cast<ShapeModel &>(record).size = 90; })
                                    << false;
    QTest::newRow("text, turned") << RecordMaker([at] {
        return make_text(QStringLiteral("Cuisine"), at);
    }) << RecordChange([](AnnotationRecord &record) { static_cast<TextModel &>(record).angle = 30.0; })
                                  << false;
    QTest::newRow("lead letter, moved") << RecordMaker([at] {
        return make_plomb(QStringLiteral("A"), at);
    }) << RecordChange([](AnnotationRecord &record) { static_cast<PlombModel &>(record).position += QPointF(40, 25); })
                                        << true;
}

// An item drawn at one scale, its record changed, then a frame at the next wheel step: the
// frame shows the item as it now is, never the picture of its former look or place.
void TestItemShadows::a_changed_item_shows_no_stale_picture_while_the_zoom_settles()
{
    QFETCH(RecordMaker, make);
    QFETCH(RecordChange, change);
    QFETCH(bool, stands_in);
    QGraphicsScene scene(AREA);
    QGraphicsItem *item = create_annotation_item(make(), nullptr);
    scene.addItem(item);
    render_scaled(scene, 1.0);
    render_scaled(scene, 1.0);

    QGraphicsScene former_scene(AREA);
    former_scene.addItem(create_annotation_item(make(), nullptr));
    const QImage former = render_scaled(former_scene, ZOOM_STEP);
    const std::shared_ptr<AnnotationRecord> changed = make();
    change(*changed);
    QGraphicsScene fresh_scene(AREA);
    fresh_scene.addItem(create_annotation_item(changed, nullptr));
    const QImage exact = render_scaled(fresh_scene, ZOOM_STEP);
    set_shadow_painter([](QPainter *, const QRectF &, const DropShadowStyle &, DrawCall) { });
    QGraphicsScene plain_scene(AREA);
    plain_scene.addItem(create_annotation_item(changed->deep_copy(), nullptr));
    const QImage plain = render_scaled(plain_scene, ZOOM_STEP);
    set_shadow_painter(nullptr);
    // The measure tells the former look or place from the new one.
    QVERIFY2(largest_block_difference(former, exact, ITEM_BLOCK) > ITEM_BLOCK_CHANNELS,
        qPrintable(block_report(former, exact)));

    AnnotationItemInterface *annotation = annotation_item_of(item);
    change(*annotation->model());
    annotation->update_from_model();
    const int drawn = annotation->picture().drawn_count();
    QPoint counts;
    const QImage shown = render_scaled(scene, ZOOM_STEP, 0.0, &counts);
    // Either way it stands in until the zoom settles, and no picture is drawn in this frame.
    QCOMPARE(counts, QPoint(1, 0));
    QCOMPARE(annotation->picture().drawn_count(), drawn);
    if (stands_in) {
        QVERIFY2(largest_block_difference(shown, exact, ITEM_BLOCK) <= ITEM_BLOCK_CHANNELS,
            qPrintable(block_report(shown, exact)));
    } else {
        // A kept picture leaves out the faint edge of its drawing: a few levels.
        QVERIFY2(largest_difference(shown, plain) <= 4, qPrintable(block_report(shown, plain)));
        QVERIFY2(largest_block_difference(shown, former, ITEM_BLOCK) > ITEM_BLOCK_CHANNELS,
            qPrintable(block_report(shown, former)));
    }
}

QUORVIN_TEST_MAIN(TestItemShadows)
#include "test_item_shadows.moc"
