#pragma once

#include "editor/property_panel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <utility>

class AnnotatorTab;
class AppSettingsManager;
class CustomSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr const char DEFAULT_PROBE_COLOR[] = "#000000";

// The properties page of one sample or SV/SD probe, and, with nothing selected under a probe
// tool, of the remembered probe style. It never changes a record: every user edit leaves as one
// property_value_changed, which the annotation tab's handler turns into a command or a style change.
class ProbePropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    // Either pointer may be null: without settings the colour starts at DEFAULT_PROBE_COLOR and
    // probe_last_color is never written; without the tab the panel writes no remembered style.
    // The main window is found up the parent chain (canvas focus on Escape and Enter).
    explicit ProbePropertiesPanel(
        AppSettingsManager *settings = nullptr, AnnotatorTab *annotator_tab = nullptr, QWidget *parent = nullptr);

    ~ProbePropertiesPanel() override;

    bool offers(Operation operation) const override;
    // Record mode for an AnnotationModel; other kinds are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // Tool mode from a ProbeStyle map (null reads as empty): the style the next mark takes, its
    // box size included (the properties manager passes the annotation tab's next_probe_style).
    // Emits nothing.
    void update_display_for_tool(const StyleMap *style) override;
    // Titles the page for a sample ("Propriétés du Prélèvement") or a probe, as the tool whose
    // style it shows makes; the records shown title it themselves.
    void show_sample_kind(bool sample);
    // Whether the page is about a sample (its record, or the sample tool's style).
    bool shows_sample() const { return shows_sample_; }
    PropertyChanges get_changes(const Record *record) override;
    void set_compact_mode(bool compact) override;
    void focus_first_field() override;
    void update_font_list(const QStringList &families) override;
    void set_current_color(const QString &color, bool update_style = true, bool emit_change = false) override;
    bool updates_blocked() const override { return _updates_blocked; }

    AppSettingsManager *settings_manager = nullptr;
    QPointer<AnnotatorTab> annotator_tab_widget;
    QString current_color_hex;
    bool _updates_blocked = false;
    bool _compact_mode = false;
    bool shows_sample_ = false;

    QLabel *title_label = nullptr;
    QLineEdit *number_edit = nullptr;
    QPushButton *color_preview = nullptr;
    QPushButton *color_button = nullptr;
    QComboBox *font_family_combo = nullptr;
    CustomSpinBox *box_size_spin = nullptr;
    CustomSpinBox *line_width_spin = nullptr;
    QComboBox *linestyle_combo = nullptr;
    QComboBox *arrowhead_combo = nullptr;
    CustomSpinBox *arrow_count_spin = nullptr;
    QLabel *arrow_count_label = nullptr;
    QCheckBox *bg_check = nullptr;
    QCheckBox *shownum_check = nullptr;
    QPushButton *delete_button = nullptr;
    // The six style fields with their labels, in order.
    QList<std::pair<QLabel *, QWidget *>> style_fields;

signals:
    void property_value_changed(const QString &key, const QVariant &value);
    // After a colour choice only.
    void property_changed();
    void delete_requested();

public slots:
    // "Palette…": the colour dialog through the message box provider.
    void choose_color();

private:
    // The one gate of the field edits: nothing leaves while a step button is held.
    void _emit_property_change(const QString &key, const QVariant &value);
    void _set_font_text(const QString &family);
    void _build();
    void _connect_fields();

    // The font last shown or reported, so re-choosing it is no edit.
    QString font_shown_;
};
