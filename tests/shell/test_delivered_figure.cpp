// The figure the inspector delivers: the plan laid on the photo, on screen and in the exported
// PNG, whatever the tab and the history of the session. Everything goes through the real main
// window, real project files, real plan items and the real export.

#include "annotator/annotator_action_handler.h"
#include "annotator/annotator_tab.h"
#include "annotator/items/item_drop_shadow.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/tools/click_placement_tool.h"
#include "annotator/tools/create_logo_tool.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/items/item_highlight_manager.h"
#include "editor/tools/tool_manager.h"
#include "foundation/constants.h"
#include "foundation/message_box_provider.h"
#include "plan/items/plan_room_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/annotation_models.h"
#include "project/export_history_manager.h"
#include "project/export_service.h"
#include "project/plan_models.h"
#include "shell/ui_manager.h"
#include "support/annotation_records.h"
#include "support/archive_fixture.h"
#include "support/main_window_fixture.h"
#include "support/photo_files.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QDir>
#include <QGraphicsView>
#include <QPainter>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>

namespace {

constexpr double SHEET = 4000.0;
const QColor PHOTO_COLOUR(230, 120, 20);
// The wall's default colour, #A9A9A9.
constexpr int WALL_GREY = 169;

bool is_photo(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 90 && qGreen(pixel) < 150 && qBlue(pixel) < 60;
}

bool is_wall(QRgb pixel)
{
    return std::abs(qRed(pixel) - WALL_GREY) < 30 && std::abs(qGreen(pixel) - WALL_GREY) < 30
        && std::abs(qBlue(pixel) - WALL_GREY) < 30;
}

QByteArray photo_png(QSize size)
{
    // A photo above the lazy-load threshold is kept in one bit: same pixels count, small file.
    const bool large = qint64(size.width()) * size.height() > LAZY_LOAD_THRESHOLD;
    QImage image(size, large ? QImage::Format_Mono : QImage::Format_RGB32);
    if (large)
        image.fill(1);
    else
        image.fill(PHOTO_COLOUR);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Where the plan places the top-left corner of a photo of that size: centred on the sheet.
QPointF photo_corner_on_plan(QSize photo)
{
    return QPointF((SHEET - photo.width()) / 2.0, (SHEET - photo.height()) / 2.0);
}

QByteArray point_json(QPointF point)
{
    return "[" + QByteArray::number(point.x()) + ", " + QByteArray::number(point.y()) + "]";
}

// A project with a `photo` background and one wall traced along the top edge of a photo of
// `traced` size, as the plan tab shows that photo; `more_plan` adds plan objects after it.
QString write_project(
    const QTemporaryDir &folder, const QString &name, QSize photo, QSize traced, const QByteArray &more_plan = {})
{
    const QPointF corner = photo_corner_on_plan(traced);
    QByteArray wall = R"({"type": "wall", "id": "w1", "p1": )" + point_json(corner) + R"(, "p2": )"
        + point_json(corner + QPointF(traced.width(), 0)) + "}";
    if (!more_plan.isEmpty())
        wall += ", " + more_plan;
    const QByteArray document = R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], )"
                                R"("plan_objects": [)"
        + wall + R"(], "annotations": []})";
    const QString path = folder.filePath(name);
    if (!write_archive(path,
            { { QStringLiteral("project.json"), document },
                { QStringLiteral("background_image.png"), photo_png(photo) } }))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The photo's box in a picture that shows it at some scale: found from its left, right and
// bottom edges, which the wall along the top edge leaves uncovered.
struct PhotoInPicture
{
    int left = -1;
    int right = -1;
    int bottom = -1;
    double scale = 0.0;
    double top = 0.0;
};

std::optional<PhotoInPicture> find_photo(const QImage &picture, QSize photo)
{
    PhotoInPicture found;
    found.left = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!is_photo(picture.pixel(x, y)))
                continue;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            found.bottom = y;
        }
    }
    if (found.right < 0)
        return std::nullopt;
    found.scale = double(found.right - found.left + 1) / photo.width();
    found.top = found.bottom + 1 - photo.height() * found.scale;
    return found;
}

