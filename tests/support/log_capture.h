#pragma once

#include "foundation/logger.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

// Reads what the logger writes, from a debug log in a private folder.
class LogCapture
{
public:
    // Points the logger at a debug log under `folder`; call once, before any capture.
    static void enable(const QString &folder)
    {
        qputenv("APPDATA", folder.toUtf8());
        qputenv("QUORVIN_TESTING", "false");
        qputenv("QUORVIN_LOG_LEVEL", "DEBUG");
        setup_logger();
    }
    LogCapture()
        : offset_(QFileInfo(logger().debug_log_path()).size())
    { }
    // What was logged since this capture was made.
    QString text() const
    {
        QFile file(logger().debug_log_path());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_))
            return {};
        return QString::fromUtf8(file.readAll());
    }

private:
    qint64 offset_;
};
