#pragma once

// For panel tests without the whole main window: a window as the panels see it, and the
// fields a panel announced.

#include "panels/panel_window_access.h"

#include <QKeyEvent>
#include <QList>
#include <QSignalSpy>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

// A main window as the panels see it: its canvas really takes the focus.
class CanvasWindow : public QWidget, public PanelWindowAccess
{
public:
    CanvasWindow()
    {
        auto *layout = new QVBoxLayout(this);
        canvas = new QWidget(this);
        canvas->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(canvas);
    }
    QWidget *panel_window_widget() override { return this; }
    int shown_tab_index() const override { return 1; }
    bool plan_has_selection() const override { return false; }
    void plan_handle_key_press(QKeyEvent *) override { }
    void annotation_delete_selected_items() override { }
    void focus_annotation_canvas() override
    {
        ++canvas_focus;
        canvas->setFocus(Qt::OtherFocusReason);
    }

    QWidget *canvas = nullptr;
    int canvas_focus = 0;
};

// The field names of a spy on property_value_changed, in order.
inline QStringList keys_of(const QSignalSpy &spy)
{
    QStringList keys;
    for (const QList<QVariant> &args : spy)
        keys << args.at(0).toString();
    return keys;
}
