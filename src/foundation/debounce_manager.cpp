#include "foundation/debounce_manager.h"

#include "foundation/logger.h"
#include "foundation/stale_object_error.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

namespace {

// C++ keeps no stack of a caught exception: its type and text are the trace we have.
QString exception_trace(const std::exception &e)
{
    int status = 0;
    const char *mangled = typeid(e).name();
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    const QString type = QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
    return QStringLiteral("%1: %2").arg(type, QString::fromUtf8(e.what()));
}

} // namespace

DebounceManager &DebounceManager::get_instance()
{
    // Parented to the application so its timers die while the event loop's dispatcher still
    // exists; the guard makes a new one should the application itself be made again.
    static QPointer<DebounceManager> instance;
    if (!instance)
        instance = new DebounceManager(QCoreApplication::instance());
    return *instance;
}

DebounceManager::DebounceManager(QObject *parent)
    : QObject(parent)
{ }

DebounceManager::~DebounceManager() = default;

void DebounceManager::debounce(const QString &key, std::function<void()> callback, int delay_ms)
{
    if (QTimer *previous = timers_.take(key))
        release_timer(previous);
    callbacks_.insert(key, std::move(callback));

    const int delay = std::max(0, delay_ms);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, key, timer] { run(key, timer); });
    timers_.insert(key, timer);
    timer->start(delay);
    logger().debug(QStringLiteral("Debounce '%1' programmé pour %2ms").arg(key).arg(delay));
}

void DebounceManager::run(const QString &key, QTimer *timer)
{
    // A replaced timer is stopped at once, but never trust a late expiry to be the current one.
    if (timers_.value(key) != timer)
        return;
    // The key is freed before the callback runs, so a callback that schedules it again keeps
    // its new request.
    timers_.remove(key);
    release_timer(timer);
    std::function<void()> callback = callbacks_.take(key);
    if (!callback)
        return;

    try {
        callback();
        logger().debug(QStringLiteral("Debounce '%1' exécuté").arg(key));
    } catch (const StaleObjectError &) {
        logger().debug(QStringLiteral("Widget détruit pour debounce '%1', callback ignoré").arg(key));
    } catch (const std::exception &e) {
        logger().error(
            QStringLiteral("Erreur lors de l'exécution du debounce '%1': %2").arg(key, QString::fromUtf8(e.what())),
            exception_trace(e));
    } catch (...) {
        logger().error(QStringLiteral("Erreur lors de l'exécution du debounce '%1': erreur inconnue").arg(key));
    }
}

void DebounceManager::cancel(const QString &key)
{
    if (QTimer *timer = timers_.take(key))
        release_timer(timer);
    callbacks_.remove(key);
    logger().debug(QStringLiteral("Debounce '%1' annulé").arg(key));
}

void DebounceManager::clear()
{
    const QStringList keys = timers_.keys();
    for (const QString &key : keys)
        cancel(key);
    logger().debug(QStringLiteral("Tous les debounces annulés"));
}

void DebounceManager::cleanup()
{
    clear();
    for (QTimer *timer : std::as_const(timers_))
        release_timer(timer);
    timers_.clear();
    callbacks_.clear();
    logger().debug(QStringLiteral("DebounceManager nettoyé"));
}

void DebounceManager::release_timer(QTimer *timer)
{
    timer->stop();
    timer->disconnect();
    timer->deleteLater();
}

#include "moc_debounce_manager.cpp"
