#pragma once

#include "foundation/qt_safety.h"

#include <QBrush>
#include <QColor>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

class QGraphicsItem;
class QGraphicsScene;
class QTimer;

// Flashes a newly added item in light blue for a moment, then gives it back its look. Shape
// items (outline pen, fill brush) take the blue pen and fill; items that draw themselves from
// their records take a blue glow in place of their drop shadow, and the shadow they had comes
// back when the flash ends. One manager per process, for both tabs (get_highlight_manager).
// Interface thread only; the timers run on its event loop.
class ItemHighlightManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_DURATION_MS = 1500;
    static constexpr QColor HIGHLIGHT_COLOR { 100, 150, 255, 180 };
    static constexpr double HIGHLIGHT_PEN_WIDTH = 3.0;
    static constexpr double GLOW_BLUR_RADIUS = 18.0;

    explicit ItemHighlightManager(QObject *parent = nullptr);
    ~ItemHighlightManager() override;

    // Flashes the item for the duration (the default when none). A second call during a
    // flash only restarts its timer: what comes back at the end is the look from before the
    // first call. A null item does nothing.
    void highlight_item(QGraphicsItem *item, std::optional<int> duration_ms = std::nullopt);

    // Ends at once every flash of the scene's items, each item getting its look back: a
    // picture made for the report must show them in their own colours.
    void end_flashes_in(const QGraphicsScene *scene);

    bool is_highlighted(const QGraphicsItem *item) const;
    int highlighted_count() const { return int(entries_.size()); }

private:
    // What the item looked like before the flash.
    struct SavedShadow
    {
        bool had_effect = false; // false: the glow is ours and goes at the end
        double blur_radius = 0.0;
        QColor color;
        QPointF offset;
    };
    struct Entry
    {
        QGraphicsItem *item = nullptr; // compared, never used while `alive` says it is gone
        GraphicsItemPointer<QGraphicsItem> guard;
        QPointer<QGraphicsScene> scene;
        std::optional<QPen> pen;
        std::optional<QBrush> brush;
        std::optional<SavedShadow> shadow;
        std::unique_ptr<QTimer> timer;
    };

    static bool alive(const Entry &entry);
    void remove_highlight(const QGraphicsItem *key);
    void apply_glow(QGraphicsItem *item, Entry &entry);
    void restore(Entry &entry);

    std::map<const QGraphicsItem *, Entry> entries_;
};

// The process-wide manager, made (without parent) on the first call.
ItemHighlightManager &get_highlight_manager();
