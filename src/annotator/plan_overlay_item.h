#pragma once

#include <QGraphicsPixmapItem>
#include <QPixmap>

#include <vector>

// The plan's picture under the photo. Drawn smaller than its pixels (a photo fitted to the
// window), a picture sampled pixel by pixel loses its thin lines (walls, doors, dimensions) in
// whole stretches, where the export, drawn at the photo's size, shows them all. This one draws
// from the halving of its picture nearest above the zoom, each halving averaging every pixel
// of the one before, so that every line shows at every zoom as it does in the export.
class PlanOverlayItem : public QGraphicsPixmapItem
{
public:
    explicit PlanOverlayItem(const QPixmap &picture, QGraphicsItem *parent = nullptr);

    // The picture, or its halving for the painter's scale (device pixels per picture pixel)
    // drawn over the picture's rectangle. Halvings are made on the interface thread at their
    // first use; elsewhere the picture is drawn as it is.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The halving drawn at this scale: 0 for the picture itself, k for the one 2^k times smaller.
    static int level_for_scale(double scale);

private:
    // Shared, not copied: a pixmap is a handle.
    QPixmap level(int k);

    std::vector<QPixmap> halvings_; // halvings_[k - 1] is level k
};
