#include "project/export_compositor.h"

#include <QPainter>

#include <chrono>

ExportCompositor::ExportCompositor(QImage &picture, std::function<void(QImage &)> first)
    : target_(picture.bits(), picture.width(), picture.height(), picture.bytesPerLine(), picture.format())
{
    // The first pass counts as a layer being laid until it ends.
    thread_ = std::thread([this, first = std::move(first)]() mutable { work(std::move(first)); });
}

ExportCompositor::~ExportCompositor()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
        backlog_bytes_ = 0;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ExportCompositor::defer(std::function<void(QPainter &)> lay, qsizetype bytes)
{
    {
        const std::lock_guard lock(mutex_);
        if (failure_ || stopping_)
            return;
        waiting_.push_back({ std::move(lay), bytes });
        backlog_bytes_ += bytes;
    }
    changed_.notify_all();
}

bool ExportCompositor::idle() const
{
    return failure_ || (waiting_.empty() && !laying_);
}

void ExportCompositor::wait_until_laid()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return idle(); });
}

bool ExportCompositor::laid_within(int ms)
{
    std::unique_lock lock(mutex_);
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
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (failure_)
        std::rethrow_exception(failure_);
}

void ExportCompositor::work(std::function<void(QImage &)> first)
{
    try {
        if (first)
            first(target_);
        first = nullptr;
        QPainter painter(&target_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        std::unique_lock lock(mutex_);
        for (;;) {
            laying_ = false;
            changed_.notify_all();
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;
            Layer layer = std::move(waiting_.front());
            waiting_.pop_front();
            laying_ = true;
            lock.unlock();
            layer.lay(painter);
            // Its pictures go here, off the interface thread.
            layer.lay = nullptr;
            lock.lock();
            backlog_bytes_ -= layer.bytes;
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        waiting_.clear();
        backlog_bytes_ = 0;
        laying_ = false;
        changed_.notify_all();
    }
}