// How far, in photo pixels, the middle of the wall's band lies from the photo's top edge, in
// the photo's middle column; none when no wall crosses that column near the edge.
std::optional<double> wall_from_top_edge(const QImage &picture, QSize photo, QString *why)
{
    const std::optional<PhotoInPicture> found = find_photo(picture, photo);
    if (!found) {
        *why = QStringLiteral("no photo in the picture");
        return std::nullopt;
    }
    const int column = (found->left + found->right) / 2;
    const int reach = int(std::ceil(20 * found->scale));
    int first = -1;
    int last = -1;
    for (int y = std::max(0, int(found->top) - reach); y < std::min(picture.height(), int(found->top) + reach); ++y) {
        if (is_wall(picture.pixel(column, y))) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    *why = QStringLiteral("photo %1..%2 x, top %3, scale %4; wall rows %5..%6")
               .arg(found->left)
               .arg(found->right)
               .arg(found->top)
               .arg(found->scale)
               .arg(first)
               .arg(last);
    if (first < 0)
        return std::nullopt;
    return ((first + last + 1) / 2.0 - found->top) / found->scale;
}

// The annotation scene around the photo as the canvas draws it, one pixel per scene unit.
QImage canvas_picture(QGraphicsScene *scene, QSize photo)
{
    const QRectF area(-100, -100, photo.width() + 200, photo.height() + 200);
    QImage picture(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    scene->render(&painter, QRectF(picture.rect()), area);
    return picture;
}

// A photo with light and shade, so that a shadow misplaced or left out shows.
QImage shaded_photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(120 + (x * 100) / size.width(), 200 - (y * 80) / size.height(), 90 + ((x + y) % 40));
    }
    return image;
}

// The crop follows the faintest drawn pixel, so where a shadow's tail is the outermost drawing
// two renders alike within a level may be cropped a pixel or two apart: the largest difference
// of the two pictures laid over each other at the best of the shifts up to CROP_SLACK.
constexpr int CROP_SLACK = 3;

int aligned_difference(const QImage &a, const QImage &b)
{
    if (std::abs(a.width() - b.width()) > 2 * CROP_SLACK || std::abs(a.height() - b.height()) > 2 * CROP_SLACK)
        return 256;
    int best = 256;
    for (int dy = -CROP_SLACK; dy <= CROP_SLACK; ++dy) {
        for (int dx = -CROP_SLACK; dx <= CROP_SLACK; ++dx) {
            const QRect in_a = QRect(QPoint(), a.size()) & QRect(QPoint(dx, dy), b.size());
            const int difference = largest_difference(a.copy(in_a), b.copy(in_a.translated(-dx, -dy)));
            if (difference >= 0)
                best = std::min(best, difference);
        }
    }
    return best;
}

// The export's picture as the program rendered it before its render went to workers and
// slices: the photo drawn, then the scene rendered whole over it, each mark from its kept
// picture with the shadow Qt's effect made; cropped and flattened alike. No mark is selected.
QImage former_export(AppContext &context, int factor)
{
    QGraphicsScene *scene = context.scene;
    QGraphicsPixmapItem *background = context.background_image_item.get();
    const std::optional<QRectF> content = ExportService::content_rect(scene, background, nullptr);
    if (!content || !background)
        return {};
    const ExportService::Geometry geometry = ExportService::compute_geometry(*content, factor);
    QImage picture(geometry.size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const double zoom = factor * geometry.scale;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF((background->scenePos() - geometry.area.topLeft()) * zoom,
                              background->boundingRect().size() * zoom),
            context.project_manager->get_original_pil_image());
        background->setVisible(false);
        set_shadow_painter(&paint_drop_shadow_as_effect);
        scene->render(&painter, QRectF(picture.rect()), geometry.area, Qt::KeepAspectRatio);
        set_shadow_painter(nullptr);
        background->setVisible(true);
    }
    const QRect crop = ExportService::opaque_bounds(picture, PROJECT_EXPORT_ALPHA_PADDING);
    return ExportService::flatten_on_white(picture, crop.isValid() ? crop : picture.rect()).copy();
}

} // namespace

class TestDeliveredFigure : public QObject
{
    Q_OBJECT

private slots:
    void wall_on_the_top_edge_data();
    void wall_on_the_top_edge();
    void large_photo_arriving_after_the_switch();
    void photo_opened_on_the_plan_tab_fills_the_canvas();
    void haute_is_five_thirds_of_normal();
    void room_finished_by_a_switch_keeps_its_colour();
    void mark_placed_just_before_keeps_its_colour();
    void record_beyond_the_limits_is_refused_data();
    void record_beyond_the_limits_is_refused();
    void far_mark_asks_before_shrinking_the_photo_data();
    void far_mark_asks_before_shrinking_the_photo();
    void export_keeps_the_look_of_every_mark_kind_data();
    void export_keeps_the_look_of_every_mark_kind();
    void thin_logo_stays_within_the_photo_data();
    void thin_logo_stays_within_the_photo();
    void plan_overlay_shows_every_line_at_any_zoom_data();
    void plan_overlay_shows_every_line_at_any_zoom();

private:
    QTemporaryDir folder_;
};

