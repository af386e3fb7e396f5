#include "annotator/tools/create_logo_tool.h"

#include "annotator/items/annotator_logo_item.h"
#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"
#include "foundation/app_errors.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/wait_cursor.h"
#include "project/annotation_models.h"
#include "project/record.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

CreateLogoTool::CreateLogoTool(
    ToolOwner *owner, std::optional<QString> preloaded_b64, std::optional<ToolServices> services)
    : ClickPlacementTool(owner, std::move(services))
    , preloaded_b64_(std::move(preloaded_b64))
{ }

QSize CreateLogoTool::fitted_size(const QSize &source)
{
    if (source.width() <= LOGO_MAX_SIDE && source.height() <= LOGO_MAX_SIDE)
        return source;
    // A very long, thin picture would otherwise lose its short side altogether.
    return source.scaled(LOGO_MAX_SIDE, LOGO_MAX_SIDE, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QSize CreateLogoTool::picture_size(const QString &image_b64)
{
    QBuffer buffer;
    buffer.setData(QByteArray::fromBase64(image_b64.toLatin1()));
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

bool CreateLogoTool::showable_proportions(const QSize &source)
{
    const qint64 longest = std::max(source.width(), source.height());
    const qint64 shortest = std::min(source.width(), source.height());
    return shortest > 0 && longest <= shortest * MAX_LOGO_PROPORTION;
}

QString CreateLogoTool::too_elongated(const QSize &source)
{
    return QStringLiteral("image trop allongée (%1 x %2 pixels\u00a0; un logo mesure au plus %3 fois sa largeur en "
                          "hauteur, et l'inverse)")
        .arg(source.width())
        .arg(source.height())
        .arg(MAX_LOGO_PROPORTION);
}

QString CreateLogoTool::load_logo_file(const QString &path)
{
    const ScopedWaitCursor busy;
    QImageReader reader(path);
    // The toasts say why in French; the reader's own words go to the log.
    const auto unreadable = [&reader, &path](const QString &reason) {
        logger().warning(QStringLiteral("Logo %1 : %2 (%3)").arg(path, reason, reader.errorString()));
        return UnreadableImageError(reason);
    };
    if (!reader.canRead())
        throw unreadable(QStringLiteral("image illisible"));
    const QSize source = reader.size();
    // Refused before it is decoded, where the format tells its size.
    if (source.isValid() && !showable_proportions(source))
        throw unreadable(too_elongated(source));
    // A large picture is decoded at its fitted size where the format allows it; the smooth
    // shrink below does the rest. Decoders that reach that size only after reading the whole
    // picture (PNG does) would need more memory than a background may take beyond this bound.
    if (source.isValid() && fitted_size(source) != source) {
        if (qint64(source.width()) * source.height() * 4 > MAX_DECODE_BYTES)
            throw unreadable(
                QStringLiteral("image trop grande (%1 x %2 pixels)").arg(source.width()).arg(source.height()));
        reader.setScaledSize(fitted_size(source));
    }
    QImage image = reader.read();
    if (image.isNull())
        throw unreadable(QStringLiteral("image illisible"));
    if (!showable_proportions(image.size()))
        throw unreadable(too_elongated(image.size()));
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (fitted_size(image.size()) != image.size())
        image = image.scaled(fitted_size(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        throw UnreadableImageError(QStringLiteral("conversion de l'image impossible"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw UnreadableImageError(QStringLiteral("encodage PNG impossible"));
    return QString::fromLatin1(png.toBase64());
}

void CreateLogoTool::place_at(const QPointF &scene_point)
{
    QString image_b64;
    if (preloaded_b64_) {
        image_b64 = *preloaded_b64_;
    } else {
        const QString path = get_open_file_name({ owner()->tool_owner_widget(), QStringLiteral("Choisir un logo"),
            QString(), QStringLiteral("Images (*.png)") });
        if (path.isEmpty())
            return;
        try {
            image_b64 = load_logo_file(path);
        } catch (const std::exception &e) {
            const QString reason = QString::fromUtf8(e.what());
            logger().error(QStringLiteral("Erreur de chargement du logo : %1").arg(reason));
            toast_warning(QStringLiteral("Impossible de charger le logo\u00a0: %1").arg(reason));
            return;
        }
    }
    auto record = std::make_shared<LogoModel>();
    record->id = new_record_id();
    record->position = scene_point;
    record->image_b64 = image_b64;
    // As wide as the photo wants, but never so wide that a tall picture would outgrow the
    // image limits.
    const int wanted = std::max(MIN_LOGO_WIDTH, int(adaptive_size() * 4));
    const QSize picture = picture_size(image_b64);
    const int within_limits = LogoItem::clamped_width(wanted, picture);
    record->width = within_limits > 0 ? std::max(MIN_LOGO_WIDTH, within_limits) : wanted;
    // A wide, flat picture still gets a logo at least one unit high.
    if (!picture.isEmpty())
        record->width = std::max(record->width, (picture.width() + picture.height() - 1) / picture.height());
    // However thin the picture, never longer than the photo it is put on.
    if (EditorContext *ctx = context())
        record->width = LogoItem::width_within_photo(record->width, picture, ctx->photo_size());
    add_record(std::move(record));
}
