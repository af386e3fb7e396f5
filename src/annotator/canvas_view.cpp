/*
 * Turns the input of a graphics view into pans, zooms, tool calls and host notifications, and
 * paints its frames from a single picture of the marks when it can. Mouse events go to the pan
 * buttons first, then to the active tool, and to QGraphicsView last; keys and right presses on
 * items are offered to the host before that. A right click reaches the tool on release, once it is
 * known not to be a drag. paintEvent tries the marks layer before the ordinary painting, and the
 * draw overrides consult _drawing_marks_layer, since drawing the layer renders this same view.
 * While a zoom settles, refine_marks_layer prepares the next picture between frames.
 */
#include "annotator/canvas_view.h"

#include "annotator/canvas_host.h"
#include "annotator/canvas_marks_layer.h"
#include "annotator/tools/active_tool_source.h"
#include "annotator/tools/base_tool.h"
#include "annotator/zoom_settling.h"
#include "foundation/logger.h"
#include "foundation/user_errors.h"
#include "project/image_reading.h"
#include "project/read_failure.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace {

// The right button pans too, so a right press stays ambiguous until its release: see
// note_right_press and release_ends_right_click.
bool is_pan_button(Qt::MouseButton button)
{
    return button == Qt::MiddleButton || button == Qt::RightButton;
}

} // namespace

InteractiveGraphicsView::InteractiveGraphicsView(QGraphicsScene *scene, ActiveToolSource *tool_manager, QWidget *parent)
    : QGraphicsView(scene, parent)
    , _tool_manager(tool_manager)
    , _main_window(parent)
    , _viewport_controller(std::make_unique<ViewportController>(this))
    , _zoom_settling(new ZoomSettling(this))
    , _label_font(QStringLiteral("Segoe UI"), 10, QFont::Bold)
{
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The wheel zoom anchors itself about the pointer; a resize keeps the scroll position.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    // With no anchor Qt leaves the scroll position alone when the view changes, so the view
    // controller's own placement is not corrected behind its back.
    setResizeAnchor(QGraphicsView::NoAnchor);
    // Hidden, they still hold the scroll position that panning moves.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The background is cached as pixels, which is why changeEvent has to reset that cache when
    // the style or palette changes.
    setCacheMode(QGraphicsView::CacheBackground);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Keys delivered to the viewport instead of the view would miss keyPressEvent; eventFilter
    // catches them there.
    viewport()->installEventFilter(this);
    if (scene)
        connect(scene, &QGraphicsScene::sceneRectChanged, this, [this] { _viewport_controller->scene_rect_changed(); });
    _zoom_settling->set_refiner([this] { return refine_marks_layer(); });
}

InteractiveGraphicsView::~InteractiveGraphicsView() = default;

// The whole viewport is updated rather than the label's rectangle, because the old and the new
// text can differ in width and both areas need repainting.
void InteractiveGraphicsView::setActiveLayerText(const QString &text)
{
    if (text == _active_layer_text)
        return;
    _active_layer_text = text;
    viewport()->update();
}

// Measured from the bottom left of the viewport at each call, so the label follows a resize with
// no stored geometry. An empty text gives an empty rectangle, which scrollContentsBy takes to mean
// no label.
QRect InteractiveGraphicsView::active_layer_label_rect() const
{
    if (_active_layer_text.isEmpty())
        return {};
    const QFontMetrics metrics(_label_font);
    const QRect text_box = metrics.boundingRect(_active_layer_text);
    const int width = text_box.width() + 2 * LABEL_MARGIN;
    const int height = text_box.height() + 2 * LABEL_MARGIN;
    return QRect(LABEL_CORNER_OFFSET, viewport()->height() - height - LABEL_CORNER_OFFSET, width, height);
}

void InteractiveGraphicsView::report_zoom(double percent)
{
    _reported_zoom = percent;
    if (CanvasHost *host = main_window_host())
        host->canvas_zoom_changed(percent);
}

