#pragma once

#include "panels/filled_area_properties_panel.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The properties page of one zone (name, fill colour, contour opacity, whether its dashed
// contour and its name are drawn, deletion), and with nothing selected under the zone tool, of
// the values a new zone gets, with the name, contour and delete controls disabled.
class ZonePropertiesPanel : public FilledAreaPropertiesPanel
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

    bool contour_shown() const { return show_contour_; }

    QLineEdit *name_edit = nullptr;
    QPushButton *contour_toggle_button = nullptr;
    QCheckBox *showname_check = nullptr;
    QPushButton *delete_button = nullptr;

signals:
    void delete_requested();

public slots:
    void toggle_contour();

private:
    void _build();
    void _connect_fields();
    void _show(const QString &name, const QString &color, bool show_name, bool show_contour, int opacity);
    void _show_contour_text();

    bool show_contour_ = true;
    // The name last shown or sent, and whether Enter finished the edit.
    QString name_shown_;
    bool name_return_ = false;
};
