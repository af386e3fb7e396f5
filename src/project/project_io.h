#pragma once

#include "foundation/json.h"
#include "project/project_document.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class ProjectManager;

// Puts a read document in the open project's place and announces it, in one fixed order
// of project signals. Interface thread only.
namespace project_io {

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
// the project saved, and emits the load's signals ending with project_loaded.
void apply_loaded_project(ProjectManager &pm, project_document::LoadedProject &&loaded, const QString &project_path,
    const QString &image_path, LoadProgress *progress = nullptr);

// The document reader: reads the document into a fresh set and applies it with the
// project's current path. Throws ValueError when the document is not an object, before
// the open project changes.
void _load_project_data(ProjectManager &pm, const Json &document, const QString &image_path);

} // namespace project_io
