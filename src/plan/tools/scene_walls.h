#pragma once

#include <QGraphicsScene>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPointer>

// The centre lines of the walls of a plan scene, in the order the drawing tools snap to them:
// topmost first, so that of two walls at one depth the later one comes first. Empty without a
// scene. Walks and sorts the whole scene: a tool keeps what it read in a SceneWalls.
QList<QLineF> scene_wall_lines(QGraphicsScene *scene);

// The walls of a plan scene as a drawing tool snaps to them, read once and kept while no wall
// item changes (WallItem::walls_serial): an undo, a redo, a rebuild of the scene or a wall
// added in the middle of a drawing is read again at the next pointer move, and a move over an
// unchanged plan reads nothing. Holds no item pointer. Interface thread only.
class SceneWalls
{
public:
    // scene_wall_lines of the scene, as it is now.
    const QList<QLineF> &lines(QGraphicsScene *scene);
    // p1 then p2 of each of those lines (wall_endpoints).
    const QList<QPointF> &endpoints(QGraphicsScene *scene);
    // Lets go of what was read (a tool put away); the next call reads the scene again.
    void forget();

private:
    void read_if_changed(QGraphicsScene *scene);

    bool read_ = false;
    QPointer<QGraphicsScene> scene_;
    quint64 serial_ = 0;
    QList<QLineF> lines_;
    QList<QPointF> endpoints_;
};