void TestDeliveredFigure::wall_on_the_top_edge_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QSize>("shown_photo");
    QTest::addColumn<QString>("check");

    const QSize photo(600, 450);
    const struct
    {
        const char *name;
        QStringList steps;
        QSize shown;
    } rows[] = {
        { "opened at start-up on tab 0", { "open" }, photo },
        { "opened while tab 1 shows", { "tab 1", "open" }, photo },
        { "after a visit to tab 0", { "tab 1", "open", "tab 0", "tab 1" }, photo },
        { "second project, another photo size", { "tab 1", "open large", "tab 0", "tab 1", "open" }, photo },
        { "background rotated", { "tab 1", "open for the turn", "rotate" }, photo.transposed() },
    };
    for (const auto &row : rows) {
        for (const char *check : { "export from tab 0", "export from tab 1", "overlay on screen" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1 / %2").arg(QLatin1String(row.name), QLatin1String(check))))
                << row.steps << row.shown << QString::fromLatin1(check);
        }
    }
}

void TestDeliveredFigure::wall_on_the_top_edge()
{
    QFETCH(QStringList, steps);
    QFETCH(QSize, shown_photo);
    QFETCH(QString, check);
    const QSize photo(600, 450);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QCOMPARE(w.tab_bar->currentIndex(), 0);

    for (const QString &step : steps) {
        if (step == QLatin1String("tab 0"))
            w.tab_bar->setCurrentIndex(0);
        else if (step == QLatin1String("tab 1"))
            w.tab_bar->setCurrentIndex(1);
        else if (step == QLatin1String("open"))
            QVERIFY(w.open_project_path(write_project(folder_, QStringLiteral("small.qvproj"), photo, photo)));
        else if (step == QLatin1String("open large"))
            QVERIFY(w.open_project_path(
                write_project(folder_, QStringLiteral("large.qvproj"), QSize(1000, 640), QSize(1000, 640))));
        else if (step == QLatin1String("open for the turn"))
            QVERIFY(
                w.open_project_path(write_project(folder_, QStringLiteral("turn.qvproj"), photo, photo.transposed())));
        else if (step == QLatin1String("rotate"))
            f.context.annotator_action_handler->rotate_project(90);
    }
    QVERIFY(f.context.background_image_item);
    QCOMPARE(f.context.background_image_item.get()->pixmap().size(), shown_photo);

    QImage picture;
    if (check == QLatin1String("overlay on screen")) {
        w.tab_bar->setCurrentIndex(1);
        picture = canvas_picture(f.context.scene, shown_photo);
    } else {
        w.tab_bar->setCurrentIndex(check == QLatin1String("export from tab 0") ? 0 : 1);
        const bool overlay_before = bool(f.context.plan_overlay_item);
        const qsizetype items_before = f.context.scene->items().size();
        const QString path = QDir(folder_.path()).filePath(QStringLiteral("figure.png"));
        QFile::remove(path);
        QVERIFY(f.export_png(path));
        picture = QImage(path);
        QVERIFY(!picture.isNull());
        // The export borrowed the plan: the scene the user works on is as it was.
        QCOMPARE(bool(f.context.plan_overlay_item), overlay_before);
        QCOMPARE(f.context.scene->items().size(), items_before);
    }
    QString why;
    const std::optional<double> distance = wall_from_top_edge(picture, shown_photo, &why);
    QVERIFY2(distance, qPrintable(why));
    QVERIFY2(std::abs(*distance) < 1.0, qPrintable(QStringLiteral("%1 px off; %2").arg(*distance).arg(why)));
}

