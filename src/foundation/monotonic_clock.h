#pragma once

#include <QElapsedTimer>

// Milliseconds since first use, on a monotonic clock: a change of the system clock neither
// ends timed feedback early nor keeps it on screen.
inline qint64 monotonic_ms()
{
    static QElapsedTimer since_start;
    if (!since_start.isValid())
        since_start.start();
    return since_start.elapsed();
}
