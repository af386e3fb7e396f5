/*
 * Claims a QLockFile once at construction and remembers the outcome, so that destruction unlocks
 * only a claim really obtained.
 */
#include "project/instance_lock.h"

#include "foundation/logger.h"

#include <QLockFile>

InstanceLock::InstanceLock(const QString &lock_file_path)
    : path_(lock_file_path)
    , lock_(std::make_unique<QLockFile>(lock_file_path))
{
    // 0: only a dead holder makes the claim stale, never its age.
    lock_->setStaleLockTime(0);
    held_ = lock_->tryLock(0);
    // A lock held by another process is an ordinary outcome and is not logged.
    if (!held_ && (lock_->error() == QLockFile::PermissionError || lock_->error() == QLockFile::UnknownError))
        logger().warning(QStringLiteral("Verrou d'instance inaccessible : %1").arg(lock_file_path));
}

InstanceLock::~InstanceLock()
{
    if (held_)
        lock_->unlock();
}