void TestDeliveredFigure::large_photo_arriving_after_the_switch()
{
    // Loaded on the worker: the scene is rebuilt and the plan laid before the photo arrives.
    const QSize photo(9000, 6700);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(w.open_project_path(write_project(folder_, QStringLiteral("large.qvproj"), photo, photo)));
    QTRY_VERIFY_WITH_TIMEOUT(f.context.background_image_item, 60000);
    QCOMPARE(f.context.background_image_item.get()->pixmap().size(), photo);

    // The plan moved with the photo's place on the sheet: the wall lies on the top edge.
    QGraphicsPixmapItem *overlay = f.context.plan_overlay_item.get();
    QVERIFY(overlay);
    const QImage plan = overlay->pixmap().toImage();
    int first = -1;
    int last = -1;
    for (int y = 0; y < plan.height(); ++y) {
        if (qAlpha(plan.pixel(plan.width() / 2, y)) > 128) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    QVERIFY(first >= 0);
    const double middle = overlay->pos().y() + (first + last + 1) / 2.0;
    QVERIFY2(std::abs(middle) < 1.0, qPrintable(QString::number(middle)));
    // The scene is the photo's, with the half of the wall that lies above it.
    QCOMPARE(f.context.scene->sceneRect(), QRectF(QPointF(0, 0), QSizeF(photo)).united(overlay->sceneBoundingRect()));
}

void TestDeliveredFigure::photo_opened_on_the_plan_tab_fills_the_canvas()
{
    const QSize photo(600, 450);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The canvas has never been shown when the photo arrives.
    QVERIFY(w.open_project_path(write_project(folder_, QStringLiteral("fit.qvproj"), photo, photo)));
    w.tab_bar->setCurrentIndex(1);
    QGraphicsView *canvas = w.canvas_view;
    const auto shown = [&] { return canvas->mapFromScene(f.context.scene->sceneRect()).boundingRect(); };
    const auto fills = [&] {
        const QRect viewport = canvas->viewport()->rect();
        return std::abs(shown().width() - viewport.width()) < 4 || std::abs(shown().height() - viewport.height()) < 4;
    };
    QTRY_VERIFY2(fills(),
        qPrintable(QStringLiteral("%1 x %2 in %3 x %4")
                       .arg(shown().width())
                       .arg(shown().height())
                       .arg(canvas->viewport()->width())
                       .arg(canvas->viewport()->height())));
}

void TestDeliveredFigure::haute_is_five_thirds_of_normal()
{
    const QSize photo(600, 450);
    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(write_project(folder_, QStringLiteral("quality.qvproj"), photo, photo)));
    // From the annotation tab, where the plan lies under the photo.
    f.window->tab_bar->setCurrentIndex(1);
    QList<double> widths;
    for (const QString &quality : { QStringLiteral("Normal"), QStringLiteral("Haute") }) {
        const QString path = QDir(folder_.path()).filePath(quality + QStringLiteral(".png"));
        QVERIFY(f.export_png(path, quality));
        const std::optional<PhotoInPicture> found = find_photo(QImage(path), photo);
        QVERIFY(found);
        widths << found->right - found->left + 1;
    }
    // The plan counts for what it draws, not for the 80 m sheet: each picture keeps its factor.
    QCOMPARE(widths, QList<double>({ 3.0 * photo.width(), 5.0 * photo.width() }));
}

void TestDeliveredFigure::room_finished_by_a_switch_keeps_its_colour()
{
    const QSize photo(600, 450);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QVERIFY(w.open_project_path(write_project(folder_, QStringLiteral("room.qvproj"), photo, photo)));
    PlanDrawerTab *plan = w.plan_drawer_tab_widget;
    QCOMPARE(w.tab_bar->currentIndex(), 0);

    // Three corners of a room over the photo's middle, clicked with the room tool; the switch to
    // the annotation tab finishes it (and its name is asked for).
    plan->on_tool_changed(QStringLiteral("tool_room"));
    const QPointF corner = photo_corner_on_plan(photo);
    QGraphicsView *view = plan->plan_view;
    for (const QPointF at : { QPointF(100, 100), QPointF(500, 100), QPointF(300, 400) })
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(corner + at));
    f.boxes.answer_text(QStringLiteral("Séjour"));
    w.tab_bar->setCurrentIndex(1);
    QCOMPARE(int(f.pm.plan_objects().size()), 2);
    QVERIFY(get_highlight_manager().highlighted_count() > 0); // still flashing on the plan tab

    const QString path = QDir(folder_.path()).filePath(QStringLiteral("room.png"));
    QVERIFY(f.export_png(path));
    const QImage picture(path);
    const std::optional<PhotoInPicture> found = find_photo(picture, photo);
    QVERIFY(found);
    // Inside the room, away from its label and outline: the room's green at its own opacity over
    // the photo, not the flash's blue.
    const QPoint inside(int(found->left + 300 * found->scale), int(found->top + 150 * found->scale));
    const QColor seen = picture.pixelColor(inside);
    const double alpha = RoomItem::FILL_ALPHA / 255.0;
    const QColor room(QStringLiteral("#2ECC71"));
    const QColor expected(int(PHOTO_COLOUR.red() + (room.red() - PHOTO_COLOUR.red()) * alpha),
        int(PHOTO_COLOUR.green() + (room.green() - PHOTO_COLOUR.green()) * alpha),
        int(PHOTO_COLOUR.blue() + (room.blue() - PHOTO_COLOUR.blue()) * alpha));
    QVERIFY2(std::abs(seen.red() - expected.red()) < 12 && std::abs(seen.green() - expected.green()) < 12
            && std::abs(seen.blue() - expected.blue()) < 12,
        qPrintable(QStringLiteral("%1 instead of %2").arg(seen.name(), expected.name())));
}

