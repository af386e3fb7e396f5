#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// Postpones an expensive operation until its requests stop coming: a request under a key
// replaces the one waiting under that key and restarts the wait, so a burst runs the
// operation once, after the last request. One per process, reached through get_instance.
// Interface thread only.
class DebounceManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_DELAY_MS = 300;

    // The process-wide debouncer, made on the first call (a child of the application object
    // when there is one).
    static DebounceManager &get_instance();

    explicit DebounceManager(QObject *parent = nullptr);
    ~DebounceManager() override;

    // Runs the callback once after delay_ms (negative delays count as 0), dropping what was
    // pending under the key. A failing callback is logged and swallowed. The key is free again
    // before its callback runs, so the callback may schedule the same key anew.
    void debounce(const QString &key, std::function<void()> callback, int delay_ms = DEFAULT_DELAY_MS);
    // Drops what is pending under the key, if anything.
    void cancel(const QString &key);
    // Drops everything pending.
    void clear();
    // Drops everything and releases every timer; called when the main window closes. Later
    // requests are served as usual.
    void cleanup();

    bool is_pending(const QString &key) const { return callbacks_.contains(key); }
    int pending_count() const { return int(callbacks_.size()); }

private:
    void run(const QString &key, QTimer *timer);
    // Stops the timer and deletes it once control is back in the event loop, never from
    // within its own expiry.
    static void release_timer(QTimer *timer);

    QHash<QString, std::function<void()>> callbacks_;
    // A key has a timer exactly when it has a pending callback; the timers are our children.
    QHash<QString, QTimer *> timers_;
};
