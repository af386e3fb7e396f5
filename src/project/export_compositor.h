#pragma once

#include "foundation/direct_paint_scope.h"

#include <QImage>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// Lays an export's picture on a thread of its own: first the pixel pass it is given (the photo),
// then the layers the interface thread hands it (the items' drawings, their shadows blurred
// here), one after the other in the order they came. The interface thread draws the items only,
// and goes on with the next while the worker lays the last. Whatever the worker raises ends it;
// finish() rethrows it. Destroying the compositor drops what is not laid and waits for its
// thread: no layer is laid once it is gone. Driven from one thread (the interface thread).
class ExportCompositor final : public LayerSink
{
public:
    // Lays onto `picture` (kept alive and detached by the caller until the compositor is gone),
    // after `first` has run on the worker, given the picture's memory under a device of its own.
    ExportCompositor(QImage &picture, std::function<void(QImage &)> first);
    ~ExportCompositor() override;
    ExportCompositor(const ExportCompositor &) = delete;
    ExportCompositor &operator=(const ExportCompositor &) = delete;

    // Queued behind every layer taken before; dropped once the worker has failed.
    void defer(std::function<void(QPainter &)> lay, qsizetype bytes) override;
    // Blocks until the worker has laid everything it took, or failed.
    void wait_until_laid() override;

    // Whether everything taken is laid (or the worker failed), waiting up to `ms` for it.
    bool laid_within(int ms);
    // Whether the layers not laid yet hold at most `bytes`, waiting up to `ms` for it.
    bool backlog_within(qsizetype bytes, int ms);
    // The bytes the layers not laid yet hold.
    qsizetype backlog_bytes();
    // Whether the worker has failed: what is still taken is dropped, and finish() throws.
    bool failed();
    // Once everything is laid: ends the worker and rethrows what it raised.
    void finish();

private:
    struct Layer
    {
        std::function<void(QPainter &)> lay;
        qsizetype bytes = 0;
    };

    void work(std::function<void(QImage &)> first);
    bool idle() const;

    // The picture's memory under a device of its own: the interface thread may keep a painter
    // open on the picture itself meanwhile.
    QImage target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Layer> waiting_;
    qsizetype backlog_bytes_ = 0;
    bool laying_ = true;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
