#pragma once

#include <QtGlobal>

#include <optional>

// The physical memory the system could give this process now, in bytes, or none when the
// system cannot tell. Windows: GlobalMemoryStatusEx's available physical memory; elsewhere
// MemAvailable of /proc/meminfo (MemFree when the kernel is too old to report it).
std::optional<quint64> available_physical_memory_bytes();
