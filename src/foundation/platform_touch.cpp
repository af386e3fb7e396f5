#include "foundation/platform_touch.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <QSettings>
#include <windows.h>
#endif

namespace platform_touch {

namespace {

std::optional<StandIn> &stand_in()
{
    static std::optional<StandIn> answers;
    return answers;
}

StandIn *active_stand_in()
{
    std::optional<StandIn> &answers = stand_in();
    if (!answers)
        return nullptr;
    // Counted here, so a query must call this function exactly once to keep the number true.
    ++answers->queries;
    return &*answers;
}

} // namespace

#ifdef Q_OS_WIN
// These checks stop the build if our record or numbers drift from the Windows headers; the cast in
// set_gesture_config() relies on the equal layout.
static_assert(sizeof(GESTURECONFIG) == sizeof(::GESTURECONFIG));
static_assert(METRIC_TABLET_PC == SM_TABLETPC && METRIC_DIGITIZER == SM_DIGITIZER);
static_assert(GESTURE_ZOOM == GID_ZOOM && GESTURE_PAN == GID_PAN && GESTURE_ROTATE == GID_ROTATE
    && GESTURE_TWO_FINGER_TAP == GID_TWOFINGERTAP && GESTURE_PRESS_AND_TAP == GID_PRESSANDTAP);
#endif

StandIn *set_stand_in(std::optional<StandIn> answers)
{
    stand_in() = std::move(answers);
    return stand_in() ? &*stand_in() : nullptr;
}

bool is_windows()
{
    if (const StandIn *answers = active_stand_in())
        return answers->is_windows;
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

int get_system_metrics(int index)
{
    if (const StandIn *answers = active_stand_in()) {
        if (index == METRIC_DIGITIZER)
            return answers->digitizer;
        if (index == METRIC_TABLET_PC)
            return answers->tablet_pc;
        return 0;
    }
#ifdef Q_OS_WIN
    return GetSystemMetrics(index);
#else
    Q_UNUSED(index);
    return 0;
#endif
}

std::optional<quint32> read_tablet_mode()
{
    if (const StandIn *answers = active_stand_in())
        return answers->tablet_mode;
#ifdef Q_OS_WIN
    const QSettings key(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell"),
        QSettings::NativeFormat);
    const QVariant value = key.value(QStringLiteral("TabletMode"));
    bool ok = false;
    const quint32 number = value.toUInt(&ok);
    // A missing or non-numeric value gives none, which callers can tell apart from a stored 0.
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number;
#else
    return std::nullopt;
#endif
}

bool set_gesture_config(quintptr window, const GESTURECONFIG *gestures, int count, quint32 entry_size, quint32 &error)
{
    if (StandIn *answers = active_stand_in()) {
        answers->last_window = window;
        answers->last_gesture_count = count;
        answers->last_entry_size = entry_size;
        // The record holds five entries, so the copy is clamped: a count of 7 copies 5 and a
        // negative one copies none, while last_gesture_count keeps the number as given. Entries
        // beyond the copy keep what an earlier call left.
        std::copy_n(gestures, std::clamp(count, 0, 5), answers->last_gestures);
        error = answers->gesture_config_succeeds ? 0 : answers->gesture_config_error;
        return answers->is_windows && answers->gesture_config_succeeds;
    }
#ifdef Q_OS_WIN
    // Our record has the system's layout (checked above), so the array is handed on as it is.
    if (SetGestureConfig(reinterpret_cast<HWND>(window), 0, UINT(count),
            reinterpret_cast<PGESTURECONFIG>(const_cast<GESTURECONFIG *>(gestures)), UINT(entry_size))) {
        error = 0;
        return true;
    }
    error = quint32(GetLastError());
    return false;
#else
    Q_UNUSED(window);
    Q_UNUSED(gestures);
    Q_UNUSED(count);
    Q_UNUSED(entry_size);
    // No system call was made, so there is no error code: the result is false with error 0.
    error = 0;
    return false;
#endif
}

} // namespace platform_touch
