/*
 * Picks a reduced JPEG decode for a photo, runs it, and gives the scale that lays the result over
 * the full picture. The Plan from plan_for carries the reduction and the orientation tag into
 * decode.
 */
#include "project/photo_preview.h"

#include "project/background_renderer.h"
#include "project/jpeg_decoder.h"

#include <algorithm>

namespace photo_preview {

std::optional<Plan> plan_for(const PhotoFile &photo, ImageOrientation orientation, QSize display, QSize maximum)
{
    if (display.isEmpty())
        return std::nullopt;
    const std::optional<jpeg_decoder::Header> &header = photo.jpeg;
    if (!header || !header->decodable || header->multi_scan || header->stored.isEmpty())
        return std::nullopt;
    // Tag 1 leaves the pixels as the file stores them.
    const int tag = orientation == ImageOrientation::Upright ? header->orientation : 1;
    const QSize upright = jpeg_decoder::turned_size(header->stored, tag);
    // The share of the photo's pixels the canvas shows across at the fit.
    const double shown = std::min(
        double(display.width()) / double(upright.width()), double(display.height()) / double(upright.height()));
    // Smallest first, so the first match is the cheapest: a 6000 x 4000 photo on 1200 x 900 shows
    // 0.2, an eighth (0.125) is too coarse and two eighths (0.25) is taken. Above one half there
    // is no plan.
    for (const int eighths : { 1, 2, 4 }) {
        if (eighths / 8.0 >= shown)
            return Plan { eighths, tag, background_image::fitted_size(upright, maximum) };
    }
    return std::nullopt;
}

QImage decode(const PhotoFile &photo, const Plan &plan, QString *error, const std::function<bool()> &go_on)
{
    jpeg_decoder::Request request;
    if (go_on)
        request.progress = [go_on](double) { return go_on(); };
    request.eighths = plan.eighths;
    request.orientation = plan.orientation;
    request.format = QImage::Format_RGB32;
    return jpeg_decoder::decode(photo.bytes, request, error);
}

QTransform scale_to_picture(QSize preview, QSize picture)
{
    // An empty preview would divide by zero; it gets the identity.
    if (preview.isEmpty())
        return {};
    return QTransform::fromScale(
        double(picture.width()) / double(preview.width()), double(picture.height()) / double(preview.height()));
}

} // namespace photo_preview
