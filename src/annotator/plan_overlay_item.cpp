/*
 * Draws a picture through successive halvings when it is shown reduced: paint measures the scale,
 * level_for_scale picks the halving and level builds those still lacking, each from the one
 * before.
 */
#include "annotator/plan_overlay_item.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <cmath>

PlanOverlayItem::PlanOverlayItem(const QPixmap &picture, QGraphicsItem *parent)
    : QGraphicsPixmapItem(picture, parent)
{
    setTransformationMode(Qt::SmoothTransformation);
}

int PlanOverlayItem::level_for_scale(double scale)
{
    // Written as a negation so that NaN is caught too. Below, a scale of 0.3 gives log2(3.33) =
    // 1.74, so level 1, drawn at 0.6 of its size.
    if (!(scale > 0.0) || scale >= 1.0 || !std::isfinite(scale))
        return 0;
    // The smallest halving still at least as large as what is drawn: bilinear sampling of it
    // then reaches every one of its pixels.
    return int(std::floor(std::log2(1.0 / scale)));
}

QPixmap PlanOverlayItem::level(int k)
{
    while (int(halvings_.size()) < k) {
        const QPixmap above = halvings_.empty() ? pixmap() : halvings_.back();
        // A side of one pixel would halve to zero, so the chain ends here and deeper requests get
        // the last level made.
        if (above.width() < 2 || above.height() < 2)
            break;
        // Halving by two exactly, smoothly, averages each 2 x 2 square of the level above.
        const QImage half = above.toImage().scaled(
            above.width() / 2, above.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        halvings_.push_back(QPixmap::fromImage(half));
    }
    const int kept = std::min(k, int(halvings_.size()));
    return kept == 0 ? pixmap() : halvings_[std::size_t(kept - 1)];
}

void PlanOverlayItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const QTransform &transform = painter->worldTransform();
    // The determinant is the factor on areas; its root gives the scale whatever the rotation or
    // mirroring.
    const double scale = std::sqrt(std::abs(transform.determinant()));
    const int k = level_for_scale(scale);
    // level() fills halvings_ without a lock and makes pixmaps, which belong to the interface
    // thread.
    const bool interface_thread = QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (k == 0 || pixmap().isNull() || !interface_thread) {
        QGraphicsPixmapItem::paint(painter, option, widget);
        return;
    }
    const QPixmap drawn = level(k);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The target is the full picture's rectangle, so changing level never moves or resizes the
    // plan.
    painter->drawPixmap(QRectF(offset(), QSizeF(pixmap().size())), drawn, QRectF(drawn.rect()));
    painter->restore();
}
