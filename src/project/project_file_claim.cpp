#include "project/project_file_claim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString CLAIMS_FOLDER = QStringLiteral("open_projects");

QString claimed_form(const QString &path)
{
    const QFileInfo file(path);
    // Links and other spellings of one file give one claim; a file not there yet, its own path.
    const QString canonical = file.canonicalFilePath();
    QString form = canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical;
#ifdef Q_OS_WIN
    form = form.toLower();
#endif
    return form;
}

QString lock_path(const QString &app_data_dir, const QString &key)
{
    return QDir(app_data_dir).filePath(CLAIMS_FOLDER + QLatin1Char('/') + key + QStringLiteral(".lock"));
}

} // namespace

ProjectFileClaim::ProjectFileClaim(QString path, QString key, std::unique_ptr<InstanceLock> lock)
    : path_(std::move(path))
    , key_(std::move(key))
    , lock_(std::move(lock))
{ }

QString ProjectFileClaim::key_of(const QString &app_data_dir, const QString &path)
{
    const QByteArray text = (QDir::cleanPath(app_data_dir) + QLatin1Char('\n') + claimed_form(path)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(20));
}

std::unique_ptr<ProjectFileClaim> ProjectFileClaim::claim(const QString &app_data_dir, const QString &path)
{
    if (path.isEmpty() || !QDir(app_data_dir).mkpath(CLAIMS_FOLDER))
        return nullptr;
    const QString key = key_of(app_data_dir, path);
    auto lock = std::make_unique<InstanceLock>(lock_path(app_data_dir, key));
    if (!lock->held())
        return nullptr;
    return std::unique_ptr<ProjectFileClaim>(new ProjectFileClaim(claimed_form(path), key, std::move(lock)));
}

bool ProjectFileClaim::held_elsewhere(const QString &app_data_dir, const QString &path)
{
    const QString lock_file = lock_path(app_data_dir, key_of(app_data_dir, path));
    if (path.isEmpty() || !QFileInfo::exists(lock_file))
        return false;
    // Taken for a moment only: a free claim was left by a window that died.
    const InstanceLock probe(lock_file);
    return !probe.held();
}

QString ProjectFileClaim::window_address(const QString &app_data_dir, const QString &key)
{
#ifdef Q_OS_WIN
    Q_UNUSED(app_data_dir);
    return QStringLiteral("quorvin-%1").arg(key);
#else
    // Beside the claim, so that nothing is left elsewhere; a socket's path has a short limit.
    const QString beside = QDir(app_data_dir).filePath(CLAIMS_FOLDER + QLatin1Char('/') + key + QStringLiteral(".fenetre"));
    return QFile::encodeName(beside).size() < 100 ? beside : QStringLiteral("quorvin-%1").arg(key);
#endif
}
