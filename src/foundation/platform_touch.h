#pragma once

#include <QtGlobal>

#include <optional>

// What the touch detection and the gesture block ask of the system. Windows answers through
// GetSystemMetrics, the per-user "TabletMode" registry value and SetGestureConfig; elsewhere a
// stand-in answers "not Windows, no touch", unless a test installs answers of its own.
namespace platform_touch {

// GetSystemMetrics indices (SM_TABLETPC, SM_DIGITIZER) and the digitizer's touch bits
// (NID_INTEGRATED_TOUCH, NID_EXTERNAL_TOUCH), as the Windows API numbers them.
inline constexpr int METRIC_TABLET_PC = 86;
inline constexpr int METRIC_DIGITIZER = 94;
inline constexpr int DIGITIZER_INTEGRATED_TOUCH = 0x01;
inline constexpr int DIGITIZER_EXTERNAL_TOUCH = 0x02;

// Gesture ids of SetGestureConfig (GID_ZOOM ... GID_PRESSANDTAP), as the Windows API numbers them.
inline constexpr quint32 GESTURE_ZOOM = 3;
inline constexpr quint32 GESTURE_PAN = 4;
inline constexpr quint32 GESTURE_ROTATE = 5;
inline constexpr quint32 GESTURE_TWO_FINGER_TAP = 6;
inline constexpr quint32 GESTURE_PRESS_AND_TAP = 7;

// One entry of SetGestureConfig, laid out as the Windows record.
struct GESTURECONFIG
{
    quint32 dwID;
    quint32 dwWant;
    quint32 dwBlock;
};

// Answers a test gives in place of the system's. `queries` counts every question asked.
struct StandIn
{
    bool is_windows = false;
    int digitizer = 0;
    int tablet_pc = 0;
    // The registry value; none when the key or the value is missing.
    std::optional<quint32> tablet_mode;
    bool gesture_config_succeeds = true;
    quint32 gesture_config_error = 0;
    int queries = 0;
    // What the last SetGestureConfig was given.
    quintptr last_window = 0;
    int last_gesture_count = 0;
    GESTURECONFIG last_gestures[5] {};
    quint32 last_entry_size = 0;
};

// Installs answers (none puts the system back); the returned stand-in is the live one, so a
// test reads its counters there. Interface thread only.
StandIn *set_stand_in(std::optional<StandIn> answers);

bool is_windows();
// GetSystemMetrics(index); 0 when the system has no such metric.
int get_system_metrics(int index);
// The DWORD "TabletMode" under HKCU\Software\Microsoft\Windows\CurrentVersion\ImmersiveShell.
std::optional<quint32> read_tablet_mode();
// SetGestureConfig(window, 0, count, gestures, entry_size); on failure false with the system's
// last-error code in `error`. Always false off Windows.
bool set_gesture_config(quintptr window, const GESTURECONFIG *gestures, int count, quint32 entry_size, quint32 &error);

} // namespace platform_touch