void InteractiveGraphicsView::report_zoom_if_changed()
{
    const double percent = transform().m11() * 100.0;
    if (percent != _reported_zoom)
        report_zoom(percent);
}

// Judges by the name alone, ignoring case, so PHOTO.JPG passes. Whether the content can be read is
// settled later, in load_dropped_image.
bool InteractiveGraphicsView::is_droppable_image_path(const QString &path)
{
    static const char *const suffixes[] = { ".png", ".jpg", ".jpeg", ".bmp", ".gif", ".webp", ".tif", ".tiff" };
    const QString lower = path.toLower();
    for (const char *suffix : suffixes) {
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

BaseTool *InteractiveGraphicsView::active_tool() const
{
    return _tool_manager ? _tool_manager->get_active_tool() : nullptr;
}

// Null when the parent given at construction is gone or does not implement CanvasHost; callers
// then skip the notification.
CanvasHost *InteractiveGraphicsView::main_window_host() const
{
    return dynamic_cast<CanvasHost *>(_main_window.data());
}

bool InteractiveGraphicsView::viewportEvent(QEvent *event)
{
    // Every change of the transform repaints the viewport; QGraphicsView announces none.
    if (event->type() == QEvent::Paint)
        report_zoom_if_changed();
    // Handled here, ahead of mousePressEvent, so that a right press the host takes starts no pan
    // and leaves no pending right click.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && handle_right_press(mouse))
            return true;
    }
    return QGraphicsView::viewportEvent(event);
}

// The host gets the items under the pointer, topmost first, and decides. When it declines, or
// nothing lies there, false lets the press go on to mousePressEvent and become a pan or a click.
bool InteractiveGraphicsView::handle_right_press(QMouseEvent *event)
{
    CanvasHost *host = main_window_host();
    if (!host || !scene())
        return false;
    const QPointF point = mapToScene(event->position().toPoint());
    const QList<QGraphicsItem *> under
        = scene()->items(point, Qt::IntersectsItemShape, Qt::DescendingOrder, transform());
    if (under.isEmpty() || !host->canvas_right_press_on_items(under))
        return false;
    event->accept();
    return true;
}

// A tool is not sent middle or right presses from here. If the right press turns out to be a
// click, mouseReleaseEvent sends it then.
void InteractiveGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (is_pan_button(event->button())) {
        note_right_press(event);
        _viewport_controller->start_pan(event);
        return;
    }
    if (BaseTool *tool = active_tool()) {
        tool->on_press(event);
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void InteractiveGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    // During a pan neither the host's cursor position nor the tool is updated: the scene moves
    // under the pointer, and a tool would take that for a gesture of its own.
    if (_viewport_controller->is_panning()) {
        note_right_travel(event);
        _viewport_controller->handle_pan_move(event);
        return;
    }
    if (CanvasHost *host = main_window_host())
        host->canvas_cursor_position_changed(mapToScene(event->position().toPoint()));
    if (BaseTool *tool = active_tool()) {
        tool->on_move(event);
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void InteractiveGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (is_pan_button(event->button())) {
        // The pan ends before the click is judged, because a click restores the scroll position
        // and must have the last word on it.
        _viewport_controller->stop_pan(event);
        if (release_ends_right_click(event)) {
            if (BaseTool *tool = active_tool()) {
                // The tool gets a press made up at the release point, with the right button listed
                // as held although it is already up. No release follows it: the real one ends
                // here.
                QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                    event->globalPosition(), Qt::RightButton, Qt::RightButton, event->modifiers());
                tool->on_press(&press);
            }
        }
        return;
    }
    if (BaseTool *tool = active_tool()) {
        tool->on_release(event);
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

// Any earlier record goes first, so a middle press during a pending right click cancels that
// click. The scroll position is noted because the pan starting now may shift it before the
// release.
void InteractiveGraphicsView::note_right_press(const QMouseEvent *event)
{
    _right_click.reset();
    if (!_right_click_to_tool || event->button() != Qt::RightButton)
        return;
    _right_click = PendingRightClick { event->position(),
        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), false };
}

// The mark stays once set: a pointer that goes far and comes back has dragged. The distance is the
// sum of both axes, so with a drag distance of 10, a travel of 6 across and 4 down is already a
// drag.
void InteractiveGraphicsView::note_right_travel(const QMouseEvent *event)
{
    if (_right_click
        && (event->position() - _right_click->origin).manhattanLength() >= QApplication::startDragDistance())
        _right_click->dragged = true;
}

bool InteractiveGraphicsView::release_ends_right_click(const QMouseEvent *event)
{
    if (!_right_click || event->button() != Qt::RightButton)
        return false;
    // Copied and cleared before the test, so that one press gives at most one click whatever the
    // outcome.
    const PendingRightClick click = *_right_click;
    _right_click.reset();
    // The release point is measured as well as the recorded travel, since the last stretch may
    // come without a move event. With a drag distance of 10, a release 3 across and 2 down from
    // the press is still a click.
    if (click.dragged || (event->position() - click.origin).manhattanLength() >= QApplication::startDragDistance())
        return false;
    // The hand's tremor within the drag distance scrolled a pixel or two: a click pans nothing.
    horizontalScrollBar()->setValue(click.scroll.x());
    verticalScrollBar()->setValue(click.scroll.y());
    return true;
}

// Qt sends this in place of the second press, so a tool that needs to know about that press must
// learn of it from on_double_click.
void InteractiveGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (BaseTool *tool = active_tool()) {
        tool->on_double_click(event);
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

// The margin is in scene units, so its width on screen varies with the zoom reached. Keeping the
// aspect ratio also keeps both scales equal, which stand_in_for requires to reuse the marks'
// picture. Empty bounds leave the view as it is.
void InteractiveGraphicsView::fit_scene_rect(const QRectF &bounds)
{
    if (bounds.isEmpty())
        return;
    _viewport_controller->reach_scene_only();
    fitInView(bounds.adjusted(-FIT_MARGIN, -FIT_MARGIN, FIT_MARGIN, FIT_MARGIN), Qt::KeepAspectRatio);
}

void InteractiveGraphicsView::wheelEvent(QWheelEvent *event)
{
    _viewport_controller->handle_wheel_event(event);
}

// True means the host used the key, and the callers then stop its journey. With no host, or one
// that declines, the event is left untouched for Qt's usual handling.
bool InteractiveGraphicsView::offer_key(QKeyEvent *event)
{
    // The main window given at construction, else whatever window holds the canvas now.
    QWidget *target = _main_window ? _main_window.data() : window();
    auto *host = dynamic_cast<CanvasHost *>(target);
    if (!host || !host->canvas_offer_key(event))
        return false;
    event->accept();
    return true;
}

void InteractiveGraphicsView::keyPressEvent(QKeyEvent *event)
{
    if (offer_key(event))
        return;
    QGraphicsView::keyPressEvent(event);
}

bool InteractiveGraphicsView::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the viewport; all other events, and the keys the host
    // declines, follow the base class.
    if (watched == viewport() && event->type() == QEvent::KeyPress && offer_key(static_cast<QKeyEvent *>(event)))
        return true;
    return QGraphicsView::eventFilter(watched, event);
}

void InteractiveGraphicsView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // The offer is accepted on its kind alone, without looking at file names or decoding, as this
    // runs while the pointer is still dragging. The drop itself makes the real choice.
    if (data && (data->hasImage() || data->hasUrls())) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dragEnterEvent(event);
}

void InteractiveGraphicsView::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Repeated for every move, because the base class would ask the scene's items instead and
    // could turn down what dragEnterEvent accepted.
    if (data && (data->hasImage() || data->hasUrls())) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dragMoveEvent(event);
}

