#pragma once

#include "project/instance_lock.h"

#include <QString>
#include <QStringList>

#include <memory>

// One running window's autosave file in the per-user folder: "session_recovery.autosave" for
// the first, "session_recovery_2.autosave", "_3"... for the others, each claimed by a lock
// beside it for the life of its window. A file whose lock is free was left by a window that
// ended without deleting it (a crash, a power cut): its session waits to be offered. The
// background copies of a slot carry its mark, so that no slot ever deletes another's.
class AutosaveSlot
{
public:
    // More windows than this never run at once.
    static constexpr int MAX_SLOTS = 100;

    // In folder, the first slot a window left behind with its file (its session is then this
    // window's to offer), else the first slot nobody holds. Null when every slot is held.
    static std::unique_ptr<AutosaveSlot> claim(const QString &folder);
    // That very slot (a file name of a slot), when nobody holds it. Null otherwise.
    static std::unique_ptr<AutosaveSlot> claim_file(const QString &folder, const QString &file_name);
    // The autosave files of the folder that their windows left behind and nobody holds now,
    // in slot order, as file names.
    static QStringList orphan_files(const QString &folder);

    AutosaveSlot(const AutosaveSlot &) = delete;
    AutosaveSlot &operator=(const AutosaveSlot &) = delete;

    const QString &file_path() const { return file_path_; }
    QString file_name() const;
    // The start of the file names of this slot's background copies.
    QString copy_prefix() const;
    // Whether the file name is one of this slot's background copies.
    bool owns_copy(const QString &name) const;
    // Deletes the slot's file and its background copies; false (logged) when one stays.
    bool remove_files() const;

private:
    AutosaveSlot(const QString &folder, int index, std::unique_ptr<InstanceLock> lock);

    QString folder_;
    int index_ = 0;
    QString file_path_;
    std::unique_ptr<InstanceLock> lock_;
};
