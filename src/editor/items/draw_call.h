#pragma once

class QPainter;

// A borrowed drawing routine (a lambda of the caller's, alive for the call): what the item
// paint helpers take instead of std::function, which would be built anew for every item at
// every frame.
class DrawCall
{
public:
    template <class Draw>
    DrawCall(const Draw &draw)
        : routine_(&draw)
        , call_([](const void *routine, QPainter *painter) { (*static_cast<const Draw *>(routine))(painter); })
    { }

    void operator()(QPainter *painter) const { call_(routine_, painter); }

private:
    const void *routine_;
    void (*call_)(const void *, QPainter *);
};
