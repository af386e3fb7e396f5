#pragma once

#include <QGuiApplication>

// The wait cursor over the whole application while a long task runs on the interface thread
// (decoding a large picture), restored however the scope ends. Nests. Interface thread only.
class ScopedWaitCursor
{
public:
    ScopedWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ScopedWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    ScopedWaitCursor(const ScopedWaitCursor &) = delete;
    ScopedWaitCursor &operator=(const ScopedWaitCursor &) = delete;
};