void TestDeliveredFigure::mark_placed_just_before_keeps_its_colour()
{
    const QSize photo(600, 450);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QVERIFY(w.open_project_path(write_project(folder_, QStringLiteral("mark.qvproj"), photo, photo)));
    w.tab_bar->setCurrentIndex(1);
    f.context.tool_manager->activate_tool(QStringLiteral("tool_prelevement"));
    QGraphicsView *canvas = w.canvas_view;
    // A sample dragged from its point to its label.
    const QPoint from = canvas->mapFromScene(QPointF(250, 300));
    const QPoint to = canvas->mapFromScene(QPointF(400, 350));
    QTest::mousePress(canvas->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas->viewport(), to);
    QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(int(f.pm.annotations().size()), 1);
    QVERIFY(get_highlight_manager().highlighted_count() > 0); // the add's flash still runs

    const QString during = QDir(folder_.path()).filePath(QStringLiteral("during.png"));
    QVERIFY(f.export_png(during));
    // The same figure as once the flash is over.
    QTRY_COMPARE_WITH_TIMEOUT(get_highlight_manager().highlighted_count(), 0, 10000);
    const QString after = QDir(folder_.path()).filePath(QStringLiteral("after.png"));
    QVERIFY(f.export_png(after));
    QCOMPARE(QImage(during), QImage(after));
}

void TestDeliveredFigure::record_beyond_the_limits_is_refused_data()
{
    QTest::addColumn<QByteArray>("far_wall");
    QTest::addColumn<QList<QPointF>>("far_sample"); // its number box, then its arrow tip if given
    QTest::addColumn<QString>("reason");

    const QList<QPointF> none;
    QTest::newRow("sample at 1e308") << QByteArray() << QList<QPointF> { { 1e308, 1e308 } }
                                     << QStringLiteral("hors limites");
    // Its drawn rectangle is infinitely wide: a figure without it would pass for complete.
    QTest::newRow("sample across the plane")
        << QByteArray() << QList<QPointF> { { -1e308, 5 }, { 1e308, 1e308 } } << QStringLiteral("hors limites");
    QTest::newRow("sample pointing beyond the limits")
        << QByteArray() << QList<QPointF> { { 100, 100 }, { 2e6, 100 } } << QStringLiteral("hors limites");
    // The plan tab never shows these to the user; the figure must not leave them out unsaid.
    QTest::newRow("wall at 1e308") << QByteArray(
        R"({"type": "wall", "id": "w2", "p1": [1e308, 10], "p2": [1e308, 20]})")
                                   << none << QStringLiteral("plan");
    QTest::newRow("wall wider than any picture")
        << QByteArray(R"({"type": "wall", "id": "w2", "p1": [0, 10], "p2": [200000, 10]})") << none
        << QStringLiteral("image du plan trop grande");
}

