#pragma once

#include <QtGlobal>

#include <optional>

class QApplication;

// The process-wide touch mode and the detection of touch screens and Windows tablet mode.
// Nothing in the application switches the mode on: the mouse-and-keyboard interface is the
// one in use, and the detection is only asked once the mode is wanted. Interface thread only.
class TouchSupport
{
public:
    TouchSupport() = delete;

    // Whether the system reports an integrated or external touch screen; cached once answered.
    // False, and not cached, before the application or its primary screen exists.
    static bool is_touch_device();
    // Windows tablet mode (the "TabletMode" setting), or a touch screen, or else whether the
    // machine is a tablet PC; false on other systems. Cached once answered.
    static bool is_tablet_mode();
    // Switches the touch mode on for the rest of the process: no touch events synthesised from
    // unhandled mouse events. Prepares, without applying, the block of the system gestures.
    static bool enable_touch_mode(QApplication *app);
    // Blocks the system's pan, zoom, rotate, two-finger tap and press-and-tap gestures on one
    // native window. False off Windows or when the system refuses. Nothing calls it yet.
    static bool disable_windows_gestures_for_window(quintptr hwnd);
    // A touch event seen at run time proves a touch screen (while the mode is off).
    static void mark_touch_device_detected();
    static bool is_touch_mode_enabled() { return _touch_mode_enabled; }

    // Forgets the cached detection answers (not the mode), so a test can ask again.
    static void _forget_detection();

private:
    static void _disable_windows_gestures();
    static bool _digitizer_reports_touch();

    static inline std::optional<bool> _is_touch_device;
    static inline std::optional<bool> _is_tablet_mode;
    static inline bool _touch_mode_enabled = false;
};
