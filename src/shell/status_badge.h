#pragma once

#include <QLabel>
#include <QString>

class QPropertyAnimation;

// A status-bar label that can pulse: its text fades from full to half opacity and jumps back,
// over and over, to draw the eye to a state that wants attention (unsaved work).
class StatusBadge : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(double pulse_opacity READ pulse_opacity WRITE set_pulse_opacity)

public:
    static constexpr int PULSE_DURATION_MS = 1500;
    static constexpr double PULSE_LOW_OPACITY = 0.5;

    explicit StatusBadge(const QString &text = QString(), QWidget *parent = nullptr);
    ~StatusBadge() override;

    // Starts the endless pulse; a running pulse is left as it is.
    void start_pulse();
    // Stops the pulse and paints the text fully opaque again.
    void stop_pulse();
    bool is_pulsing() const;

    double pulse_opacity() const { return _pulse_opacity; }
    // Kept within 0 ... 1; repaints.
    void set_pulse_opacity(double opacity);

protected:
    // Below full opacity the text is drawn here, centred, in the label's text colour with the
    // pulse's alpha; at full opacity the label paints itself.
    void paintEvent(QPaintEvent *event) override;

private:
    void _setup_animation();

    double _pulse_opacity = 1.0;
    QPropertyAnimation *_animation = nullptr;
};
