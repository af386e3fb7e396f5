/*
 * Draws a small map of another view's scene with a red frame around the part on screen, and moves
 * that view when the map is clicked or dragged. It follows the other view only while shown:
 * showing connects and hiding disconnects. A click recentres the followed view, whose scroll bars
 * then report back and move the frame.
 */
#include "shell/navigator_view.h"

#include "foundation/logger.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

NavigatorView::NavigatorView(QGraphicsView *followed, QWidget *parent)
    : QGraphicsView(parent)
    , main_view(followed)
{
    // This scene stays empty: it only provides coordinates, and the picture is painted as the
    // background.
    navigator_scene = new QGraphicsScene(this);
    setScene(navigator_scene);
    setInteractive(false);
    // Without scroll bars, fitInView cannot make them appear and so change the size it is fitting
    // to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);
}

NavigatorView::~NavigatorView()
{
    disconnect_signals();
}

void NavigatorView::connect_signals()
{
    // A second call would otherwise double every connection.
    if (is_connected || !main_view)
        return;
    // Remembered so that the filter is later removed from the viewport it was installed on.
    _filtered_viewport = main_view->viewport();
    if (_filtered_viewport)
        _filtered_viewport->installEventFilter(this);
    _horizontal_connection
        = connect(main_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &NavigatorView::update_navigator);
    _vertical_connection
        = connect(main_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &NavigatorView::update_navigator);
    if (QGraphicsScene *followed_scene = main_view->scene())
        _scene_connection
            = connect(followed_scene, &QGraphicsScene::sceneRectChanged, this, &NavigatorView::update_navigator);
    is_connected = true;
}

void NavigatorView::disconnect_signals()
{
    if (!is_connected)
        return;
    if (_filtered_viewport)
        _filtered_viewport->removeEventFilter(this);
    _filtered_viewport = nullptr;
    // A connection whose sender died is already gone; disconnect then simply reports false.
    disconnect(_horizontal_connection);
    disconnect(_vertical_connection);
    disconnect(_scene_connection);
    is_connected = false;
}

void NavigatorView::update_navigator()
{
    if (!main_view || !main_view->isVisible() || !main_view->scene())
        return;
    const QRectF followed_rect = main_view->scene()->sceneRect();
    // Sharing the followed scene's rectangle makes a point of the map the same point in that
    // scene, which the clicks and the frame rely on.
    navigator_scene->setSceneRect(followed_rect);
    fitInView(followed_rect, Qt::KeepAspectRatio);
    const QRect shown = main_view->viewport()->geometry();
    // The viewport's own rectangle, in the followed view's viewport coordinates.
    view_rect = main_view->mapToScene(QRect(QPoint(0, 0), shown.size())).boundingRect();
    viewport()->update();
}

void NavigatorView::drawBackground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawBackground(painter, rect);
    if (!painter->isActive() || !main_view || !main_view->scene() || !main_view->viewport()->isVisible())
        return;
    try {
        // Source and target are the same rectangle because both scenes share coordinates; the
        // painter already carries the map's scale.
        main_view->scene()->render(painter, rect, rect);
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Minicarte non dessinée: %1").arg(QString::fromUtf8(e.what())));
    }
}

void NavigatorView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawForeground(painter, rect);
    // Alpha 180 of 255 leaves the border about 71% opaque; the fill's 50, about 20%, lets the
    // drawing show through.
    QPen pen(QColor(255, 0, 0, 180), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(QColor(255, 0, 0, 50));
    painter->drawRect(view_rect);
}

bool NavigatorView::eventFilter(QObject *watched, QEvent *event)
{
    // A resize can change the visible part without moving a scroll bar, so the signals alone would
    // miss it.
    if (event->type() == QEvent::Resize && main_view && watched == main_view->viewport())
        update_navigator();
    return QGraphicsView::eventFilter(watched, event);
}

void NavigatorView::mousePressEvent(QMouseEvent *event)
{
    if (main_view)
        main_view->centerOn(mapToScene(event->position().toPoint()));
    event->accept();
}

void NavigatorView::mouseMoveEvent(QMouseEvent *event)
{
    // Exactly the left button: a drag with another button also held moves nothing.
    if (main_view && event->buttons() == Qt::LeftButton)
        main_view->centerOn(mapToScene(event->position().toPoint()));
    event->accept();
}

void NavigatorView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // While hidden there is nothing to refit; showEvent updates the map anyway.
    if (isVisible())
        update_navigator();
}

void NavigatorView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    connect_signals();
    update_navigator();
}

void NavigatorView::hideEvent(QHideEvent *event)
{
    QGraphicsView::hideEvent(event);
    disconnect_signals();
}

#include "moc_navigator_view.cpp"