void TestDeliveredFigure::record_beyond_the_limits_is_refused()
{
    QFETCH(QByteArray, far_wall);
    QFETCH(QList<QPointF>, far_sample);
    QFETCH(QString, reason);
    const QSize photo(600, 450);
    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(write_project(folder_, QStringLiteral("far.qvproj"), photo, photo, far_wall)));
    f.window->tab_bar->setCurrentIndex(1);
    if (!far_sample.isEmpty()) {
        auto sample = std::make_shared<AnnotationModel>();
        sample->number = QStringLiteral("1");
        sample->start_pos = far_sample.front();
        if (far_sample.size() > 1) {
            sample->end_pos = far_sample.back();
            sample->end_positions = { sample->end_pos };
        }
        f.place(sample);
    }
    const std::size_t history_before = f.pm.export_history->history().size();
    f.boxes.clear();

    QStringList reported;
    connect(&f.signals_, &ProjectSignals::request_error_display, this,
        [&](const UserError &error, const QString &, const QString &) { reported << error.message; });
    int successes = 0;
    connect(&f.signals_, &ProjectSignals::toast_success, this, [&](const QString &) { ++successes; });

    const QString path = QDir(folder_.path()).filePath(QStringLiteral("far.png"));
    QVERIFY(!f.export_png(path));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(f.pm.export_history->history().size(), history_before);
    QStringList titles;
    for (const MessageBoxRequest &request : f.boxes.requests())
        titles << request.title;
    QCOMPARE(titles, QStringList { QStringLiteral("Export impossible") });
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().contains(reason), qPrintable(reported.first()));
    // The refusal's own words are the box's text, followed by advice for an export, not for an
    // image file.
    const QString text = f.boxes.requests().first().text;
    QVERIFY2(text.startsWith(reported.first() + QStringLiteral("\n\n💡 Suggestions\u00a0:\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("relancez l'export")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Vérifiez que le fichier est bien une image valide")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Type d'erreur")), qPrintable(text));
    QCOMPARE(successes, 0);
}

void TestDeliveredFigure::far_mark_asks_before_shrinking_the_photo_data()
{
    QTest::addColumn<QString>("mark"); // "far sample", "thin logo", "near sample"
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("named"); // in the question; empty: no question
    QTest::newRow("far sample, Non") << "far sample"
                                     << "Non" << QString::fromUtf8("le prélèvement 1");
    QTest::newRow("far sample, Oui") << "far sample"
                                     << "Oui" << QString::fromUtf8("le prélèvement 1");
    QTest::newRow("thin logo, Non") << "thin logo"
                                    << "Non" << QStringLiteral("le logo");
    QTest::newRow("near sample") << "near sample"
                                 << "Non" << QString();
    // Far enough for the "Normal" picture to pass its cap: the photo would lose about a tenth.
    QTest::newRow("sample past the cap, Non") << "sample past the cap"
                                              << "Non" << QString::fromUtf8("le prélèvement 1");
}

// A mark so far from the photo, or so large, that the picture would hold the photo below half
// its size: the export asks first, naming it; "Non" writes nothing.
void TestDeliveredFigure::far_mark_asks_before_shrinking_the_photo()
{
    QFETCH(QString, mark);
    QFETCH(QString, answer);
    QFETCH(QString, named);
    const QSize photo(600, 450);
    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(write_project(folder_, QStringLiteral("far.qvproj"), photo, photo)));
    f.window->tab_bar->setCurrentIndex(1);
    if (mark == QLatin1String("thin logo")) {
        // A picture of 1 x 2000 at the width a logo gets: a bar 752,000 units tall, as a logo
        // picked before such pictures were refused shows it.
        QImage bar(1, 2000, QImage::Format_ARGB32);
        bar.fill(Qt::black);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        bar.save(&buffer, "PNG");
        auto logo = std::make_shared<LogoModel>();
        logo->image_b64 = QString::fromLatin1(png.toBase64());
        logo->position = QPointF(300, 225);
        logo->width = 376;
        f.place(logo);
    } else {
        auto sample = std::make_shared<AnnotationModel>();
        sample->number = QStringLiteral("1");
        sample->start_pos = mark == QLatin1String("far sample") ? QPointF(30000, 200)
            : mark == QLatin1String("sample past the cap")      ? QPointF(2900, 200)
                                                                : QPointF(900, 200);
        sample->end_pos = sample->start_pos + QPointF(40, 0);
        sample->end_positions = { sample->end_pos };
        f.place(sample);
    }
    f.boxes.clear();
    f.boxes.answer(answer);
    QStringList warnings;
    connect(&f.signals_, &ProjectSignals::toast_warning, this, [&](const QString &text) { warnings << text; });

    const QString path
        = QDir(folder_.path()).filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
    QVERIFY(!QFile::exists(path));
    f.export_png(path);
    QList<MessageBoxRequest> questions;
    for (const MessageBoxRequest &request : f.boxes.requests()) {
        if (request.title == QStringLiteral("Photo réduite à l'export"))
            questions << request;
    }
    QCOMPARE(questions.size(), named.isEmpty() ? 0 : 1);
    if (named.isEmpty()) {
        QVERIFY(QFile::exists(path));
        return;
    }
    const MessageBoxRequest &question = questions.first();
    QVERIFY2(question.text.contains(named), qPrintable(question.text));
    // The share the photo would keep, as a plain percentage.
    const QRegularExpression share(QStringLiteral("réduirait la photo à (\\d+)\u00a0% de sa taille"));
    const QRegularExpressionMatch told = share.match(question.text);
    QVERIFY2(told.hasMatch(), qPrintable(question.text));
    QVERIFY(!question.text.contains(QStringLiteral("%%")));
    const int percent = told.captured(1).toInt();
    QVERIFY(percent >= 1 && percent <= 99);
    if (mark == QLatin1String("sample past the cap"))
        QVERIFY2(percent >= 70 && percent <= 97, qPrintable(question.text));
    QCOMPARE(question.text_format, Qt::PlainText);
    QCOMPARE(question.buttons.size(), 2);
    QCOMPARE(question.buttons.at(question.default_button).text, QStringLiteral("Non"));
    QCOMPARE(QFile::exists(path), answer == QLatin1String("Oui"));
    if (answer == QLatin1String("Non")) {
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first(), QStringLiteral("Export annulé\u00a0: la photo aurait été réduite à %1\u00a0%").arg(percent));
        // Declined, not failed: no error box follows.
        QCOMPARE(f.boxes.requests().size(), 1);
    }
}

