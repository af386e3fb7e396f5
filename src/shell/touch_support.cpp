/*
 * Answers whether the machine has a touch screen or is in tablet mode, and switches the
 * process-wide touch mode on. Both detections read Windows system metrics and keep their answer in
 * a static optional that later calls return; an exception is logged, gives false and leaves the
 * answer open for the next call. enable_touch_mode does not consult the detection, and once the
 * mode is on mark_touch_device_detected changes nothing.
 */
#include "shell/touch_support.h"

#include "foundation/logger.h"
#include "foundation/platform_touch.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <exception>

namespace pt = platform_touch;

bool TouchSupport::_digitizer_reports_touch()
{
    const int digitizer = pt::get_system_metrics(pt::METRIC_DIGITIZER);
    // The metric is a set of bits; the integrated or the external one is enough.
    return (digitizer & (pt::DIGITIZER_INTEGRATED_TOUCH | pt::DIGITIZER_EXTERNAL_TOUCH)) != 0;
}

bool TouchSupport::is_touch_device()
{
    if (_is_touch_device)
        return *_is_touch_device;
    try {
        // The cast also turns away a plain QCoreApplication, which has no screens to ask about.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
            return false;
        if (pt::is_windows() && _digitizer_reports_touch()) {
            logger().info(QStringLiteral("Écran tactile détecté via GetSystemMetrics dans is_touch_device()"));
            _is_touch_device = true;
            return true;
        }
        _is_touch_device = false;
        return false;
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Erreur lors de la détection tactile : %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool TouchSupport::is_tablet_mode()
{
    if (_is_tablet_mode)
        return *_is_tablet_mode;
    try {
        if (!pt::is_windows()) {
            _is_tablet_mode = false;
            return false;
        }
        // Read first but used last: it decides only when neither the setting nor a touch digitizer
        // has said yes.
        const bool tablet_pc = pt::get_system_metrics(pt::METRIC_TABLET_PC) != 0;
        if (pt::read_tablet_mode() == 1u) {
            logger().info(QStringLiteral("Mode tablette Windows détecté via le registre"));
            _is_tablet_mode = true;
            return true;
        }
        if (_digitizer_reports_touch()) {
            logger().info(QStringLiteral("Écran tactile détecté via GetSystemMetrics"));
            _is_tablet_mode = true;
            return true;
        }
        _is_tablet_mode = tablet_pc;
        return tablet_pc;
    } catch (const std::exception &e) {
        logger().warning(
            QStringLiteral("Erreur lors de la détection du mode tablette : %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool TouchSupport::enable_touch_mode(QApplication *app)
{
    if (_touch_mode_enabled)
        return true;
    try {
        Q_UNUSED(app);
        if (pt::is_windows())
            _disable_windows_gestures();
        QCoreApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents, false);
        _touch_mode_enabled = true;
        logger().info(QStringLiteral("Mode tactile activé"));
        return true;
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Impossible d'activer le mode tactile : %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void TouchSupport::_disable_windows_gestures()
{
    // The block itself is applied per native window; here it is only made ready.
    logger().debug(QStringLiteral("Blocage des gestes Windows préparé"));
}

bool TouchSupport::disable_windows_gestures_for_window(quintptr hwnd)
{
    if (!pt::is_windows())
        return false;
    // As in the Win32 structure, an entry holds the gesture, the flags to turn on and the flags to
    // block: 0, 1 turns nothing on and blocks the gesture's first flag.
    const pt::GESTURECONFIG gestures[] = {
        { pt::GESTURE_PAN, 0, 1 },
        { pt::GESTURE_ZOOM, 0, 1 },
        { pt::GESTURE_ROTATE, 0, 1 },
        { pt::GESTURE_TWO_FINGER_TAP, 0, 1 },
        { pt::GESTURE_PRESS_AND_TAP, 0, 1 },
    };
    quint32 error = 0;
    // The count 5 must follow the array when a gesture is added or removed; the size tells Windows
    // which structure layout it is given.
    if (pt::set_gesture_config(hwnd, gestures, 5, quint32(sizeof(pt::GESTURECONFIG)), error)) {
        logger().info(QStringLiteral("Gestes Windows désactivés pour la fenêtre %1").arg(hwnd));
        return true;
    }
    logger().warning(QStringLiteral("Impossible de désactiver les gestes Windows : erreur %1").arg(error));
    return false;
}

void TouchSupport::mark_touch_device_detected()
{
    if (_touch_mode_enabled)
        return;
    // Overrides a false that is_touch_device may already have cached. The cached answer of
    // is_tablet_mode stays as it is.
    _is_touch_device = true;
    logger().info(QStringLiteral("Appareil tactile détecté dynamiquement"));
}

void TouchSupport::_forget_detection()
{
    _is_touch_device.reset();
    _is_tablet_mode.reset();
}
