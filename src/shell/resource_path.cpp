/*
 * Picks the folder that resource files are read from and joins relative paths to it; the choice is
 * made anew on each call, so a new override takes effect at once.
 */
#include "shell/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString &forced_root()
{
    static QString root;
    return root;
}

const QString COMPILED_IN_ROOT = QStringLiteral(":");

} // namespace

QString resource_root()
{
    if (!forced_root().isEmpty())
        return forced_root();
    if (QCoreApplication::instance()) {
        const QString beside_binary = QCoreApplication::applicationDirPath();
        if (QFileInfo(QDir(beside_binary).filePath(QStringLiteral("resources"))).isDir())
            return beside_binary;
    }
    if (QFileInfo(QStringLiteral(":/resources")).isDir())
        return COMPILED_IN_ROOT;
    return QDir::currentPath();
}

QString resource_path(const QString &relative_path)
{
    QString relative = QDir::fromNativeSeparators(relative_path);
    // QDir::filePath returns an absolute path unchanged, so a leading slash left in place would
    // bypass the root.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    const QString root = resource_root();
    if (root == COMPILED_IN_ROOT)
        return QStringLiteral(":/") + relative;
    return QDir(root).filePath(relative);
}

void set_resource_root(const QString &folder)
{
    forced_root() = folder;
}
