#pragma once

#include "project/instance_lock.h"

#include <QString>

#include <memory>

// A window's claim on the project file it has open, so that another window about to open the
// same file can tell, and bring the first one to the front. Held in the per-user folder
// ("open_projects/<key>.lock") for as long as the window has that file open; the claim of a
// window that died is taken over by the next one.
class ProjectFileClaim
{
public:
    // The same for every path naming the file, within one per-user folder.
    static QString key_of(const QString &app_data_dir, const QString &path);
    // Claims the file at path; null when a live window holds it or the folder refuses.
    static std::unique_ptr<ProjectFileClaim> claim(const QString &app_data_dir, const QString &path);
    // Whether a live window (of this process or another) holds the file at path now.
    static bool held_elsewhere(const QString &app_data_dir, const QString &path);
    // The name under which the holder of the key can be asked to come to the front.
    static QString window_address(const QString &app_data_dir, const QString &key);

    ProjectFileClaim(const ProjectFileClaim &) = delete;
    ProjectFileClaim &operator=(const ProjectFileClaim &) = delete;

    // The file as claimed (absolute, cleaned).
    const QString &path() const { return path_; }
    const QString &key() const { return key_; }

private:
    ProjectFileClaim(QString path, QString key, std::unique_ptr<InstanceLock> lock);

    QString path_;
    QString key_;
    std::unique_ptr<InstanceLock> lock_;
};
