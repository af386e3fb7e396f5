#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <iosfwd>
#include <optional>

// The physical memory the system could give this process now, in bytes, or none when the
// system cannot tell. Windows: GlobalMemoryStatusEx's available physical memory; elsewhere
// MemAvailable of /proc/meminfo (MemFree when the kernel is too old to report it).
std::optional<quint64> available_physical_memory_bytes();

#ifndef Q_OS_WIN
// The available memory of a /proc/meminfo text: MemAvailable, else MemFree, in bytes.
std::optional<quint64> meminfo_available_bytes(std::istream &meminfo);
#endif

// An uninitialised image for a large picture about to be written in full (a decoded photo).
// Mapping fresh memory page by page costs about as much as the decoding itself: on Linux an image
// of several megabytes lies on 2 MB boundaries and asks for huge pages (MADV_HUGEPAGE), which
// take a fraction of the faults; elsewhere, and for small images, a plain QImage. Null when
// memory runs out.
QImage new_large_image(QSize size, QImage::Format format);
