#pragma once

#include "project/image_reading.h"
#include "project/photo_file.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>

// A first picture of a large JPEG photo for the canvas at its fit: decoded at an eighth, a quarter
// or a half of the photo's size, which the inverse DCT gives in a fraction of the full decode's
// time, and shown in scene units (scaled up to the full picture's size, so marks and coordinates
// are those of the full picture) while the full picture is decoded behind it. Usable on any
// thread.
namespace photo_preview {

struct Plan
{
    int eighths = 8; // the reduction of the decode
    int orientation = 1; // the orientation tag turned into its pixels
    QSize picture; // the full picture it stands for, fitted as the background is
};

// The plan for the photo at `path` on a canvas of `display` device pixels, for a background fitted
// within `maximum`: the smallest reduction that still holds the detail the canvas shows at the
// fit. None for a file the JPEG decoder does not read, for a file of several scans (progressive),
// whose reduced decode reads every scan as the full one does and holds as much, or when only the
// full picture has that detail.
std::optional<Plan> plan_for(const PhotoFile &photo, ImageOrientation orientation, QSize display, QSize maximum);

// The preview in 32-bit RGB, or null (the reason in `error`); `go_on`, when given, is asked as
// the rows come and stops the decode when it answers false.
QImage decode(
    const PhotoFile &photo, const Plan &plan, QString *error = nullptr, const std::function<bool()> &go_on = {});

// What lays a preview of `preview` pixels over the `picture` it stands for.
QTransform scale_to_picture(QSize preview, QSize picture);

} // namespace photo_preview
