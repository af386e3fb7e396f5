#pragma once

#include "editor/property_panel.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class EditorContext;
class CustomSpinBox;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QFrame;
class QLabel;
class QPushButton;

// The properties page of a selection of several objects: each property the records share sits
// behind an apply box, and ticking the box applies the value shown in its row to the whole
// selection (the annotation tab pulls get_bulk_changes on property_changed). It also moves the
// selection to a layer and restacks it. It never changes a record itself.
class BulkPropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    static constexpr const char MIXED_STATE_PLACEHOLDER[] = "---";

    // The context may be null (a bare panel): then no layers but "Calque 1", no z-order.
    explicit BulkPropertiesPanel(EditorContext *context, QWidget *parent = nullptr);
    ~BulkPropertiesPanel() override;

    bool offers(Operation operation) const override;
    // The selected records in selection order. Unticks every box; emits nothing.
    void update_display_list(const RecordList &records) override;
    // The ticked rows that are visible and hold a value, in row order.
    PropertyChanges get_bulk_changes() override;
    void set_compact_mode(bool compact) override;
    void focus_first_field() override;

    // The colour the button shows, none while it shows the marker.
    std::optional<QString> current_color() const { return current_color_; }
    // Whether the shown selection holds plan objects, which this panel must leave alone.
    bool shows_plan_objects() const { return plan_objects_; }

    EditorContext *context = nullptr;

    QLabel *selection_count_label = nullptr;
    QFrame *appearance_frame = nullptr;
    QFrame *text_frame = nullptr;
    QFrame *layer_frame = nullptr;
    QFrame *order_frame = nullptr;
    // Shown alone for plan objects, which are edited one at a time.
    QFrame *plan_hint_frame = nullptr;
    QLabel *plan_hint_label = nullptr;
    QCheckBox *apply_color_check = nullptr;
    QPushButton *color_button = nullptr;
    QCheckBox *apply_linewidth_check = nullptr;
    CustomSpinBox *linewidth_spin = nullptr;
    QCheckBox *apply_linestyle_check = nullptr;
    QComboBox *linestyle_combo = nullptr;
    QCheckBox *apply_arrowhead_check = nullptr;
    QComboBox *arrowhead_combo = nullptr;
    QCheckBox *apply_font_check = nullptr;
    QFontComboBox *font_combo = nullptr;
    QCheckBox *apply_boxsize_check = nullptr;
    CustomSpinBox *boxsize_spin = nullptr;
    QCheckBox *apply_bg_check = nullptr;
    QCheckBox *bg_check = nullptr;
    QCheckBox *apply_shownum_check = nullptr;
    QCheckBox *shownum_check = nullptr;
    QCheckBox *apply_layer_check = nullptr;
    QComboBox *layer_combo = nullptr;
    QPushButton *bring_to_front_button = nullptr;
    QPushButton *send_to_back_button = nullptr;

signals:
    void property_changed();

public slots:
    // The colour dialog; a confirmed colour is shown and its box ticked.
    void choose_color();
    // Restack the annotation scene's selected items as one undoable step, with a toast.
    void bring_to_front();
    void send_to_back();

private:
    void _build();
    void _connect_fields();
    void _show_color(const std::optional<QString> &color);
    void _fill_layers(const RecordList &records);
    void _change_z_order(bool to_front);
    // Whether a row's apply box is ticked and on screen.
    bool _applies(const QCheckBox *check) const;

    // One property: its apply box, label and field, and the record field it sets.
    struct Row
    {
        QCheckBox *check;
        QLabel *label;
        QWidget *editor;
        const char *field;
    };
    std::vector<Row> rows_;
    std::optional<QString> current_color_;
    // A width or box size field shows the marker until the user sets a value of their own.
    bool linewidth_mixed_ = false;
    bool boxsize_mixed_ = false;
    bool plan_objects_ = false;
    bool compact_ = false;
};
