#pragma once

#include <QLineF>
#include <QList>

class QGraphicsScene;

// The centre lines of the walls of a plan scene, in the order the drawing tools snap to them:
// topmost first, so that of two walls at one depth the later one comes first. Empty without a
// scene.
QList<QLineF> scene_wall_lines(QGraphicsScene *scene);
