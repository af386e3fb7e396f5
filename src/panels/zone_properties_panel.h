#pragma once

#include "annotator/property_panel.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class OpacitySliderGate;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The properties page of one zone (name, fill colour, contour opacity, whether its dashed
// contour and its name are drawn, deletion), and with nothing selected under the zone tool, of
// the values a new zone gets, with the name, contour and delete controls disabled.
class ZonePropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    explicit ZonePropertiesPanel(QWidget *parent = nullptr);
    ~ZonePropertiesPanel() override;

    bool offers(Operation operation) const override;
    // A ZoneModel; other kinds are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // The values of a new zone; emits nothing.
    void update_display_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;
    void set_compact_mode(bool compact) override;

    QString current_color() const { return current_color_; }
    bool contour_shown() const { return show_contour_; }

    QLineEdit *name_edit = nullptr;
    QPushButton *color_button = nullptr;
    QSlider *opacity_slider = nullptr;
    QLabel *opacity_value_label = nullptr;
    QPushButton *contour_toggle_button = nullptr;
    QCheckBox *showname_check = nullptr;
    QPushButton *delete_button = nullptr;

signals:
    void property_value_changed(const QString &key, const QVariant &value);
    void property_changed();
    void delete_requested();

public slots:
    void choose_color();
    void toggle_contour();

private:
    void _build();
    void _connect_fields();
    void _emit_change(const QString &key, const QVariant &value);
    void _show(const QString &name, const QString &color, bool show_name, bool show_contour, int opacity);
    void _show_contour_text();

    QString current_color_ = QStringLiteral("#4a90e2");
    bool show_contour_ = true;
    // The name last shown or sent, and whether Enter finished the edit.
    QString name_shown_;
    bool name_return_ = false;
    bool compact_ = false;
    OpacitySliderGate *opacity_gate_ = nullptr;
};
