#pragma once

#include "foundation/qt_safety.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMetaType>
#include <QPointer>

// What the export render needs from the interface, handed over in answer to
// request_export_scene_data. Every part may be gone by the time it is read: the
// items count only while they are registered live (TrackedGraphicsItem).
struct ExportSceneData
{
    QPointer<QGraphicsScene> scene;
    GraphicsItemPointer<QGraphicsPixmapItem> background_image_item;
    GraphicsItemPointer<QGraphicsPixmapItem> plan_overlay_item;
};

Q_DECLARE_METATYPE(ExportSceneData)
