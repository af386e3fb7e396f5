#pragma once

#include "foundation/qt_safety.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QMetaType>
#include <QPointF>
#include <QPointer>

#include <optional>

// The floor plan rendered for one export: the picture laid under the annotations, and the scene
// point of its top-left corner. A null picture: the plan draws nothing, unless `failure` says
// why it could not be drawn (then the export is refused rather than delivered without the plan).
struct PlanOverlayPicture
{
    QImage image;
    QPointF offset;
    QString failure;
};

// What the export render needs from the interface, handed over in answer to
// request_export_scene_data. Every part may be gone by the time it is read: the
// items count only while they are registered live (TrackedGraphicsItem).
struct ExportSceneData
{
    QPointer<QGraphicsScene> scene;
    GraphicsItemPointer<QGraphicsPixmapItem> background_image_item;
    GraphicsItemPointer<QGraphicsPixmapItem> plan_overlay_item;
    // The plan as it is at the export, drawn in place of plan_overlay_item (which the scene
    // lacks while the plan tab shows); none: plan_overlay_item is drawn as it is.
    std::optional<PlanOverlayPicture> plan_overlay;
};

Q_DECLARE_METATYPE(ExportSceneData)
