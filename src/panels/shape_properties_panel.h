#pragma once

#include "editor/property_panel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <utility>

class CustomSpinBox;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The properties page of one shape, marker or symbol, and, with nothing selected under the shape
// tool, of the remembered shape style the next shape takes. It never changes a record: each edit
// leaves as one property_value_changed. Its colour button is wired outside the panel.
class ShapePropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    struct ShapeChoice
    {
        const char *group;
        const char *label;
        const char *value; // what the record holds
    };
    static const QList<ShapeChoice> &shape_choices();

    explicit ShapePropertiesPanel(QWidget *parent = nullptr);
    ~ShapePropertiesPanel() override;

    bool offers(Operation operation) const override;
    // Record mode for a ShapeModel; other kinds are ignored. Values are shown as the record
    // holds them (past a field's range too), the angle turned back into (−360, 360). Emits nothing.
    void update_display(const Record &record) override;
    // Tool mode from a ShapeStyle map (null reads as empty). The size, line width and angle are
    // disabled, the angle at 0: the shape tool sizes each shape from the photo and places it
    // upright. Emits nothing.
    void update_for_tool(const StyleMap *style) override;
    // With a record, the fields the user changed since it was shown, where they differ from it;
    // with none, the whole tool style (no colour, no angle).
    PropertyChanges get_changes(const Record *record) override;
    void set_compact_mode(bool compact) override;
    void focus_first_field() override;

    // The radio button holding a stored value, or null.
    QRadioButton *button_of(const QString &shape_type) const;

    QButtonGroup *type_group = nullptr;
    bool _compact_mode = false;

    QLabel *title_label = nullptr;
    QList<QRadioButton *> type_buttons; // in table order
    CustomSpinBox *size_spin = nullptr;
    CustomSpinBox *linewidth_spin = nullptr;
    CustomSpinBox *angle_spin = nullptr;
    QPushButton *color_button = nullptr;
    QCheckBox *filled_check = nullptr;
    // "Taille", "Épaisseur" and "Angle" with their labels, in order.
    QList<std::pair<QLabel *, QWidget *>> control_fields;

signals:
    void property_value_changed(const QString &key, const QVariant &value);
    // Right after every property_value_changed.
    void property_changed();

private:
    void _build();
    void _connect_fields();
    void _tick(const QString &shape_type);
    void _paint_color(const QString &color);
    void _emit_property_change(const QString &key, const QVariant &value);

    // The fields the user edited since the last display.
    QSet<QString> edited_fields_;
};
