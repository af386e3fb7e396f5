#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "foundation/window_input_gate.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPropertyAnimation;

// The turning arc shown while an operation runs.
class LoadingSpinner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal rotation READ rotation WRITE set_rotation)

public:
    static constexpr int SIZE = 48;
    static constexpr int TURN_MS = 1000;

    explicit LoadingSpinner(QWidget *parent = nullptr);

    qreal rotation() const { return rotation_; }
    // Stored within 0 <= rotation < 360; repaints.
    void set_rotation(qreal degrees);
    bool is_turning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The animation runs only while the spinner is on screen.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal rotation_ = 0.0;
    QPropertyAnimation *animation_ = nullptr;
};

// Darkens its whole parent window during a long operation: spinner, message and, when the
// operation counts its progress, a thin bar with an estimate of the time left. While it shows,
// the window takes no input (WindowInputGate): the operation reads what the window shows.
class LoadingOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ESTIMATE_INTERVAL_MS = 1000;
    // No estimate before the display has run this long: early rates mislead.
    static constexpr int ESTIMATE_WARMUP_MS = 1000;

    using Clock = std::function<qint64()>;

    explicit LoadingOverlay(QWidget *parent);

    // Covers the parent as it is now, shows the message and, with show_progress and a
    // positive max_value, the bar from 0 and the estimate clock.
    void show_overlay(
        const QString &message = QStringLiteral("Chargement..."), bool show_progress = false, int max_value = 0);
    // A non-empty message replaces the shown one; the value reaches the bar while it shows.
    void set_progress(int value, const QString &message = {});
    void hide_overlay();

    // Recomputes the time-left text from the clock and the progress; keeps the former text
    // when there is nothing sound to say.
    void update_time_estimate();

    // Test hook: milliseconds of a monotonic clock (an empty function restores the real one).
    void set_clock(Clock clock);

    QString message() const;
    int progress_value() const { return progress_value_; }
    int progress_max() const { return progress_max_; }
    QString time_text() const;
    bool is_progress_shown() const;
    bool is_time_shown() const;
    LoadingSpinner *spinner() const { return spinner_; }

    // "Environ n seconde(s)" below a minute, "Environ m minute(s)" from a minute on; empty
    // when nothing is left.
    static QString remaining_text(double remaining_seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 now_ms() const;

    int progress_value_ = 0;
    int progress_max_ = 0;
    std::optional<qint64> started_ms_;
    QTimer estimate_timer_;
    Clock clock_;
    LoadingSpinner *spinner_ = nullptr;
    QLabel *message_label_ = nullptr;
    QProgressBar *progress_bar_ = nullptr;
    QLabel *time_label_ = nullptr;
    std::unique_ptr<WindowInputGate> input_gate_;
};

// The one loading overlay of the process, reached through get_instance. It holds at most
// one overlay, on the window last shown on, and never touches one whose window is gone.
class LoadingOverlayManager
{
public:
    static LoadingOverlayManager &get_instance();

    LoadingOverlayManager(const LoadingOverlayManager &) = delete;
    LoadingOverlayManager &operator=(const LoadingOverlayManager &) = delete;

    // Without a parent, logs a warning and shows nothing. An overlay on another window is
    // hidden and left to that window; this parent gets its own.
    void show(QWidget *parent, const QString &message = QStringLiteral("Chargement..."), bool show_progress = false,
        int max_value = 0);
    void set_progress(int value, const QString &message = {});
    void hide();

    // The current overlay, or null (none made yet, or its window destroyed).
    LoadingOverlay *overlay() const { return overlay_; }

private:
    LoadingOverlayManager() = default;

    QPointer<LoadingOverlay> overlay_;
};
