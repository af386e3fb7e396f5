#pragma once

#include "foundation/json.h"
#include "project/image_adjustment_settings.h"
#include "project/image_reading.h"
#include "project/layer_record.h"
#include "project/photo_file.h"
#include "project/project_document.h"
#include "project/record_document.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>

class ProjectManager;

// The user-level operations on the project as a whole (new, open, save, autosave and
// recovery), and the step that puts a read document in the open project's place and
// announces it, in one fixed order of project signals. Interface thread only.
namespace project_io {

inline constexpr const char *IMAGE_FILE_FILTER = "Images (*.png *.jpg *.jpeg *.bmp)";
inline constexpr const char *OPEN_PROJECT_FILTER = "Projets (*.qvproj *.locproj_v3 *.locproj)";
inline constexpr const char *SAVE_PROJECT_FILTER = "Projets Quorvin (*.qvproj)";
inline constexpr const char *AUTOSAVE_VERSION = "5.0_autosave";
// The autosave's own copy of the background lies beside it under this prefix, so that a
// recovery never depends on the temporary folder that every start empties.
inline constexpr const char *AUTOSAVE_BACKGROUND_PREFIX = "session_recovery_background_";

// With unsaved work, the save question: true when the caller may go on (saved, or the
// work dropped), false for "Annuler" or a save that did not succeed.
bool confirm_discard_unsaved(ProjectManager &pm);

// A photo read and decoded on the loader's thread, behind the loading dialog, before a project
// takes it, so that a damaged or hostile file is refused with the open project as it was. The
// picture and the file, or the French reason of the refusal.
DecodedPhoto decode_photo_before_taking(ProjectManager &pm, const QString &path, ImageOrientation orientation);

// A new project on a background image chosen by the user; true when it was created.
bool new_project(ProjectManager &pm);
// An empty project without background; true when it was created.
bool new_blank_project(ProjectManager &pm);
// A project file chosen by the user; true when it was read.
bool open_project(ProjectManager &pm);
// Reads the file at path by its kind, without any save question; true when it was read.
bool validate_and_open_project(ProjectManager &pm, const QString &path);
// Asks for the file name (ending ".qvproj" in lower case, added or rewritten) and writes
// the project.
bool save_project_as(ProjectManager &pm);

// What an autosave writes, taken from the project on the interface thread: copies of the
// records, so that the document can be made and written on a worker while the user edits.
struct AutosaveSnapshot
{
    QString target;
    QString image_path; // empty: none, or a photo its orientation tag turns
    ImageAdjustmentSettings adjustments;
    LayerList layers;
    PlanObjectList plan_objects;
    AnnotationList annotations;
    QString background_copy;
};
AutosaveSnapshot take_autosave_snapshot(ProjectManager &pm, const QString &background_copy);

// The autosave document: version, image path, adjustments, layers, plan objects and
// annotations, then the file name of the background's copy (empty when none).
Json build_autosave_document(const AutosaveSnapshot &snapshot);
Json build_autosave_document(ProjectManager &pm, const QString &background_copy);
// Writes the autosave file atomically, with the background's copy renewed first when the
// background changed since the last write. The first failure of the session is told.
bool perform_autosave(ProjectManager &pm);
// The same for the autosave's tick, without holding the interface: the copy (when the
// background changed) and the records' snapshot are taken here, the document is made and
// written on a worker, and `done` gets the outcome back on this thread. False, with nothing
// started, while the former write still runs or when the copy failed (told).
bool start_autosave(ProjectManager &pm, std::function<void(bool)> done = {});
// The recovery at start of the session this window's autosave slot holds: the question
// (unless ask is false), then the load of the autosave file as an unsaved project without
// file name. True when a session was restored; the file then stays, as the restored
// session's own autosave, and goes otherwise.
bool check_for_autosave(ProjectManager &pm, bool ask = true);
// Deletes this window's background copies beside its autosave file, all but keep (a file name).
void remove_autosave_background_copies(const ProjectManager &pm, const QString &keep = {});

// The progress dialog of a load, shown only when the document holds more than 50 plan and
// annotation entries together; every step lets the event loop run.
class LoadProgress
{
public:
    LoadProgress(ProjectManager &pm, const Json &document);
    ~LoadProgress();
    LoadProgress(const LoadProgress &) = delete;
    LoadProgress &operator=(const LoadProgress &) = delete;

    bool shown() const { return dialog_ != nullptr; }
    // A label that is null keeps the current one.
    void step(int value, const QString &label = {});
    // The callback to hand to build_loaded_project; empty when no dialog is shown.
    project_document::ProgressCallback callback();
    int total() const { return total_; }

private:
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer since_paint_;
    int total_ = 0;
};

// Replaces the open project's records, layers and adjustments by loaded, sets its paths
// (empty image_path: no background), reports the entries that could not be read, marks
// the project saved, and emits the load's signals ending with project_loaded. `photo`, the
// picture of image_path already decoded, is shown without a second decode.
void apply_loaded_project(ProjectManager &pm, project_document::LoadedProject &&loaded, const QString &project_path,
    const QString &image_path, LoadProgress *progress = nullptr, std::optional<DecodedPhoto> photo = std::nullopt);

// The document reader: reads the document into a fresh set and applies it with the
// project's current path. Throws ValueError when the document is not an object, before
// the open project changes.
void _load_project_data(ProjectManager &pm, const Json &document, const QString &image_path);

} // namespace project_io
