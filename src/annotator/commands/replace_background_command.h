#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"
#include "project/image_reading.h"
#include "project/photo_file.h"
#include "project/picture_turn.h"
#include "project/project_state.h"

#include <QImage>
#include <QString>
#include <QStringList>

class ProjectManager;

// A background as the project holds it, enough to install it again: the paths, the file it was
// read from with how the picture stands to that file's pixels, and the picture itself only when
// those bytes cannot give it again (a picture from memory, a photo turned or cropped since).
// The bytes are shared with the project, never copied.
struct KeptBackground
{
    QString image_path;
    QString upright_photo_path;
    PhotoFile file;
    PictureTurn turn;
    bool redrawn = false;
    QImage picture;

    // The background of the open project now.
    static KeptBackground of(const ProjectManager &project);
    // A photo as the loader read it, shown upright (a dropped or pasted file).
    static KeptBackground of_photo(const PhotoFile &file);
    // A picture from memory (pasted or dropped as pixels).
    static KeptBackground of_picture(const QImage &picture);

    // The picture must be decoded from the file's bytes before it can be installed.
    bool needs_decode() const { return picture.isNull() && !file.bytes.isEmpty(); }
    // How the file's bytes are read to give the picture.
    ImageOrientation orientation() const;
};

// A new background dropped or pasted over the project: the photo (or the picture) becomes the
// background and every annotation record goes, in one history entry. The entry keeps the former
// background by its file's bytes (decoded again, on the loader's thread, at the undo) or, when
// no file can give it, by its picture, and the records it removed; its undo gives back both, the
// records as fresh copies. Plan records and layers are not touched. A step whose picture can no
// longer be decoded, or that finds marks added behind the history's back, is refused.
class ReplaceBackgroundCommand : public Command
{
public:
    // `photo`: the picture decoded from `next`'s file by the flow that asked for the
    // replacement, shown by the first execute without a second decode (null for a picture
    // from memory, which `next` holds).
    ReplaceBackgroundCommand(const ItemCommandTarget &target, KeptBackground next, QImage photo = QImage());

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    // How many records the replacement took out (top level).
    int removed_count() const { return int(removed_.size()); }

private:
    // The picture of `background`, decoded when needed; CommandRefused when it cannot be.
    QImage picture_of(const KeptBackground &background) const;

    ItemCommandTarget target_;
    KeptBackground next_;
    QImage first_photo_;
    KeptBackground former_;
    AnnotationList removed_;
};
