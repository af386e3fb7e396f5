#include "annotator/paste_flash.h"

#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/logger.h"

#include <QEasingCurve>
#include <QGraphicsColorizeEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>

#include <exception>
#include <optional>

namespace {

struct PasteFlashShadow
{
    double blur_radius = 0.0;
    QColor color;
    QPointF offset;
    bool enabled = true;
};

// Swapping effects changes the item's outline; announcing it while the old outline holds keeps
// the scene index from painting the item where it no longer reaches.
struct PasteFlashGeometry : QGraphicsItem
{
    static void announce(QGraphicsItem *item)
    {
        void (QGraphicsItem::*prepare)() = &PasteFlashGeometry::prepareGeometryChange;
        (item->*prepare)();
    }
};

void paste_flash_finish(QGraphicsItem *item, const std::optional<PasteFlashShadow> &shadow)
{
    PasteFlashGeometry::announce(item);
    if (!shadow) {
        item->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(shadow->blur_radius);
    effect->setColor(shadow->color);
    effect->setOffset(shadow->offset);
    effect->setEnabled(shadow->enabled);
    item->setGraphicsEffect(effect); // deletes the colourise effect
}

} // namespace

namespace paste_flash {

void pulse_item(QGraphicsItem *item)
{
    if (!item)
        return;
    // The colourise effect renders the whole item at every frame: a large one is not flashed.
    if (const AnnotationItemInterface *annotation = annotation_item_of(item);
        annotation && !annotation->effects_affordable())
        return;
    std::optional<PasteFlashShadow> shadow;
    if (auto *current = qobject_cast<QGraphicsDropShadowEffect *>(item->graphicsEffect()))
        shadow = PasteFlashShadow { current->blurRadius(), current->color(), current->offset(), current->isEnabled() };

    PasteFlashGeometry::announce(item);
    auto *effect = new QGraphicsColorizeEffect;
    effect->setColor(COLOR);
    effect->setStrength(0.0);
    item->setGraphicsEffect(effect); // the item owns it, and the animations with it

    auto *sequence = new QSequentialAnimationGroup(effect);
    auto *rise = new QPropertyAnimation(effect, "strength", sequence);
    rise->setDuration(HALF_MS);
    rise->setStartValue(0.0);
    rise->setEndValue(PEAK_STRENGTH);
    rise->setEasingCurve(QEasingCurve::OutQuad);
    auto *fall = new QPropertyAnimation(effect, "strength", sequence);
    fall->setDuration(HALF_MS);
    fall->setStartValue(PEAK_STRENGTH);
    fall->setEndValue(0.0);
    fall->setEasingCurve(QEasingCurve::InQuad);
    sequence->addAnimation(rise);
    sequence->addAnimation(fall);

    // The effect dies with its item, or when someone else replaces it: then there is nothing to
    // give back. Queued, so that the effect (the sequence's parent) is not deleted while the
    // sequence is still reporting its end.
    QObject::connect(sequence, &QAbstractAnimation::finished, effect, [effect, item, shadow] {
        QMetaObject::invokeMethod(
            effect,
            [effect, item, shadow] {
                if (item->graphicsEffect() == effect)
                    paste_flash_finish(item, shadow);
            },
            Qt::QueuedConnection);
    });
    sequence->start();
}

void start(QGraphicsScene *scene, const QStringList &record_ids)
{
    if (!scene || record_ids.isEmpty())
        return;
    QPointer<QGraphicsScene> guard(scene);
    QTimer::singleShot(DELAY_MS, scene, [guard, record_ids] {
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
