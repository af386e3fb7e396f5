#pragma once

// Folders that refuse writes, as real as the machine allows, so that a test gives the same
// result run as root or as a normal user, with or without the right to mount:
// - a read-only folder: a read-only bind mount where mounting is allowed (root), else a folder
//   without write permission (which stops a normal user), else the platform's write seam
//   answering EROFS for it (root without mounts, whom permissions do not stop);
// - a full disk: a small tmpfs where mounting is allowed, else the write seam answering ENOSPC.
// One of them at a time: the seam is the program's only one.

#include "foundation/platform_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>

#include <sys/mount.h>
#include <unistd.h>

namespace hostile_folders_detail {

// The seam's answer for writes inside folder; every other write goes through.
inline void refuse_writes_in(const QString &folder, int number)
{
    const QString prefix = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    set_write_fault([prefix, number](const QString &path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(prefix) ? number : 0;
    });
}

} // namespace hostile_folders_detail

// How a hostile folder was made.
enum class HostileBy { Mount, Permissions, Seam };

// The folder at path, already filled with what the test needs, made read-only for the life of
// the object.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : path_(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
    {
        const QByteArray native = QFile::encodeName(path_);
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) == 0) {
            if (::mount(nullptr, native.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
                by_ = HostileBy::Mount;
                return;
            }
            ::umount2(native.constData(), MNT_DETACH);
        }
        if (::geteuid() != 0) {
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
            by_ = HostileBy::Permissions;
            return;
        }
        hostile_folders_detail::refuse_writes_in(path_, EROFS);
        by_ = HostileBy::Seam;
    }
    ~ReadOnlyFolder()
    {
        switch (by_) {
        case HostileBy::Mount:
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
            break;
        case HostileBy::Permissions:
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            break;
        case HostileBy::Seam:
            set_write_fault({});
            break;
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    HostileBy by() const { return by_; }

private:
    QString path_;
    HostileBy by_ = HostileBy::Seam;
};

// An empty folder at path on a disk of `bytes` bytes, full once that much is written; or, where
// no file system may be mounted, a folder whose writes meet "no space left".
class FullDisk
{
public:
    FullDisk(const QString &path, qint64 bytes)
        : path_(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
    {
        QDir().mkpath(path_);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0, options.constData()) == 0) {
            by_ = HostileBy::Mount;
            return;
        }
        hostile_folders_detail::refuse_writes_in(path_, ENOSPC);
        by_ = HostileBy::Seam;
    }
    ~FullDisk()
    {
        if (by_ == HostileBy::Mount)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        else
            set_write_fault({});
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    HostileBy by() const { return by_; }

private:
    QString path_;
    HostileBy by_ = HostileBy::Seam;
};

// The seam answering EROFS for writes in path, whoever runs the test: for the program's own
// folders (the settings, the autosave), whose failures must be told the same way everywhere.
class RefusedWrites
{
public:
    RefusedWrites(const QString &path, int number) { hostile_folders_detail::refuse_writes_in(path, number); }
    ~RefusedWrites() { set_write_fault({}); }
    RefusedWrites(const RefusedWrites &) = delete;
    RefusedWrites &operator=(const RefusedWrites &) = delete;
};
