#pragma once

#include "foundation/direct_paint_scope.h"

#include <QImage>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Lays an export's picture on threads of its own: first the pixel pass it is given (the photo),
// then the layers the interface thread hands it (the items' drawings), each made ready by
// whichever worker is free (its shadow blurred) and laid in the order they came, one at a time.
// The interface thread draws the items only, and goes on with the next meanwhile. Whatever a
// worker raises ends them all; finish() rethrows it. Destroying the compositor drops what is
// not laid and waits for its threads: no layer is laid once it is gone. Driven from one thread
// (the interface thread).
class ExportCompositor final : public LayerSink
{
public:
    // Lays onto `picture` (kept alive and detached by the caller until the compositor is gone),
    // after `first` has run on a worker, given the picture's memory under a device of its own.
    ExportCompositor(QImage &picture, std::function<void(QImage &)> first);
    ~ExportCompositor() override;
    ExportCompositor(const ExportCompositor &) = delete;
    ExportCompositor &operator=(const ExportCompositor &) = delete;

    // Queued behind every layer taken before; dropped once a worker has failed.
    void defer(Prepare prepare, qsizetype bytes) override;
    // Blocks until the workers have laid everything they took, or failed.
    void wait_until_laid() override;

    // Whether everything taken is laid (or a worker failed), waiting up to `ms` for it.
    bool laid_within(int ms);
    // Whether the layers not laid yet hold at most `bytes`, waiting up to `ms` for it.
    bool backlog_within(qsizetype bytes, int ms);
    // The bytes the layers not laid yet hold.
    qsizetype backlog_bytes();
    // Whether a worker has failed: what is still taken is dropped, and finish() throws.
    bool failed();
    // Once everything is laid: ends the workers and rethrows what one raised.
    void finish();

private:
    struct Layer
    {
        Prepare prepare;
        LayCall lay;
        qsizetype bytes = 0;
    };

    void work();
    // With the lock held: whether a worker has something to do.
    bool has_work() const;
    bool idle() const;
    void stop();

    // The picture's memory under a device of its own: the interface thread may keep a painter
    // open on the picture itself meanwhile.
    QImage target_;
    std::function<void(QImage &)> first_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Oldest first; each shared with the worker making it ready.
    std::deque<std::shared_ptr<Layer>> layers_;
    // The first layer no worker has taken to make ready; those before it are taken.
    std::size_t next_untaken_ = 0;
    qsizetype backlog_bytes_ = 0;
    // Whether the first pass is still to run or running, and whether a worker is laying.
    bool first_pending_ = true;
    bool laying_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};
