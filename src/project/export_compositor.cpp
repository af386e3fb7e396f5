/*
 * Runs one to four worker threads that build a single picture: a first pass over its pixels, then
 * queued layers, which go through a prepare step and a lay step. One mutex guards the queue, the
 * counters and the flags, and one condition variable wakes workers and waiters alike. Preparing
 * runs in parallel, even during the first pass, while laying_ lets one worker at a time touch the
 * pixels. The callbacks run with the mutex released. finish() waits, joins the threads and
 * rethrows the first failure.
 */
#include "project/export_compositor.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

// Workers: the interface thread draws beside them, and the first pass takes its own bands.
constexpr int MAX_WORKERS = 4;

} // namespace

ExportCompositor::ExportCompositor(QImage &picture, std::function<void(QImage &)> first)
    : target_(picture.bits(), picture.width(), picture.height(), picture.bytesPerLine(), picture.format())
    , first_(std::move(first))
{
    const int workers = std::clamp(QThread::idealThreadCount(), 1, MAX_WORKERS);
    threads_.reserve(std::size_t(workers));
    // When a thread cannot be started the destructor will not run, so those already started are
    // joined here; destroying a joinable std::thread would terminate the program.
    try {
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (...) {
        stop();
        throw;
    }
}

ExportCompositor::~ExportCompositor()
{
    stop();
}

// Also runs after finish() has already called it: the queue is then empty and joinable() skips the
// joined threads. A callback in progress is not interrupted, the join waits for it.
void ExportCompositor::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        layers_.clear();
        next_untaken_ = 0;
        backlog_bytes_ = 0;
    }
    changed_.notify_all();
    for (std::thread &thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

void ExportCompositor::defer(Prepare prepare, qsizetype bytes)
{
    {
        const std::lock_guard lock(mutex_);
        if (failure_ || stopping_)
            return;
        // Shared, because stop() or a failure may clear the queue while a worker is still
        // preparing this layer outside the lock.
        auto layer = std::make_shared<Layer>();
        layer->prepare = std::move(prepare);
        layer->bytes = bytes;
        layers_.push_back(std::move(layer));
        backlog_bytes_ += bytes;
    }
    // Workers and the waiting interface thread share the condition variable, so waking a single
    // thread could pick one that has no use for the layer.
    changed_.notify_all();
}

bool ExportCompositor::idle() const
{
    // An empty queue is not enough: the layer being laid has already left it, and only laying_
    // still tells of it.
    return failure_ || (layers_.empty() && !laying_ && !first_pending_);
}

void ExportCompositor::wait_until_laid()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return idle(); });
}

bool ExportCompositor::laid_within(int ms)
{
    std::unique_lock lock(mutex_);
    // Returns the condition as it stands when the wait ends, so 0 ms merely polls.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return idle(); });
}

bool ExportCompositor::backlog_within(qsizetype bytes, int ms)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(
        lock, std::chrono::milliseconds(ms), [this, bytes] { return failure_ || backlog_bytes_ <= bytes; });
}

qsizetype ExportCompositor::backlog_bytes()
{
    const std::lock_guard lock(mutex_);
    return backlog_bytes_;
}

bool ExportCompositor::failed()
{
    const std::lock_guard lock(mutex_);
    return failure_ != nullptr;
}

void ExportCompositor::finish()
{
    wait_until_laid();
    std::exception_ptr failure;
    {
        const std::lock_guard lock(mutex_);
        failure = failure_;
    }
    stop();
    if (failure)
        std::rethrow_exception(failure);
}

// Mirrors the three branches of work(), in the same order. A condition added to one must be added
// to the other, or workers sleep through work or wake for none.
bool ExportCompositor::has_work() const
{
    if (first_pending_ && !laying_)
        return true;
    if (!laying_ && !first_pending_ && !layers_.empty() && layers_.front()->lay)
        return true;
    return next_untaken_ < layers_.size();
}

void ExportCompositor::work()
{
    std::unique_lock lock(mutex_);
    try {
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || failure_ || has_work(); });
            if (stopping_ || failure_)
                return;
            if (first_pending_ && !laying_) {
                // The photo under everything: no layer is laid before it ends.
                laying_ = true;
                lock.unlock();
                first_(target_);
                // Frees what the first pass captured before the pass counts as done.
                first_ = nullptr;
                lock.lock();
                laying_ = false;
                first_pending_ = false;
                changed_.notify_all();
                continue;
            }
            // A filled lay is the sign that a layer is ready. A ready layer behind an unready
            // front waits, which keeps the stacking order.
            if (!laying_ && !first_pending_ && !layers_.empty() && layers_.front()->lay) {
                // This worker lays the ready layers at the front, in their order, one painter
                // for the run of them.
                laying_ = true;
                {
                    lock.unlock();
                    QPainter painter(&target_);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setRenderHint(QPainter::SmoothPixmapTransform);
                    lock.lock();
                    // The front is tested again after each layer, since others may have become
                    // ready meanwhile. With A, B and C queued and next_untaken_ at 2, popping A
                    // brings it to 1, which still points at C.
                    while (!stopping_ && !layers_.empty() && layers_.front()->lay) {
                        const std::shared_ptr<Layer> layer = std::move(layers_.front());
                        layers_.pop_front();
                        // A layer is ready only once taken: the ones not taken lie behind it.
                        --next_untaken_;
                        lock.unlock();
                        layer->lay(painter);
                        // Its pictures go here, off the interface thread.
                        layer->lay = nullptr;
                        lock.lock();
                        // Subtracted only after laying, so the backlog still counts the layer
                        // being laid.
                        backlog_bytes_ -= layer->bytes;
                    }
                    // The painter ends with the lock held: nothing waits on it.
                }
                laying_ = false;
                changed_.notify_all();
                continue;
            }
            // Taken in their order, so that the front is ready soonest.
            const std::shared_ptr<Layer> layer = layers_[next_untaken_];
            ++next_untaken_;
            lock.unlock();
            LayCall lay = layer->prepare();
            layer->prepare = nullptr;
            lock.lock();
            // An empty result becomes a call that does nothing: left empty, the layer would never
            // look ready and would block the front for good.
            layer->lay = lay ? std::move(lay) : LayCall([](QPainter &) { });
            changed_.notify_all();
        }
    } catch (...) {
        // The exception may come from a callback, run without the lock, or from code that holds
        // it. The first failure is kept; emptying the queue and setting failure_ releases the
        // waiters and ends the other workers.
        if (!lock.owns_lock())
            lock.lock();
        if (!failure_)
            failure_ = std::current_exception();
        layers_.clear();
        next_untaken_ = 0;
        backlog_bytes_ = 0;
        laying_ = false;
        first_pending_ = false;
        changed_.notify_all();
    }
}
