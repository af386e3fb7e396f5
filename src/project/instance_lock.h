#pragma once

#include <QString>

#include <memory>

class QLockFile;

// An exclusive claim on a file of the per-user folder, held for the life of the
// object and released on destruction. Running instances of the application use it
// to decide who owns the shared files (the autosave, "temp_project_files"). A claim
// left by a process that died is taken over; a live holder keeps it however long it
// runs (no age limit), so a long session is never mistaken for a crashed one.
class InstanceLock
{
public:
    // Tries once, without waiting. A folder that does not exist gives no claim.
    explicit InstanceLock(const QString &lock_file_path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    bool held() const { return held_; }
    const QString &path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};
