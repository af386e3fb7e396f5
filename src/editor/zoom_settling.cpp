#include "editor/zoom_settling.h"

#include <QGraphicsView>

#include <algorithm>

ZoomSettling::ZoomSettling(QGraphicsView *view)
    : QObject(view)
    , view_(view)
{
    settle_timer_.setSingleShot(true);
    settle_timer_.setInterval(SETTLE_MS);
    connect(&settle_timer_, &QTimer::timeout, this, &ZoomSettling::settle);
    // The next frame once the events waiting have run: the user's input comes between frames.
    refine_timer_.setSingleShot(true);
    refine_timer_.setInterval(0);
    connect(&refine_timer_, &QTimer::timeout, this, &ZoomSettling::refine);
}

void ZoomSettling::note_step()
{
    phase_ = Phase::Zooming;
    refine_timer_.stop();
    settle_timer_.start();
}

void ZoomSettling::settle()
{
    if (phase_ != Phase::Zooming)
        return;
    settle_timer_.stop();
    phase_ = Phase::Refining;
    refine();
}

void ZoomSettling::refine()
{
    if (phase_ != Phase::Refining)
        return;
    switch (refiner_ ? refiner_() : Refined::Unable) {
    case Refined::Whole:
        phase_ = Phase::Steady;
        view_->viewport()->update();
        return;
    case Refined::Partly:
        refine_timer_.start();
        return;
    case Refined::Unable:
        break;
    }
    if (view_->viewportTransform() != stale_transform_ || view_->viewport()->size() != stale_size_) {
        view_->viewport()->update();
        return;
    }
    const QRegion stale = stale_region();
    if (stale.isEmpty())
        phase_ = Phase::Steady;
    else
        view_->viewport()->update(stale);
}

void ZoomSettling::mark_all_stale(const QSize &viewport)
{
    columns_ = (viewport.width() + TILE - 1) / TILE;
    rows_ = (viewport.height() + TILE - 1) / TILE;
    stale_tiles_.assign(std::size_t(columns_) * rows_, true);
}

QRegion ZoomSettling::stale_region() const
{
    // One rectangle per run of stale tiles along a row, rows from the top: a region grows
    // cheaply by rectangles below and right of all it holds.
    QRegion region;
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_;) {
            if (!stale_tiles_[std::size_t(row) * columns_ + column]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns_ && stale_tiles_[std::size_t(row) * columns_ + column])
                ++column;
            region += QRect(first * TILE, row * TILE, (column - first) * TILE, TILE);
        }
    }
    return region;
}

void ZoomSettling::frame_painted(const ItemPicture::SettlingFrame &frame, const QRegion &painted)
{
    const QTransform transform = view_->viewportTransform();
    const QSize size = view_->viewport()->size();
    // Pixels scrolled or scaled since the tiles were noted may show stand-ins anywhere.
    if (transform != stale_transform_ || size != stale_size_) {
        mark_all_stale(size);
        stale_transform_ = transform;
        stale_size_ = size;
    }
    // A tile painted whole now shows what this frame drew there; the last tiles reach past the
    // viewport's edge, so painted up to the edge counts as whole.
    for (const QRect &rect : painted) {
        const int left = (rect.left() + TILE - 1) / TILE;
        const int top = (rect.top() + TILE - 1) / TILE;
        const int right = rect.right() + 1 >= size.width() ? columns_ : std::min(columns_, (rect.right() + 1) / TILE);
        const int bottom = rect.bottom() + 1 >= size.height() ? rows_ : std::min(rows_, (rect.bottom() + 1) / TILE);
        for (int row = std::max(0, top); row < bottom; ++row) {
            for (int column = std::max(0, left); column < right; ++column)
                stale_tiles_[std::size_t(row) * columns_ + column] = false;
        }
    }
    for (const QRect &rect : frame.stand_ins()) {
        const QRect shown = rect & QRect(QPoint(0, 0), size);
        if (shown.isEmpty())
            continue;
        for (int row = shown.top() / TILE; row <= shown.bottom() / TILE; ++row) {
            for (int column = shown.left() / TILE; column <= shown.right() / TILE; ++column)
                stale_tiles_[std::size_t(row) * columns_ + column] = true;
        }
    }
    if (phase_ != Phase::Refining)
        return;
    if (std::none_of(stale_tiles_.begin(), stale_tiles_.end(), [](bool stale) { return stale; }))
        phase_ = Phase::Steady;
    else
        refine_timer_.start();
}

#include "moc_zoom_settling.cpp"
