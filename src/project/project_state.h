#pragma once

#include "project/image_adjustment_settings.h"
#include "project/layer_record.h"
#include "project/photo_file.h"
#include "project/picture_turn.h"
#include "project/record_document.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// The data of the open project and nothing else: no signals, no services, no dialogs.
// One per ProjectManager, made empty with it and never replaced; the flows empty and
// refill it. "None" is an empty text for the paths and a null image for the cache.
struct ProjectState
{
    // The annotation records, the plan records and the layers, which change only through it.
    RecordDocument records;
    // The project file last opened or saved; empty for a new project or a restored autosave.
    QString current_project_path;
    // The background image file on disk: a chosen image, the one extracted from a project
    // file, or the temporary file of a pasted image.
    QString current_image_path;
    // The photo chosen for a new project, whose orientation tag is applied when it is read
    // (image_reading.h); every other file is read as stored. Empty when none.
    QString upright_photo_path;
    bool work_is_saved = true;
    // The background in memory at the resolution it was loaded at: the source of the
    // adjustments, the export and the adaptive sizes.
    QImage _original_pil_image_cache;
    ImageAdjustmentSettings image_adjustment_settings;
    // The file the background was shown from, read once when it was shown: its bytes stay here
    // whatever becomes of the file, and a save stores them (photo_member.h). Empty for a
    // background that came from memory (a pasted or dropped picture).
    PhotoFile background_file;
    // How the picture in memory was made from that file's stored pixels: the turns and mirrors
    // (a chosen photo's orientation tag among them), and whether a crop or a resampling turn
    // has redrawn it since, so that only an encoding of the picture can store it.
    PictureTurn background_turn;
    bool background_redrawn = false;

    // Drops the in-memory background: the picture, and the file it was made from.
    void drop_background();
    // Empties the three lists (the document tells its listeners), the paths and the in-memory
    // background. The saved flag and the adjustments are the
    // caller's to set.
    void reset_content();
};
