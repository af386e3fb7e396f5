/*
 * Reports how much physical memory is available and allocates large images on memory suited to
 * huge pages. The two jobs share no state. Outside Windows the figure is parsed from
 * /proc/meminfo, with the parser taking any stream so that it can be fed a prepared text. On Linux
 * a large image owns its buffer through a release callback.
 */
#include "foundation/platform_memory.h"

#include <algorithm>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QByteArray>
#include <QList>

#include <fstream>
#include <string>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>

#include <cstdlib>
#endif

#ifdef Q_OS_WIN

std::optional<quint64> available_physical_memory_bytes()
{
    MEMORYSTATUSEX status;
    // The call fails unless the structure's size is filled in first.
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
    // simplified() folds the padding into single spaces, so "MemAvailable:   1234 kB" yields
    // "1234" and "kB", and then 1234 * 1024 = 1263616 bytes.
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
    // An unknown unit gives none rather than a figure wrong by some factor.
    return std::nullopt;
}

} // namespace

std::optional<quint64> meminfo_available_bytes(std::istream &meminfo)
{
    std::optional<quint64> available;
    std::optional<quint64> free;
    std::string line;
    while (std::getline(meminfo, line)) {
        const QByteArray text = QByteArray::fromStdString(line);
        if (text.startsWith("MemAvailable:"))
            available = meminfo_value(text);
        else if (text.startsWith("MemFree:"))
            free = meminfo_value(text);
    }
    // Chosen after the whole text is read, so the order of the lines does not matter. A
    // MemAvailable line that could not be parsed also falls back to MemFree.
    return available ? available : free;
}

std::optional<quint64> available_physical_memory_bytes()
{
    // Read as a stream, to its end: /proc files report a size of 0, so a reader that trusts
    // the size (QFile::atEnd) finds them empty.
    std::ifstream meminfo("/proc/meminfo");
    if (!meminfo)
        return std::nullopt;
    return meminfo_available_bytes(meminfo);
}

#endif

#ifdef Q_OS_LINUX

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t(2) * 1024 * 1024;
// Below a few huge pages the plain allocation is as quick.
constexpr qint64 LARGE_IMAGE_MIN_BYTES = qint64(8) * 1024 * 1024;

void release_large_image(void *memory)
{
    std::free(memory);
}

} // namespace

QImage new_large_image(QSize size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Each line is padded to a multiple of 4 bytes: 1001 pixels of 24 bits make 24024 bits, hence
    // 751 words or 3004 bytes. Negative sizes count as 0 and end in the plain QImage below.
    const qint64 line = (qint64(std::max(size.width(), 0)) * depth + 31) / 32 * 4;
    const qint64 bytes = line * std::max(size.height(), 0);
    if (depth % 8 != 0 || bytes < LARGE_IMAGE_MIN_BYTES || line > std::numeric_limits<int>::max())
        return QImage(size, format);
    // aligned_alloc wants a size that is a multiple of the alignment: 9 MB becomes 10 MB.
    const size_t rounded = (size_t(bytes) + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    void *memory = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
    if (!memory)
        return {};
    // Advice only: without huge pages the memory is still good.
    madvise(memory, rounded, MADV_HUGEPAGE);
    // The image takes the buffer over, and release_large_image frees it when the last copy sharing
    // it goes.
    QImage image(static_cast<uchar *>(memory), size.width(), size.height(), qsizetype(line), format,
        release_large_image, memory);
    // A null image did not take the buffer over, so it is freed here.
    if (image.isNull())
        std::free(memory);
    return image;
}

#else

QImage new_large_image(QSize size, QImage::Format format)
{
    return QImage(size, format);
}

#endif