void TestDeliveredFigure::export_keeps_the_look_of_every_mark_kind_data()
{
    QTest::addColumn<int>("factor");
    QTest::newRow("Normal") << 3;
    QTest::newRow("Haute") << 5;
}

// Every kind of mark on a shaded photo, one selected and one in a group, exported through the
// window's export service: the picture the program rendered before, within EXPORT_LEVELS per
// channel at any pixel (the shadow from the drawing's alpha alone, and its faint tail a kept
// picture left out). A mark or a shadow missing or moved differs by far more.
void TestDeliveredFigure::export_keeps_the_look_of_every_mark_kind()
{
    QFETCH(int, factor);
    constexpr int EXPORT_LEVELS = 3;
    MainWindowFixture f;
    f.window->tab_bar->setCurrentIndex(1);
    const QSize photo(360, 240);
    f.context.view_manager->load_new_pil_image_into_project(shaded_photo(photo), {});
    QVERIFY(f.context.background_image_item);

    auto sample = make_sample(QStringLiteral("7"), QPointF(60, 50));
    auto probe = make_probe(QStringLiteral("sv"), QPointF(160, 60));
    probe->linked_probe_ids = { sample->id };
    auto zpso = make_zpso({ sample->id }, QPointF(280, 60));
    zpso->end_pos = QPointF(280, 120);
    zpso->end_positions = { zpso->end_pos };
    MemberList members;
    members.push_back(make_text(QStringLiteral("groupé"), QPointF(300, 200)));
    members.push_back(make_bare_shape(QPointF(330, 160)));
    f.pm.set_annotations({ sample, probe, zpso, make_text(QStringLiteral("Cuisine"), QPointF(60, 150)),
        make_plomb(QStringLiteral("C"), QPointF(120, 200)), make_shape_record(QPointF(200, 170)),
        make_logo_record(QPointF(250, 200), 50), make_highlight_record(QRectF(20, 180, 60, 40)),
        make_zone_record(QRectF(150, 110, 90, 40)), make_group(std::move(members)) });
    f.context.view_manager->rebuild_scene_from_models();
    QCoreApplication::processEvents();
    QGraphicsItem *selected = f.window->annotator_tab_widget->find_item_by_model_id(sample->id);
    QVERIFY(selected);
    selected->setSelected(true);

    f.context.export_service->set_free_memory_query([] { return std::optional<quint64>(); });
    const QImage ours = f.context.export_service->create_final_image(factor);
    QVERIFY(!ours.isNull());
    QVERIFY(selected->isSelected());
    selected->setSelected(false);
    const QImage former = former_export(f.context, factor);
    const int difference = aligned_difference(ours, former);
    QVERIFY2(difference <= EXPORT_LEVELS, qPrintable(QStringLiteral("pixel difference %1").arg(difference)));

    // Without the shadows the same comparison fails by far.
    set_shadow_painter([](QPainter *, const QRectF &, const DropShadowStyle &, DrawCall) { });
    const QImage shadowless = f.context.export_service->create_final_image(factor);
    set_shadow_painter(nullptr);
    QVERIFY(aligned_difference(shadowless, former) > 4 * EXPORT_LEVELS);
}

void TestDeliveredFigure::thin_logo_stays_within_the_photo_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::newRow("1 x 200") << QSize(1, 200);
    QTest::newRow("200 x 1") << QSize(200, 1);
    QTest::newRow("40 x 30") << QSize(40, 30);
}

