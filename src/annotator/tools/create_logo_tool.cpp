#include "annotator/tools/create_logo_tool.h"

#include "annotator/tools/tool_owner.h"
#include "foundation/app_errors.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "project/annotation_models.h"
#include "project/record.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <stdexcept>

CreateLogoTool::CreateLogoTool(
    ToolOwner *owner, std::optional<QString> preloaded_b64, std::optional<ToolServices> services)
    : ClickPlacementTool(owner, std::move(services))
    , preloaded_b64_(std::move(preloaded_b64))
{ }

QString CreateLogoTool::load_logo_file(const QString &path)
{
    QImageReader reader(path);
    const QSize source = reader.size();
    // A large picture is decoded straight at its fitted size where the format allows it, so
    // memory stays bounded; the smooth shrink below does the rest.
    if (source.isValid() && (source.width() > LOGO_MAX_SIDE || source.height() > LOGO_MAX_SIDE))
        reader.setScaledSize(source.scaled(LOGO_MAX_SIDE, LOGO_MAX_SIDE, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        throw UnreadableImageError(QStringLiteral("Image illisible : %1 (%2)").arg(path, reader.errorString()));
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.width() > LOGO_MAX_SIDE || image.height() > LOGO_MAX_SIDE)
        image = image.scaled(LOGO_MAX_SIDE, LOGO_MAX_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        throw UnreadableImageError(QStringLiteral("Conversion de l'image impossible : %1").arg(path));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("encodage PNG impossible");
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
            logger().error(QStringLiteral("Erreur de chargement du logo : %1").arg(QString::fromUtf8(e.what())));
            toast_warning(QStringLiteral("Impossible de charger le logo"));
            return;
        }
    }
    auto record = std::make_shared<LogoModel>();
    record->id = new_record_id();
    record->position = scene_point;
    record->image_b64 = image_b64;
    record->width = std::max(50, int(adaptive_size() * 4));
    add_record(std::move(record));
}
