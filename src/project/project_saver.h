#pragma once

#include "foundation/json.h"

#include <QString>

#include <functional>
#include <optional>

class ProjectManager;
class QProgressDialog;

// The save of the open project into its archive. Interface thread only.
namespace project_saver {

// A background (a path or an image in memory) or at least one plan object.
bool can_save_project(const ProjectManager &pm);

// The document of the open project, or nullopt on any failure (logged). Settles the
// image first: an image held only in memory whose file is gone is written to the
// temporary folder, and that file becomes the project's image path.
struct SaveData
{
    Json document;
    // The file to put in the archive, empty when the image comes from memory or is absent.
    QString image_file;
    bool image_from_memory = false;
    QString member_name;
};
std::optional<SaveData> prepare_save_data(ProjectManager &pm, const std::function<void(int)> &progress = {});

// Writes the open project to path; with no dialog given one is shown for the save.
// True on success, after the project was marked saved and the save's signals emitted.
// A failure is logged and reported, and leaves any file at path as it was.
bool perform_save(ProjectManager &pm, const QString &path, QProgressDialog *dialog = nullptr);

} // namespace project_saver
