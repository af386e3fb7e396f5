#pragma once

#include <QPoint>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;

// The splash's thin progress bar: a dark track and a blue fill with a glow that runs along it.
class PremiumProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal glow_offset READ glow_offset WRITE set_glow_offset)

public:
    explicit PremiumProgressBar(QWidget *parent = nullptr);

    qreal glow_offset() const { return _glow_offset; }
    void set_glow_offset(qreal offset);
    // Clamped to 0 .. maximum.
    void setValue(int value);
    // At least 1.
    void setMaximum(int maximum);
    int value() const { return _value; }
    int maximum() const { return _max_value; }

    QPropertyAnimation *glow_animation() const { return _glow_anim; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _setup_animations();

    int _value = 0;
    int _max_value = 100;
    qreal _glow_offset = 0.0;
    QPropertyAnimation *_glow_anim = nullptr;
};

// The splash's content area: a vertical gradient whose middle stop follows the splash's
// background animation.
class AnimatedBackgroundWidget : public QWidget
{
    Q_OBJECT

public:
    AnimatedBackgroundWidget(QWidget *parent, std::function<qreal()> offset_source);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<qreal()> _offset_source;
};

// The frameless start-up window: name, logo (or initials), version, the current step and its
// progress. It can be dragged, minimised, maximised and closed like a window of its own.
class AnimatedSplash : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal bg_animation_offset READ bg_animation_offset WRITE set_bg_animation_offset)

public:
    static constexpr int WIDTH = 450;
    static constexpr int HEIGHT = 580;
    static constexpr int LOGO_MAX_SIZE = 260;
    static constexpr int INITIALS_SIZE = 220;
    static constexpr int BACKGROUND_ANIMATION_DELAY_MS = 100;
    static constexpr int FADE_DURATION_MS = 300;

    // An empty path, or one that does not load, leaves the initials.
    explicit AnimatedSplash(const QString &logo_path = QString());

    qreal bg_animation_offset() const { return _bg_animation_offset; }
    void set_bg_animation_offset(qreal offset);

    // Clamps the value to 0 .. 100 and shows it; a non-empty message replaces the step text.
    void set_progress(int value, const QString &message = QString());
    // Called once while the splash is shown: the message, then the background animation
    // starts after BACKGROUND_ANIMATION_DELAY_MS.
    void show_with_fade(const QString &message);
    void update_message(const QString &message, std::optional<int> progress = std::nullopt);
    // The logo scaled to fit LOGO_MAX_SIZE, replacing the initials; false for a null image.
    bool set_logo(const QPixmap &pixmap);
    // Fades out after the delay (at once for 0), then hides, closes and deletes itself.
    void fade_and_close(int delay_ms = 0);
    // Hides and closes at once, without a fade; used when the start-up fails.
    void force_close();

    int progress_value() const { return _progress_value; }
    QLabel *message_label() const { return _message_label; }
    QLabel *progress_label() const { return _progress_label; }
    QLabel *logo_label() const { return _logo_label; }
    QLabel *version_label() const { return _version_label; }
    PremiumProgressBar *progress_bar() const { return _progress_bar; }
    QPushButton *min_button() const { return _min_btn; }
    QPushButton *max_button() const { return _max_btn; }
    QPushButton *close_button() const { return _close_btn; }
    QPropertyAnimation *background_animation() const { return _bg_anim; }
    QPropertyAnimation *current_animation() const { return _current_anim; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QFrame *_create_title_bar();
    void _toggle_maximize();
    void _setup_premium_animations();
    void _center_on_screen();
    void _fade_out();
    void _start_animation(qreal start, qreal end, int duration_ms, std::function<void()> on_end);
    void _start_background_animation();
    void _stop_looping_animations();

    QPointer<QPropertyAnimation> _current_anim;
    QPoint _drag_position;
    int _progress_value = 0;
    qreal _bg_animation_offset = 0.0;

    QFrame *_title_bar = nullptr;
    QPushButton *_min_btn = nullptr;
    QPushButton *_max_btn = nullptr;
    QPushButton *_close_btn = nullptr;
    AnimatedBackgroundWidget *_content_widget = nullptr;
    QLabel *_title_label = nullptr;
    QLabel *_logo_label = nullptr;
    QLabel *_version_label = nullptr;
    QLabel *_message_label = nullptr;
    PremiumProgressBar *_progress_bar = nullptr;
    QLabel *_progress_label = nullptr;
    QPropertyAnimation *_bg_anim = nullptr;
};
