#pragma once

#include "project/image_adjustment_settings.h"

#include <QImage>

// The background adjustments on a copy, in the order grey, brightness, contrast; the result is
// RGBA (Format_RGBA8888). Grey makes the image opaque; brightness multiplies each colour
// channel; contrast spreads each channel around the image's mean luma (rounded). Alpha is
// otherwise kept. Neutral settings give an unchanged RGBA copy.
QImage apply_image_adjustments(const QImage &image, const ImageAdjustmentSettings &adjustments);
