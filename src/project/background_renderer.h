#pragma once

#include "project/image_adjustment_settings.h"
#include "project/image_reading.h"
#include "project/image_source.h"
#include "project/jpeg_decoder.h"
#include "project/photo_file.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

class ProjectManager;
class QWidget;

// The pixel work behind the annotation background: decode, fit within the maximum size with a
// Lanczos filter, convert to RGBA, and apply grey, brightness and contrast. These functions
// touch no pixmap and no widget, so the loader thread uses them as well.
namespace background_image {

// The size an image of `source` pixels takes once fitted within `maximum`: unchanged when it
// already fits, else scaled by the limiting side's ratio, each side truncated toward zero
// (never below 1 pixel).
QSize fitted_size(QSize source, QSize maximum);

// The image library's name for the image's pixel layout: "RGBA", "RGB", "L", "P", "LA", ...
QString mode_name(const QImage &image);

// `image` resampled to `size` with the Lanczos filter. Format_RGB32, Format_ARGB32 and
// Format_RGBA8888 keep their layout (no conversion before or after); other formats come out as
// Format_RGBA8888.
QImage lanczos_resize(const QImage &image, QSize size);

// The pixel count of the source (an in-memory image, or a file's header read here, by Qt's
// reader: not for the interface thread, where a header may take long); nullopt when it cannot be
// read.
std::optional<qint64> source_pixel_count(const ImageSource &source);

// Reads the file for a fit within `maximum` (when given), turned as `orientation` says: a JPEG
// larger than the fit is decoded at a half, quarter or eighth of its size where that stays at
// or above the fitted size, so the full-size picture is never held in memory. JPEG files go
// through jpeg_decoder, which reports `progress`; other files through Qt's readers (no
// progress). Throws std::runtime_error with the reader's French reason on failure (a damaged or
// hostile file, one declaring a picture beyond the limits, no memory).
// With keep_decoded_format, an opaque picture comes as 32-bit RGB (Format_RGB32, the form a
// pixmap shares without a conversion) instead of RGBA.
QImage decode_for_fit(const QString &path, std::optional<QSize> maximum,
    ImageOrientation orientation = ImageOrientation::AsStored, bool keep_decoded_format = false,
    const jpeg_decoder::Progress &progress = {});
// The same from a file already read.
QImage decode_for_fit(const PhotoFile &photo, std::optional<QSize> maximum,
    ImageOrientation orientation = ImageOrientation::AsStored, bool keep_decoded_format = false,
    const jpeg_decoder::Progress &progress = {});
// decode_for_fit, then fit_image.
QImage decode_and_fit(
    const QString &path, std::optional<QSize> maximum, ImageOrientation orientation = ImageOrientation::AsStored);

// The image fitted within `maximum` (itself, not a copy, when it already fits).
QImage fit_image(const QImage &image, std::optional<QSize> maximum);

// `image` as RGBA; an RGB image that cannot be converted stays RGB; null when neither works.
// The image itself when it already is RGBA.
QImage to_rgba(const QImage &image);

// The picture in the form a project keeps its background: 32 bits a pixel, Format_RGB32 when
// it is opaque (the form a pixmap shares, so the picture on screen costs no second copy),
// straight alpha (Format_ARGB32, or Format_RGBA8888 as given) when it has transparency. The
// image itself when it is in such a form already; null when memory runs out.
QImage working_picture(QImage image);

// Grey, brightness and contrast, in that order, on a copy (the given image is unchanged).
// Format_RGB32, Format_ARGB32 and Format_RGBA8888 keep their layout, other formats come out as
// Format_RGBA8888; neutral adjustments give the image itself, whatever its layout.
QImage apply_adjustments(const QImage &image, const ImageAdjustmentSettings &adjustments);

} // namespace background_image

// Turns a background image source into what the annotation canvas shows: the loaded, fitted,
// RGBA image, its adjusted form, and the pixmap of that. Interface thread only (pixmaps).
class BackgroundRenderer
{
public:
    static constexpr QSize DEFAULT_MAXIMUM_SIZE { 10000, 10000 };

    // Neither is owned; the project manager gives the current adjustments.
    BackgroundRenderer(ProjectManager *pm, QWidget *main_window);

    // The fitted RGBA image, or null. A file above the lazy-load threshold gives null (it goes
    // through the loader thread); an in-memory image is taken whatever its size. Failures are
    // logged.
    QImage load_background_image(const ImageSource &source, QSize maximum = DEFAULT_MAXIMUM_SIZE) const;
    // The same picture as the project keeps it (background_image::working_picture): an opaque
    // photo in 32-bit RGB, which a pixmap shares without converting it.
    QImage load_background_picture(const ImageSource &source, QSize maximum = DEFAULT_MAXIMUM_SIZE) const;
    // A new adjusted image; the given one is not changed.
    QImage apply_image_adjustments(const QImage &image, const ImageAdjustmentSettings &adjustments) const;
    // The pixmap of the loaded, fitted and adjusted source (the project manager's adjustments
    // when none are given); null when the source cannot be loaded. A failure of the adjustment
    // goes to the caller as an exception.
    QPixmap get_background_pixmap(
        const ImageSource &source, std::optional<ImageAdjustmentSettings> adjustments = std::nullopt) const;
    // True when the source has more than LAZY_LOAD_THRESHOLD pixels; false when that cannot be told.
    bool should_use_lazy_loading(const ImageSource &source) const;
    // How a file source is read: as the project manager says for its path (upright for a photo
    // just chosen as the background), as stored without one. In-memory sources are upright.
    ImageOrientation orientation_of(const ImageSource &source) const;

    ProjectManager *pm() const { return pm_; }

private:
    // The source loaded and fitted, as decoded (RGBA, or 32-bit RGB for an opaque file when not
    // `rgba`); null after a failure, which is logged.
    QImage load_fitted(const ImageSource &source, QSize maximum, bool rgba) const;

    ProjectManager *pm_;
    QPointer<QWidget> main_window_;
};
