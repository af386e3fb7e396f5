#pragma once

#include "editor/property_panel.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class OpacitySliderGate;
class QLabel;
class QPushButton;
class QSlider;

// The base of the pages of the marks that fill an area of the photo (highlights and zones):
// their colour button and its dialog, their opacity slider with its value, and the report of an
// edit. Each page lays these out its own way and adds its own fields.
class FilledAreaPropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    QString current_color() const { return current_color_; }

    QPushButton *color_button = nullptr;
    QSlider *opacity_slider = nullptr;
    QLabel *opacity_value_label = nullptr;

signals:
    void property_value_changed(const QString &key, const QVariant &value);
    void property_changed();

public slots:
    // Asks for another colour; a choice is shown and reported as `color_hex`.
    void choose_color();

protected:
    struct Look
    {
        // The record field the opacity slider edits.
        const char *opacity_field;
        QString color_dialog_title;
        // The colour button's text, and its text in a narrow dock.
        QString color_text;
        QString compact_color_text;
    };

    FilledAreaPropertiesPanel(Look look, QString initial_color, QWidget *parent);

    // The colour button, made with its text and its tooltip (also its description).
    QPushButton *make_color_button(QWidget *parent, const QString &tooltip, const QString &accessible);
    // The 0..255 slider and its percentage label, named and described alike on every page.
    void make_opacity_slider(
        QWidget *parent, const QString &tooltip, const QString &accessible, const QString &value_accessible);
    // Connects the colour button and the slider to the reports; called once the page is built.
    void connect_look();

    // Shows the colour and the opacity, reporting nothing.
    void show_look(const QString &color, int opacity);
    // Reports an edit of the page (nothing while the page shows values it does not report).
    void report_change(const QString &key, const QVariant &value);
    // Called before an edit is reported: a page that remembers its choices (the next mark's
    // style) takes them here. Must not report anything itself.
    virtual void note_choice(const QString &key, const QVariant &value);
    // Gives the colour button its compact or full text; false when the mode did not change.
    bool set_compact_look(bool compact);

private:
    Look look_;
    QString current_color_;
    OpacitySliderGate *opacity_gate_ = nullptr;
    bool compact_ = false;
};
