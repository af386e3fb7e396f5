#pragma once

#include <QObject>

#include <functional>

class QLabel;
class QSlider;

// An opacity slider of a panel: its label follows every value, while the edit is announced
// once per gesture. A drag is announced at its release (when the value moved); clicks on the
// groove, keys and the wheel are announced at once. A value shown with the slider's signals
// blocked announces nothing; show_value then writes its label.
class OpacitySliderGate : public QObject
{
    Q_OBJECT

public:
    OpacitySliderGate(QSlider *slider, QLabel *value_label, std::function<void(int)> announce);

    // Writes the value's percentage into the label.
    void show_value(int value);

private:
    QSlider *slider_;
    QLabel *value_label_;
    std::function<void(int)> announce_;
    int pressed_value_ = 0;
};
