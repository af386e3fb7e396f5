#pragma once

#include "project/image_adjustment_settings.h"
#include "project/layer_record.h"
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

    // Empties the three lists (the document tells its listeners), the paths and the in-memory
    // image. The saved flag and the adjustments are the
    // caller's to set.
    void reset_content();
};