void InteractiveGraphicsView::dropEvent(QDropEvent *event)
{
    if (load_dropped_image(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dropEvent(event);
}

// Returns whether the drop was dealt with, which is not the same as shown: an unreadable file is
// reported and still returns true, so the base class does not handle it again. False means there
// was nothing usable, no host, or a host that refused.
bool InteractiveGraphicsView::load_dropped_image(const QMimeData *data)
{
    if (!data)
        return false;
    QImage image;
    if (data->hasImage()) {
        // Only an image proper; the URLs beside it are not looked at then.
        const QVariant value = data->imageData();
        // The type has to be QImage exactly; anything else leaves `image` null, and the drop ends
        // as not taken.
        if (value.metaType() == QMetaType::fromType<QImage>())
            image = value.value<QImage>();
    } else if (data->hasUrls()) {
        // The first image file named decides, even when it does not decode: then the user is
        // told why, and the drop is taken.
        for (const QUrl &url : data->urls()) {
            // A URL that is not a local file gives an empty path, which fails the suffix test and
            // is passed over. Of notes.txt, a.png and b.jpg, a.png decides and b.jpg is not looked
            // at.
            const QString path = url.toLocalFile();
            if (!is_droppable_image_path(path))
                continue;
            QString decoder_words;
            std::optional<ReadFailure> failure = image_reading::probe_file(path);
            // The file is decoded only after the probe found no fault; a decode that still fails
            // is turned into the same kind of failure, so a single branch below reports both.
            if (!failure) {
                image = image_reading::read_file(path, ImageOrientation::Upright, &decoder_words);
                if (image.isNull())
                    failure = ReadFailure { ErrorKind::UnreadableImage, QStringLiteral("l'image est endommagée"),
                        decoder_words };
            }
            if (failure) {
                report_unreadable_drop(path, *failure);
                return true;
            }
            break;
        }
    }
    if (image.isNull())
        return false;
    // A drop on either canvas replaces the annotation background, through the window's context.
    auto *host = dynamic_cast<CanvasHost *>(window());
    if (!host)
        return false;
    // Converted so that the host receives one pixel format whatever the source held; its answer
    // becomes the answer for the drop.
    return host->canvas_image_dropped(image.convertToFormat(QImage::Format_RGBA8888));
}

// The log keeps the full path and the technical wording, while the message box names just the
// file.
void InteractiveGraphicsView::report_unreadable_drop(const QString &path, const ReadFailure &failure)
{
    logger().error(QStringLiteral("Image déposée illisible %1: %2").arg(path, failure.logged()));
    show_user_friendly_error(window(),
        unreadable_error(QStringLiteral("L'image '%1'").arg(QFileInfo(path).fileName()), failure),
        QStringLiteral("le chargement de l'image"));
}

void InteractiveGraphicsView::set_marks_layer_enabled(bool enabled)
{
    if (enabled == marks_layer_enabled())
        return;
    // A newly enabled layer starts empty, and turning it off destroys its picture and its
    // connections to the scene. The update makes the next frame follow the new setting.
    _marks_layer = enabled ? std::make_unique<CanvasMarksLayer>(scene()) : nullptr;
    viewport()->update();
}

// Tries the cheapest way first: the marks' picture, scaled while a zoom settles or exact once
// steady, then the items themselves. The helpers paint nothing when they return false, so falling
// through does not paint over a half-finished frame.
void InteractiveGraphicsView::paintEvent(QPaintEvent *event)
{
    if (!_zoom_settling->steady()) {
        _marks_layer_shown = paint_zoom_from_marks_layer(event);
        if (_marks_layer_shown)
            return;
        // The items themselves, those not drawn at this zoom yet from their pictures of another.
        const ItemPicture::SettlingFrame frame(viewport(), _zoom_settling->frame_budget_ms());
        QGraphicsView::paintEvent(event);
        // Reported after the base class has painted, while `frame` is still alive, so that the
        // settling logic can learn from it how this frame went and which region it covered.
        _zoom_settling->frame_painted(frame, event->region());
        return;
    }
    _marks_layer_shown = paint_from_marks_layer(event);
    if (_marks_layer_shown)
        return;
    QGraphicsView::paintEvent(event);
    // Plain frames are counted only when the view is steady; they are what lets the layer be drawn
    // again after a run of changes.
    if (_marks_layer)
        _marks_layer->note_plain_frame();
}

// Every condition for using the layer is gathered here, so the steady and the settling paths
// agree. The scene is compared because the layer follows the one it was created for, and a rubber
// band needs the view's own painting.
std::optional<QList<QGraphicsItem *>> InteractiveGraphicsView::marks_layer_underlay() const
{
    if (!_marks_layer || !scene() || scene() != _marks_layer->scene() || !rubberBandRect().isNull())
        return std::nullopt;
    return CanvasMarksLayer::settled_underlay(*scene());
}

bool InteractiveGraphicsView::paint_from_marks_layer(QPaintEvent *event)
{
    const std::optional<QList<QGraphicsItem *>> underlay = marks_layer_underlay();
    if (!underlay)
        return false;
    const QTransform view_transform = viewportTransform();
    const QSize size = viewport()->size();
    const qreal ratio = viewport()->devicePixelRatioF();
    const QImage *kept = _marks_layer->picture_for(view_transform, size, ratio);
    QImage drawn;
    if (!kept) {
        // Not while a gesture runs: the frames that follow would each draw the layer anew.
        if (!_marks_layer->worth_drawing() || _viewport_controller->is_panning()
            || QApplication::mouseButtons() != Qt::NoButton)
            return false;
        // Drawn for the full viewport even if the event exposes less, since later frames may reuse
        // the picture for any part of it.
        drawn = draw_marks_layer(QRect(QPoint(0, 0), size), ratio);
        // No memory for the picture: the items paint themselves, as without the layer.
        if (drawn.isNull())
            return false;
    }
    const QImage &marks = kept ? *kept : drawn;
    paint_over_underlay(event, *underlay, [&](QPainter &painter) { painter.drawImage(QPointF(0, 0), marks); });
    // Kept only after the painting above, because `marks` refers to `drawn` until then. The
    // picture does not count as having served before a later frame finds it.
    if (!kept)
        _marks_layer->keep(std::move(drawn), view_transform, size);
    return true;
}

bool InteractiveGraphicsView::paint_zoom_from_marks_layer(QPaintEvent *event)
{
    const std::optional<QList<QGraphicsItem *>> underlay = marks_layer_underlay();
    if (!underlay)
        return false;
    const QSize size = viewport()->size();
    const std::optional<CanvasMarksLayer::StandIn> stand_in
        = _marks_layer->stand_in_for(viewportTransform(), size, viewport()->devicePixelRatioF());
    if (!stand_in)
        return false;
    paint_over_underlay(event, *underlay, [&](QPainter &painter) {
        // The whole viewport pixels the picture covers at this zoom; zoomed out, it leaves a
        // border, whose marks show from their own pictures of the zoom before.
        const QRectF covered = stand_in->placed.mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
        // For a viewport 800 wide zoomed out by half about its centre, the picture covers 200 to
        // 600, so `inside` holds columns 200 to 599. The lower corner loses 1 because QRect
        // includes it, and partly covered pixels fall to the border.
        const QRect inside(QPoint(int(std::ceil(covered.left())), int(std::ceil(covered.top()))),
            QPoint(int(std::floor(covered.right())) - 1, int(std::floor(covered.bottom())) - 1));
        painter.save();
        // Set before the scaling transform, since `inside` is in viewport pixels. The matching
        // restore lets the border strips be drawn outside this clip.
        painter.setClipRect(inside);
        painter.setWorldTransform(stand_in->placed);
        painter.drawImage(QPointF(0, 0), *stand_in->picture);
        painter.restore();
        // Zoomed in about a point of the viewport, the picture covers everything and the border is
        // empty, so the loop draws nothing.
        const QRegion border = QRegion(QRect(QPoint(0, 0), size)) - inside;
        for (const QRect &strip : border) {
            // Off screen: drawn on the viewport itself, the items would be culled to the region
            // of the last frame QGraphicsView painted, not this one's.
            const QImage marks = draw_marks_layer(strip, viewport()->devicePixelRatioF(), true);
            painter.drawImage(strip.topLeft(), marks);
        }
    });
    return true;
}

void InteractiveGraphicsView::paint_over_underlay(
    QPaintEvent *event, const QList<QGraphicsItem *> &underlay, const std::function<void(QPainter &)> &marks)
{
    // As QGraphicsView paints a frame, with the marks' items replaced by what `marks` paints in
    // viewport pixels.
    const QTransform view_transform = viewportTransform();
    QPainter painter(viewport());
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(renderHints(), true);
    painter.setWorldTransform(view_transform);
    // The event's region is turned into a scene rectangle because the background and foreground
    // methods take scene coordinates; with several separate regions it spans them all.
    const QRectF exposed = mapToScene(event->region().boundingRect()).boundingRect();
    painter.save();
    drawBackground(&painter, exposed);
    painter.restore();
    for (QGraphicsItem *item : underlay) {
        QStyleOptionGraphicsItem option;
        option.state = item->isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        option.rect = item->boundingRect().toAlignedRect();
        option.exposedRect = item->boundingRect();
        painter.save();
        // Replaces the view's transform with the item's own, position included, as paint() works
        // in the item's coordinates. The save and restore around it keep one item's pen, opacity
        // or clip from reaching the next.
        painter.setWorldTransform(item->deviceTransform(view_transform));
        painter.setOpacity(item->effectiveOpacity());
        item->paint(&painter, &option, viewport());
        painter.restore();
    }
    // The marks' picture is already in viewport pixels, so the view's transform must not apply to
    // it a second time. It is set again for the foreground.
    painter.setWorldTransform(QTransform());
    marks(painter);
    painter.setWorldTransform(view_transform);
    drawForeground(&painter, exposed);
}

QImage InteractiveGraphicsView::draw_marks_layer(const QRect &area, qreal ratio, bool from_kept_pictures)
{
    // Sized in device pixels, then given the ratio so that painting still counts in viewport
    // units: 400 by 300 at ratio 2 allocates 800 by 600. When that fails, the null picture is
    // returned for the caller to test.
    QImage picture(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return picture;
    picture.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels; they must be transparent for the photo to show between
    // the marks.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(renderHints(), true);
    std::optional<ItemPicture::SettlingFrame> frame;
    if (from_kept_pictures)
        frame.emplace(&picture, 0.0);
    // Raised for the span of render() alone, which calls the three draw overrides below: they then
    // leave out background, other items and label. Left raised, it would blank those in ordinary
    // frames.
    _drawing_marks_layer = true;
    render(&painter, QRectF(QPointF(0, 0), QSizeF(area.size())), area, Qt::IgnoreAspectRatio);
    _drawing_marks_layer = false;
    return picture;
}

// One slice of work on the picture for the current zoom. Unable means there is no older picture to
// refine from, Partly that marks remain for another slice, Whole that the new picture is in place.
ZoomSettling::Refined InteractiveGraphicsView::refine_marks_layer()
{
    const QTransform view_transform = viewportTransform();
    const QSize size = viewport()->size();
    const qreal ratio = viewport()->devicePixelRatioF();
    // A change of the scene since the zoom drops the layer: the refiner stops with it.
    if (!_marks_layer || !scene() || scene() != _marks_layer->scene()
        || !_marks_layer->stand_in_for(view_transform, size, ratio))
        return ZoomSettling::Refined::Unable;
    // The marks the viewport shows, lowest first, each with its parts: as the view draws them.
    QList<QGraphicsItem *> marks;
    QSet<QGraphicsItem *> listed;
    for (QGraphicsItem *item : scene()->items(
             mapToScene(viewport()->rect()), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder, view_transform)) {
        QGraphicsItem *top = item->topLevelItem();
        // A mark may be found several times through its parts; it is listed once, at the place
        // where it first appears in stacking order. The order must not vary between slices, as
        // drawing resumes from an index into this list.
        if (CanvasMarksLayer::in_mark(top) && !listed.contains(top)) {
            listed.insert(top);
            marks << top;
        }
    }
    const bool whole = _marks_layer->draw_next_marks(view_transform, size, ratio, ZoomSettling::REFINE_BUDGET_MS,
        int(marks.size()), [&](QImage &picture, int index) {
            QPainter painter(&picture);
            painter.setRenderHints(painter.renderHints(), false);
            painter.setRenderHints(renderHints(), true);
            painter.setWorldTransform(view_transform);
            QGraphicsItem *mark = marks[index];
            const QStyleOptionGraphicsItem option;
            // Calls the base class directly because the list already holds marks alone and needs
            // no filtering. The painter carries the view's transform, set above, as no render()
            // does it here.
            QGraphicsView::drawItems(&painter, 1, &mark, &option);
        });
    return whole ? ZoomSettling::Refined::Whole : ZoomSettling::Refined::Partly;
}

void InteractiveGraphicsView::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!_drawing_marks_layer)
        QGraphicsView::drawBackground(painter, rect);
}

// In an ordinary frame everything passes through. For the layer only marks and their parts do,
// copied pairwise so that each item keeps its own option; tool previews and photos stay out of the
// picture.
void InteractiveGraphicsView::drawItems(
    QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[])
{
    if (!_drawing_marks_layer) {
        QGraphicsView::drawItems(painter, count, items, options);
        return;
    }
    std::vector<QGraphicsItem *> marks;
    std::vector<QStyleOptionGraphicsItem> mark_options;
    for (int i = 0; i < count; ++i) {
        if (CanvasMarksLayer::in_mark(items[i])) {
            marks.push_back(items[i]);
            mark_options.push_back(options[i]);
        }
    }
    QGraphicsView::drawItems(painter, int(marks.size()), marks.data(), mark_options.data());
}

// The label is left out of the layer's picture: it belongs to the viewport and is painted over
// each frame, so a copy in the picture would appear twice and move with the zoom.
void InteractiveGraphicsView::drawForeground(QPainter *painter, const QRectF &rect)
{
    if (_drawing_marks_layer)
        return;
    QGraphicsView::drawForeground(painter, rect);
    if (_active_layer_text.isEmpty())
        return;
    // In viewport pixels, untouched by zoom and pan.
    painter->save();
    // The painter arrives with the view's transform; without the reset the label, computed in
    // viewport pixels, would be scaled and scrolled with the scene.
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect box = active_layer_label_rect();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 120));
    painter->drawRoundedRect(box, 5, 5);
    painter->setPen(Qt::white);
    painter->setFont(_label_font);
    painter->drawText(box, Qt::AlignCenter, _active_layer_text);
    painter->restore();
}

void InteractiveGraphicsView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Scrolling copies pixels: the label moved with them; repaint both where the copy went
    // and where the label belongs.
    const QRect box = active_layer_label_rect();
    if (box.isEmpty())
        return;
    // With dy of -30 the label's old pixels end up 30 higher, so that place is repainted as well
    // as the label's own. Without the second update a ghost of the label would trail behind a pan.
    viewport()->update(box);
    viewport()->update(box.translated(dx, dy));
}

void InteractiveGraphicsView::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    // Both kinds of change can alter how things look without the scene reporting anything, so the
    // cached background and the marks' picture are thrown away by hand before the repaint.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        resetCachedContent();
        if (_marks_layer)
            _marks_layer->drop();
        viewport()->update();
    }
}
