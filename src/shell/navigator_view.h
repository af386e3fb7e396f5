#pragma once

#include <QGraphicsView>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>

class QGraphicsScene;

// A minimap of another graphics view: its whole scene fitted, a red rectangle over the part it
// shows, and a press (any button) or a left drag centring it on the point under the pointer.
// Follows the view's scroll bars, scene rectangle and viewport size only while shown.
class NavigatorView : public QGraphicsView
{
    Q_OBJECT

public:
    NavigatorView(QGraphicsView *main_view, QWidget *parent = nullptr);
    ~NavigatorView() override;

    // Starts following; nothing when already following or without a followed view.
    void connect_signals();
    // Stops following; nothing when not following.
    void disconnect_signals();
    // Refits the minimap and recomputes the rectangle; nothing while the followed view is
    // hidden or has no scene.
    void update_navigator();

    QPointer<QGraphicsView> main_view;
    QGraphicsScene *navigator_scene = nullptr;
    QRectF view_rect;
    bool is_connected = false;

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // The minimap refits to its own new size (the dock lays it out after it is first shown).
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QMetaObject::Connection _horizontal_connection;
    QMetaObject::Connection _vertical_connection;
    QMetaObject::Connection _scene_connection;
    QPointer<QWidget> _filtered_viewport;
};
