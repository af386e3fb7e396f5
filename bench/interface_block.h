#pragma once

// How long the interface thread goes without running its events while a flow runs: a timer of
// 1 ms beats on that thread, and the longest gap between two beats is the longest stretch the
// window could not answer (the flows run the event loop themselves while their threads work).

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

// A frame of a 60 Hz display: what the window may take to answer before the user sees it stall.
inline constexpr double FRAME_60HZ_MS = 1000.0 / 60.0;

// The longest time, in ms, the interface thread did not answer while `work` ran.
inline double longest_block_ms(const std::function<void()> &work)
{
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double longest = 0;
    const auto beat_now = [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, beat_now);
    beat.start(1);
    last = Clock::now();
    work();
    beat_now();
    return longest;
}
