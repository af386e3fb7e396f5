#pragma once

#include "editor/property_panel.h"

#include <QWidget>

class QLabel;
class QSlider;

// The properties page of one selected group: a slider that scales it. The slider rests at 100
// per cent; each release scales by the value reached and puts it back, so each scale is
// relative to the group's current size.
class MultiSelectPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    static constexpr int REST_VALUE = 100;

    explicit MultiSelectPanel(QWidget *parent = nullptr);

    bool offers(Operation operation) const override;
    // The number of objects selected; the slider goes back to rest. Emits nothing.
    void update_display_count(int count) override;
    void focus_first_field() override;

    QLabel *title_label = nullptr;
    QSlider *scale_slider = nullptr;

signals:
    void scale_changed(double factor);

public slots:
    void on_slider_released();
};
