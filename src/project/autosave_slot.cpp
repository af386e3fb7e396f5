/*
 * Turns slot numbers into autosave file names and gives a window exclusive use of one through a
 * lock file. A slot is a zero-based index from which its session file, its lock and the prefix of
 * its background copies all derive, so the naming helpers must stay in step. Claiming builds an
 * InstanceLock and stores it in the AutosaveSlot, which keeps the slot for as long as the object
 * lives. Removal goes by the same names and leaves the copies of other slots alone.
 */
#include "project/autosave_slot.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "project/project_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The number in the name is one above the index: index 1 gives "session_recovery_2.autosave".
// slot_index_of reads it back, so the two must change together.
QString slot_file_name(int index)
{
    if (index == 0)
        return QString::fromLatin1(AUTOSAVE_FILE_NAME);
    const QString name = QString::fromLatin1(AUTOSAVE_FILE_NAME);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QStringLiteral("_%1").arg(index + 1) + name.mid(dot);
}

// The slot of a file name, or -1 for a name that is no slot's.
int slot_index_of(const QString &name)
{
    if (name == QLatin1String(AUTOSAVE_FILE_NAME))
        return 0;
    static const QRegularExpression numbered(QStringLiteral("^session_recovery_([0-9]{1,3})\\.autosave$"));
    const QRegularExpressionMatch match = numbered.match(name);
    if (!match.hasMatch())
        return -1;
    // "_1" passes the pattern but ends as -1 here, because the first slot carries no number;
    // "_100" gives index 99, the last slot.
    const int number = match.captured(1).toInt();
    return number >= 2 && number <= AutosaveSlot::MAX_SLOTS ? number - 1 : -1;
}

QString autosave_lock_path(const QString &folder, int index)
{
    return QDir(folder).filePath(slot_file_name(index) + QStringLiteral(".lock"));
}

// The slots whose file lies in the folder, in slot order.
QList<int> slots_with_files(const QString &folder)
{
    QList<int> found;
    const QStringList names = QDir(folder).entryList(
        { QStringLiteral("session_recovery*.autosave") }, QDir::Files | QDir::Hidden | QDir::System);
    // The wildcard also lets through names such as "session_recovery_old.autosave", which
    // slot_index_of turns down.
    for (const QString &name : names) {
        const int index = slot_index_of(name);
        if (index >= 0)
            found << index;
    }
    // Sorted by number, since by name "_10" would come before "_2".
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

AutosaveSlot::AutosaveSlot(const QString &folder, int index, std::unique_ptr<InstanceLock> lock)
    : folder_(folder)
    , index_(index)
    , file_path_(QDir(folder).filePath(slot_file_name(index)))
    , lock_(std::move(lock))
{ }

// Leftover sessions are tried first, so that one gets offered before an empty slot is taken. A
// lock that could not be had is dropped at the end of its turn and the search goes on.
std::unique_ptr<AutosaveSlot> AutosaveSlot::claim(const QString &folder)
{
    for (const int index : slots_with_files(folder)) {
        auto lock = std::make_unique<InstanceLock>(autosave_lock_path(folder, index));
        if (lock->held())
            return std::unique_ptr<AutosaveSlot>(new AutosaveSlot(folder, index, std::move(lock)));
    }
    for (int index = 0; index < MAX_SLOTS; ++index) {
        auto lock = std::make_unique<InstanceLock>(autosave_lock_path(folder, index));
        if (lock->held())
            return std::unique_ptr<AutosaveSlot>(new AutosaveSlot(folder, index, std::move(lock)));
    }
    return nullptr;
}

// Does not look whether the file exists: a valid slot name and a free lock are enough.
std::unique_ptr<AutosaveSlot> AutosaveSlot::claim_file(const QString &folder, const QString &file_name)
{
    const int index = slot_index_of(file_name);
    if (index < 0)
        return nullptr;
    auto lock = std::make_unique<InstanceLock>(autosave_lock_path(folder, index));
    if (!lock->held())
        return nullptr;
    return std::unique_ptr<AutosaveSlot>(new AutosaveSlot(folder, index, std::move(lock)));
}

QStringList AutosaveSlot::orphan_files(const QString &folder)
{
    QStringList names;
    for (const int index : slots_with_files(folder)) {
        // Claimed for a moment only: the window that takes the session claims it for good.
        const InstanceLock probe(autosave_lock_path(folder, index));
        if (probe.held())
            names << slot_file_name(index);
    }
    return names;
}

QString AutosaveSlot::file_name() const
{
    return slot_file_name(index_);
}

QString AutosaveSlot::copy_prefix() const
{
    const QString prefix = QString::fromLatin1(project_io::AUTOSAVE_BACKGROUND_PREFIX);
    // Copies of the first slot go on as they always were named; the mark of the others starts
    // with a letter no hexadecimal digit has.
    return index_ == 0 ? prefix : prefix + QStringLiteral("s%1_").arg(index_ + 1);
}

bool AutosaveSlot::owns_copy(const QString &name) const
{
    const QString prefix = QString::fromLatin1(project_io::AUTOSAVE_BACKGROUND_PREFIX);
    if (!name.startsWith(prefix) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // The first slot owns the copies with no "s" after the prefix. For the others, the underscore
    // that closes the mark keeps "s2_" from matching a copy marked "s20_".
    if (index_ == 0)
        return !name.mid(prefix.size()).startsWith(QLatin1Char('s'));
    return name.startsWith(copy_prefix());
}

// Goes on after a failure, so that one stubborn copy does not keep the rest on disk. A session
// file that is not there counts as removed.
bool AutosaveSlot::remove_files() const
{
    bool removed = true;
    const QDir dir(folder_);
    const QStringList copies = dir.entryList(
        { QString::fromLatin1(project_io::AUTOSAVE_BACKGROUND_PREFIX) + QLatin1Char('*') }, QDir::Files | QDir::Hidden);
    for (const QString &name : copies) {
        if (owns_copy(name) && !QFile::remove(dir.filePath(name))) {
            logger().warning(QStringLiteral("Erreur de suppression de la copie d'image de l'autosave: %1").arg(name));
            removed = false;
        }
    }
    QFile file(file_path_);
    if (file.exists() && !file.remove()) {
        logger().warning(QStringLiteral("Erreur de suppression du fichier d'autosave: %1").arg(file.errorString()));
        removed = false;
    }
    return removed;
}
