#pragma once

#include "foundation/qt_safety.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

class QGraphicsColorizeEffect;
class QGraphicsItem;
class QGraphicsScene;
class QTimer;

// The short-lived looks that show where new items landed, for both tabs (one manager per
// process, get_highlight_manager): the flash of an add, in light blue (shape items take the
// blue pen and fill; items that draw themselves from their records take a blue glow in place
// of their drop shadow), and the pulse of a paste, a blue colourise effect that rises and falls
// back. An item showing both shows the pulse, then the flash until it ends; what it looked like
// before the first of them comes back at the end.
//
// Qt files an item carrying a graphics effect in its scene's area index under an outline it
// computes through the views' transforms, and takes it out again under the outline of that
// moment: a zoom, or the removal of a group whose member outlines grew with the group's effect,
// leaves the item filed where it no longer is, and the scene reads it there after it is freed.
// So once an effect of ours has left an item, the scene's index is built anew from the items'
// own outlines: at once for items about to leave their scene (end_flashes_of), else at the
// next turn of the event loop, once for all the flashes that ended in it.
// Interface thread only; the timers and animations run on its event loop.
class ItemHighlightManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_DURATION_MS = 1500;
    static constexpr QColor HIGHLIGHT_COLOR { 100, 150, 255, 180 };
    static constexpr double HIGHLIGHT_PEN_WIDTH = 3.0;
    static constexpr double GLOW_BLUR_RADIUS = 18.0;
    static constexpr QColor PULSE_COLOR { 10, 132, 255 };
    static constexpr int PULSE_HALF_MS = 500;
    static constexpr double PULSE_PEAK_STRENGTH = 0.8;

    explicit ItemHighlightManager(QObject *parent = nullptr);
    ~ItemHighlightManager() override;

    // Flashes the item for the duration (the default when none). A second call during a
    // flash only restarts its timer: what comes back at the end is the look from before the
    // first call. A null item does nothing.
    void highlight_item(QGraphicsItem *item, std::optional<int> duration_ms = std::nullopt);
    // Pulses the item once: strength 0 to PULSE_PEAK_STRENGTH in PULSE_HALF_MS (out-quad), and
    // back in as long (in-quad). A call during a pulse starts it again. An item carrying an
    // effect of someone else's, or null, is left as it is.
    void pulse_item(QGraphicsItem *item);

    // Ends at once every flash and pulse of the scene's items, each item getting its look back:
    // a picture made for the report must show them in their own colours.
    void end_flashes_in(const QGraphicsScene *scene);
    // Ends those of these items and of the items they hold, before they leave their scene.
    void end_flashes_of(const QList<QGraphicsItem *> &items);

    bool is_highlighted(const QGraphicsItem *item) const;
    bool is_pulsing(const QGraphicsItem *item) const;
    // Items flashed or pulsed now.
    int highlighted_count() const { return int(entries_.size()); }

    // Test hook: a factor on every duration that starts from now on (1 by default).
    void set_time_scale(double scale) { time_scale_ = scale; }
    double time_scale() const { return time_scale_; }
    int scaled_ms(int duration_ms) const;

private:
    // The drop shadow effect an item carried before.
    struct SavedShadow
    {
        double blur_radius = 0.0;
        QColor color;
        QPointF offset;
        bool enabled = true;
    };
    struct Entry
    {
        QGraphicsItem *item = nullptr; // compared, never used while `alive` says it is gone
        GraphicsItemPointer<QGraphicsItem> guard;
        QPointer<QGraphicsScene> scene;
        // Shape and line items flash in their own pen and fill, kept here.
        bool stock = false;
        std::optional<QPen> pen;
        std::optional<QBrush> brush;
        // The item's effect before ours: none, a drop shadow (kept here), or another kind,
        // which is left alone (no glow, no pulse).
        std::optional<SavedShadow> shadow;
        bool foreign_effect = false;
        // Whether an effect of ours took the place of the item's own.
        bool effect_replaced = false;
        std::unique_ptr<QTimer> timer; // running while the flash lasts
        bool flashing = false;
        QGraphicsColorizeEffect *pulse = nullptr; // compared only
        QPointer<QGraphicsColorizeEffect> pulse_guard;
    };

    static bool alive(const Entry &entry);
    // The item's entry, made with its look of now when it has none.
    Entry *entry_for(QGraphicsItem *item);
    // Gives the item the look its entry calls for: the flash while it lasts, else its own; the
    // effect is left to a running pulse.
    void show_look(Entry &entry);
    void forget_pulse(Entry &entry);
    void flash_ended(const QGraphicsItem *key);
    void pulse_ended(const QGraphicsItem *key, const QGraphicsColorizeEffect *effect);
    void pulse_lost(const QGraphicsItem *key, const QGraphicsColorizeEffect *effect);
    // Gives the item its own look back (when it still lives) and forgets it.
    void end(const QGraphicsItem *key);
    // An effect of ours left an item of the scene: its index is to be built anew.
    void effect_left(QGraphicsScene *scene);
    void refile_now(const QList<QPointer<QGraphicsScene>> &scenes);

    std::map<const QGraphicsItem *, Entry> entries_;
    // Scenes whose index is to be built anew, and whether that is on its way.
    QList<QPointer<QGraphicsScene>> refile_due_;
    bool refile_queued_ = false;
    double time_scale_ = 1.0;
};

// The process-wide manager, made (without parent) on the first call.
ItemHighlightManager &get_highlight_manager();
