#include "foundation/platform_memory.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QByteArray>
#include <QFile>
#include <QList>
#endif

#ifdef Q_OS_WIN

std::optional<quint64> available_physical_memory_bytes()
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return std::nullopt;
    return quint64(status.ullAvailPhys);
}

#else

namespace {

// The value in bytes of one "Name:   1234 kB" line, or none.
std::optional<quint64> meminfo_value(const QByteArray &line)
{
    const int colon = int(line.indexOf(':'));
    if (colon < 0)
        return std::nullopt;
    const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
    bool ok = false;
    const quint64 value = parts.value(0).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QByteArray unit = parts.value(1).toLower();
    if (unit.isEmpty())
        return value;
    if (unit == "kb")
        return value * 1024u;
    return std::nullopt;
}

} // namespace

std::optional<quint64> available_physical_memory_bytes()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // /proc files report a size of 0: read them line by line.
    std::optional<quint64> available;
    std::optional<quint64> free;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(256);
        if (line.startsWith("MemAvailable:"))
            available = meminfo_value(line);
        else if (line.startsWith("MemFree:"))
            free = meminfo_value(line);
    }
    return available ? available : free;
}

#endif
