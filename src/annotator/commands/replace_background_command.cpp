#include "annotator/commands/replace_background_command.h"

#include "annotator/commands/image_transform_geometry.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/view_manager.h"
#include "project/project_manager.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString comparable(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

KeptBackground KeptBackground::of(const ProjectManager &project)
{
    const ProjectState &state = project.state;
    KeptBackground kept;
    kept.image_path = state.current_image_path;
    kept.upright_photo_path = state.upright_photo_path;
    kept.file = state.background_file;
    kept.turn = state.background_turn;
    kept.redrawn = state.background_redrawn;
    // The file's bytes give the picture again when it is their own, read as it was shown.
    const int tag = kept.orientation() == ImageOrientation::Upright && kept.file.jpeg ? kept.file.jpeg->orientation : 1;
    const bool from_bytes
        = !kept.file.bytes.isEmpty() && !kept.redrawn && kept.turn == PictureTurn::for_orientation_tag(tag);
    if (!from_bytes)
        kept.picture = state._original_pil_image_cache;
    return kept;
}

KeptBackground KeptBackground::of_photo(const PhotoFile &file)
{
    KeptBackground kept;
    kept.image_path = file.path;
    kept.upright_photo_path = file.path;
    kept.file = file;
    kept.turn = PictureTurn::for_orientation_tag(file.jpeg ? file.jpeg->orientation : 1);
    return kept;
}

KeptBackground KeptBackground::of_picture(const QImage &picture)
{
    KeptBackground kept;
    kept.picture = picture;
    return kept;
}

ImageOrientation KeptBackground::orientation() const
{
    const QString photo = comparable(upright_photo_path);
    return !photo.isEmpty() && photo == comparable(file.path) ? ImageOrientation::Upright : ImageOrientation::AsStored;
}

ReplaceBackgroundCommand::ReplaceBackgroundCommand(const ItemCommandTarget &target, KeptBackground next, QImage photo)
    : target_(target)
    , next_(std::move(next))
    , first_photo_(std::move(photo))
{ }

QImage ReplaceBackgroundCommand::picture_of(const KeptBackground &background) const
{
    if (!background.needs_decode())
        return background.picture;
    const DecodedPhoto decoded = target_.view_manager->decode_kept_photo(background.file, background.orientation());
    if (decoded.picture.isNull())
        throw CommandRefused(QStringLiteral("l'image de fond n'a pas pu être relue (%1)").arg(decoded.refusal));
    return decoded.picture;
}

void ReplaceBackgroundCommand::execute()
{
    if (!target_.project || !target_.view_manager)
        throw CommandRefused(QStringLiteral("pas de scène d'annotation"));
    // Decoded before anything changes: a refusal leaves the project as it is.
    QImage picture = first_photo_.isNull() ? picture_of(next_) : std::move(first_photo_);
    first_photo_ = QImage();
    former_ = KeptBackground::of(*target_.project);
    // Moved out of the document: the entry holds the records themselves, which nothing else does.
    removed_ = target_.project->annotations();
    target_.view_manager->install_background(next_, picture, {});
    // As the project keeps it now (a picture from memory named by its temporary file once written).
    next_ = KeptBackground::of(*target_.project);
}

void ReplaceBackgroundCommand::undo()
{
    if (!target_.project || !target_.view_manager)
        throw CommandRefused(QStringLiteral("pas de scène d'annotation"));
    // Marks placed over the new background have their own entries, undone before this one.
    if (!target_.project->annotations().empty())
        throw CommandRefused(QStringLiteral("des annotations ont été ajoutées depuis"));
    const QImage picture = picture_of(former_);
    target_.view_manager->install_background(former_, picture, image_transform::deep_copies(removed_));
}

QStringList ReplaceBackgroundCommand::touched_record_ids() const
{
    return item_commands::referenced_ids(removed_);
}
