#pragma once

#include <QtGlobal>

#include <functional>

class QPaintDevice;
class QPainter;

// Where the layers painted for a direct-paint device go when other threads lay them onto it:
// the items' drawings and shadows on an export's picture, drawn by the interface thread into
// pictures of their own, made ready (a shadow blurred) by workers in any order, and laid onto
// the device in the order they came.
class LayerSink
{
public:
    // Lays a ready layer: called with a painter open on the device (no clip, opacity 1,
    // SourceOver, no transform), after every layer taken before it.
    using LayCall = std::function<void(QPainter &)>;
    // Makes a layer ready, on any worker and in any order, and gives what lays it.
    using Prepare = std::function<LayCall()>;

    virtual ~LayerSink() = default;
    // Takes a layer. `prepare` must hold copies of what it draws, never an item; `bytes` is what
    // it holds, which bounds the backlog.
    virtual void defer(Prepare prepare, qsizetype bytes) = 0;
    // Returns once every layer taken so far is laid: called before anything paints on the
    // device directly, so that it lands over what lies below it.
    virtual void wait_until_laid() = 0;
};

// A device that items paint on directly while the scope is open: the picture of an export,
// drawn once at a scale the canvas never shows. Items keep none of the pictures they keep for
// the canvas (which would only crowd out the canvas's own) and show no selection; with a sink,
// what can be laid as one picture goes through it. Scopes nest; interface thread only.
class DirectPaintScope
{
public:
    explicit DirectPaintScope(const QPaintDevice *device, LayerSink *sink = nullptr)
        : device_(device)
        , sink_(sink)
        , outer_(open_)
    {
        open_ = this;
    }
    ~DirectPaintScope() { open_ = outer_; }
    DirectPaintScope(const DirectPaintScope &) = delete;
    DirectPaintScope &operator=(const DirectPaintScope &) = delete;

    // Whether an open scope names this device.
    static bool covers(const QPaintDevice *device) { return scope_of(device) != nullptr; }
    // The sink of the innermost open scope naming this device; null without one.
    static LayerSink *sink_of(const QPaintDevice *device)
    {
        const DirectPaintScope *scope = scope_of(device);
        return scope ? scope->sink_ : nullptr;
    }

private:
    static const DirectPaintScope *scope_of(const QPaintDevice *device)
    {
        for (const DirectPaintScope *scope = open_; scope; scope = scope->outer_) {
            if (device && scope->device_ == device)
                return scope;
        }
        return nullptr;
    }

    static inline const DirectPaintScope *open_ = nullptr;
    const QPaintDevice *device_;
    LayerSink *sink_;
    const DirectPaintScope *outer_;
};
