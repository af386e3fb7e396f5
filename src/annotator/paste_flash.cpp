/*
 * Flashes pasted items after a short delay: start keeps the record ids by value, and its timer
 * looks each one up in the scene and hands it to pulse_item, which filters out what cannot or
 * should not be flashed.
 */
#include "annotator/paste_flash.h"

#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/logger.h"

#include <QGraphicsScene>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace paste_flash {

void pulse_item(QGraphicsItem *item)
{
    if (!item)
        return;
    // The colourise effect renders the whole item at every frame: a large one is not flashed.
    if (const AnnotationItemInterface *annotation = annotation_item_of(item);
        annotation && !annotation->effects_affordable())
        return;
    get_highlight_manager().pulse_item(item);
}

void start(QGraphicsScene *scene, const QStringList &record_ids)
{
    if (!scene || record_ids.isEmpty())
        return;
    // The scene is also the timer's context, so its destruction cancels the call; the ids are only
    // looked up when the timer fires.
    QPointer<QGraphicsScene> guard(scene);
    QTimer::singleShot(get_highlight_manager().scaled_ms(DELAY_MS), scene, [guard, record_ids] {
        if (!guard)
            return;
        try {
            for (const QString &id : record_ids)
                pulse_item(find_annotation_item(guard, id));
        } catch (const std::exception &e) {
            logger().debug(QStringLiteral("Flash du collage interrompu: %1").arg(QString::fromUtf8(e.what())));
        }
    });
}

} // namespace paste_flash
