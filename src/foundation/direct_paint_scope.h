#pragma once

class QPaintDevice;

// A device that items paint on directly while the scope is open: the picture of an export,
// drawn once at a scale the canvas never shows. Items keep none of the pictures they keep for
// the canvas (which would only crowd out the canvas's own) and show no selection. Scopes nest;
// interface thread only.
class DirectPaintScope
{
public:
    explicit DirectPaintScope(const QPaintDevice *device)
        : device_(device)
        , outer_(open_)
    {
        open_ = this;
    }
    ~DirectPaintScope() { open_ = outer_; }
    DirectPaintScope(const DirectPaintScope &) = delete;
    DirectPaintScope &operator=(const DirectPaintScope &) = delete;

    // Whether an open scope names this device.
    static bool covers(const QPaintDevice *device)
    {
        for (const DirectPaintScope *scope = open_; scope; scope = scope->outer_) {
            if (device && scope->device_ == device)
                return true;
        }
        return false;
    }

private:
    static inline const DirectPaintScope *open_ = nullptr;
    const QPaintDevice *device_;
    const DirectPaintScope *outer_;
};
