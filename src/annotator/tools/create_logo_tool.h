#pragma once

#include "annotator/tools/click_placement_tool.h"
#include "foundation/constants.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Places a picture: the text it was built with (the carried asbestos symbol), or a PNG file
// chosen at every release, shrunk to fit within LOGO_MAX_SIDE on both sides.
class CreateLogoTool : public ClickPlacementTool
{
public:
    static constexpr int LOGO_MAX_SIDE = 2000;
    // A new logo is shown at least this wide (scene units).
    static constexpr int MIN_LOGO_WIDTH = 50;
    // The longest side at most this many times the shortest: shown at its smallest width, a
    // logo then stays within the image limits, and at its largest it stays a useful height.
    static constexpr int MAX_LOGO_PROPORTION = MAX_IMAGE_HEIGHT / MIN_LOGO_WIDTH;
    // A picture decoded whole before it is shrunk may take this much memory, as a background may.
    static constexpr qint64 MAX_DECODE_BYTES = 1024LL * 1024 * 1024;

    // `preloaded_b64`: a PNG as base64 text copied unchanged into every record; none to ask
    // for a file each time.
    explicit CreateLogoTool(ToolOwner *owner, std::optional<QString> preloaded_b64 = std::nullopt,
        std::optional<ToolServices> services = std::nullopt);
    void place_at(const QPointF &scene_point) override;

    const std::optional<QString> &preloaded_b64() const { return preloaded_b64_; }

    // The picture of a file as RGBA, shrunk keeping its proportions to fit within
    // LOGO_MAX_SIDE x LOGO_MAX_SIDE (a smaller one is kept as it is; neither side below 1), as
    // PNG base64 text. The wait cursor shows while it decodes. Raises UnreadableImageError
    // whose message says why in French ("image illisible", "image trop grande", "image trop
    // allongée", ...) when the file cannot be read or converted, or when its proportions
    // exceed MAX_LOGO_PROPORTION.
    static QString load_logo_file(const QString &path);
    // The size a picture of this size is stored at.
    static QSize fitted_size(const QSize &source);
    // Whether a picture of this size can be shown as a logo: sides within MAX_LOGO_PROPORTION.
    static bool showable_proportions(const QSize &source);
    // Why a picture of this size is refused, in French.
    static QString too_elongated(const QSize &source);

    // The size the picture text declares; invalid when it declares none.
    static QSize picture_size(const QString &image_b64);

private:

    std::optional<QString> preloaded_b64_;
};