// A logo picked with its tool on a photo of 1600 x 1200: however thin its picture, no side of
// the logo outgrows the photo's longer side, so the export keeps the photo at its size and
// asks nothing; a logo of ordinary proportions keeps the width the tool gives it.
void TestDeliveredFigure::thin_logo_stays_within_the_photo()
{
    QFETCH(QSize, picture);
    const QSize photo(1600, 1200);
    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(write_project(folder_, QStringLiteral("logo.qvproj"), photo, photo)));
    f.window->tab_bar->setCurrentIndex(1);
    QImage thin(picture, QImage::Format_ARGB32);
    thin.fill(Qt::black);
    const QString file = QDir(folder_.path()).filePath(QStringLiteral("thin.png"));
    QVERIFY(thin.save(file, "PNG"));
    f.context.tool_manager->activate_tool(QStringLiteral("tool_logo"));
    f.boxes.answer_file(file);
    auto *tool = dynamic_cast<ClickPlacementTool *>(f.context.tool_manager->tool(QStringLiteral("tool_logo")));
    QVERIFY(tool);
    tool->place_at(QPointF(800, 600));
    QCOMPARE(f.pm.annotations().size(), std::size_t(1));
    const auto *logo = dynamic_cast<const LogoItem *>(
        find_annotation_item(f.context.scene, annotation_record_id(*f.pm.annotations().front())));
    QVERIFY(logo);
    const QSizeF shown = logo->picture_rect().size();
    QVERIFY2(std::max(shown.width(), shown.height()) <= 1600.0,
        qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    QVERIFY(shown.width() >= 1.0 && shown.height() >= 1.0);
    if (picture == QSize(40, 30))
        QVERIFY(shown.width() >= CreateLogoTool::MIN_LOGO_WIDTH);

    f.boxes.clear();
    const QString path = QDir(folder_.path()).filePath(QStringLiteral("logo.png"));
    QFile::remove(path);
    QVERIFY(f.export_png(path));
    for (const MessageBoxRequest &request : f.boxes.requests())
        QVERIFY2(request.title != QStringLiteral("Photo réduite à l'export"), qPrintable(request.text));
    const QImage figure(path);
    QVERIFY(!figure.isNull());
    // The photo at the asked size, the logo at most half the photo's longer side beyond it.
    const int factor = ExportPreviewDialog::NORMAL_FACTOR;
    const std::optional<PhotoInPicture> found = find_photo(figure, photo);
    QVERIFY(found);
    QVERIFY2(std::abs(found->scale - factor) < 0.01, qPrintable(QString::number(found->scale)));
    QVERIFY2(std::max(figure.width(), figure.height()) <= factor * (2 * 1600 + 100),
        qPrintable(QStringLiteral("%1 x %2").arg(figure.width()).arg(figure.height())));
}

void TestDeliveredFigure::plan_overlay_shows_every_line_at_any_zoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("50 %") << 0.5;
    QTest::newRow("19 %") << 0.19;
    QTest::newRow("10 %") << 0.1;
}

// Dimension lines one pixel wide, traced over a photo of 4000 x 3000, every 120 units: the
// canvas, fitted or zoomed out, shows each of them as the export does, faint but there.
void TestDeliveredFigure::plan_overlay_shows_every_line_at_any_zoom()
{
    QFETCH(double, zoom);
    const QSize photo(4000, 3000);
    const QPointF corner = photo_corner_on_plan(photo);
    QByteArrayList lines;
    QList<double> heights;
    for (int i = 0; i < 22; ++i) {
        const double y = 240.0 + 120.0 * i;
        heights << y;
        lines << R"({"type": "dimensionline", "id": "d)" + QByteArray::number(i) + R"(", "p1": )"
                + point_json(corner + QPointF(200, y)) + R"(, "p2": )" + point_json(corner + QPointF(3800, y)) + "}";
    }
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QVERIFY(w.open_project_path(write_project(folder_, QStringLiteral("lines.qvproj"), photo, photo, lines.join(", "))));
    QVERIFY(f.show_active(1));
    QTRY_VERIFY(f.context.plan_overlay_item);
    InteractiveGraphicsView &canvas = *w.canvas_view;
    canvas.setTransform(QTransform::fromScale(zoom, zoom));
    canvas.centerOn(QPointF(1000, 1500));
    QApplication::processEvents();
    const QImage shot = canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Down the column a quarter of the way across the photo, away from the lines' labels.
    const int x = canvas.mapFromScene(QPointF(1000, 0)).x();
    QVERIFY(x > 0 && x < shot.width());
    int seen = 0;
    QStringList missing;
    for (const double y : std::as_const(heights)) {
        const int row = canvas.mapFromScene(QPointF(1000, y)).y();
        if (row < 2 || row >= shot.height() - 2)
            continue;
        ++seen;
        // Blue where the photo is orange: the line's blue shows however faint it is drawn.
        int bluest = 0;
        for (int r = row - 2; r <= row + 2; ++r)
            bluest = std::max(bluest, qBlue(shot.pixel(x, r)) - PHOTO_COLOUR.blue());
        if (bluest < 8)
            missing << QString::number(y);
    }
    QVERIFY(seen >= 4);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("lines not shown at y = ") + missing.join(", ")));
}

QUORVIN_TEST_MAIN(TestDeliveredFigure)
#include "test_delivered_figure.moc"
