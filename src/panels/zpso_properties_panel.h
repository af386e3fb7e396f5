#pragma once

#include "editor/property_panel.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <utility>

class CustomSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The properties page of one ZPSO box, and under the ZPSO tool of the style the next box takes.
// Boxes share the remembered probe style with samples; the tab's handler copies their style
// edits into it. No colour control. It never changes a record: every user edit leaves as one
// property_value_changed.
class ZPSOPropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    // The main window is found up the parent chain (canvas focus on Escape and Enter).
    explicit ZPSOPropertiesPanel(QWidget *parent = nullptr);

    ~ZPSOPropertiesPanel() override;

    bool offers(Operation operation) const override;
    // Shows a ZPSOModel; other kinds are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // Tool mode from a ProbeStyle map (null reads as empty): the style the next box takes, its
    // box size included; no text, no arrow count, no delete. Emits nothing.
    void update_display_for_tool(const StyleMap *style) override;
    // A record is required: null or another kind gives no change.
    PropertyChanges get_changes(const Record *record) override;
    void set_compact_mode(bool compact) override;
    void focus_first_field() override;
    void update_font_list(const QStringList &families) override;
    bool updates_blocked() const override { return _updates_blocked; }

    bool _updates_blocked = false;
    bool _compact_mode = false;

    QLabel *title_label = nullptr;
    QLineEdit *text_edit = nullptr;
    QComboBox *font_family_combo = nullptr;
    CustomSpinBox *box_size_spin = nullptr;
    CustomSpinBox *line_width_spin = nullptr;
    QComboBox *line_style_combo = nullptr;
    QComboBox *arrowhead_combo = nullptr;
    CustomSpinBox *arrow_count_spin = nullptr;
    QCheckBox *bg_check = nullptr;
    QPushButton *delete_button = nullptr;
    QList<std::pair<QLabel *, QWidget *>> info_fields;
    QList<std::pair<QLabel *, QWidget *>> control_fields;

signals:
    void property_value_changed(const QString &key, const QVariant &value);
    // Part of the panel interface; this panel never emits it.
    void property_changed();
    void delete_requested();

private:
    void _emit_property_change(const QString &key, const QVariant &value);
    void _build();
    void _connect_fields();
    void _show_arrow_count(bool shown);

    QString font_shown_;
};
