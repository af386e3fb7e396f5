/*
 * Joins the folder name to APPDATA or the home folder, read afresh at each call.
 */
#include "foundation/app_paths.h"

#include <QDir>

QString app_data_dir()
{
    const QString appdata = qEnvironmentVariable("APPDATA");
    const QString base = appdata.isEmpty() ? QDir::homePath() : appdata;
    return QDir(base).filePath(QStringLiteral("Quorvin_V2"));
}
