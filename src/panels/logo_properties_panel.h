#pragma once

#include "editor/property_panel.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class CustomSpinBox;
class QPushButton;

// The properties page of one selected logo: its width, its angle and a new picture. A field
// applies when its value changes ("−", "+" and keys at once, typing when it finishes), so a
// field passed through untouched leaves the logo as it is.
class LogoPropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_WIDTH = 100;

    explicit LogoPropertiesPanel(QWidget *parent = nullptr);
    ~LogoPropertiesPanel() override;

    bool offers(Operation operation) const override;
    // A LogoModel; other kinds are ignored. Emits nothing.
    void update_display(const Record &record) override;
    PropertyChanges get_changes(const Record *record) override;
    void set_compact_mode(bool compact) override;

    CustomSpinBox *width_spin = nullptr;
    CustomSpinBox *angle_spin = nullptr;
    QPushButton *replace_button = nullptr;

signals:
    void property_changed();
    void property_value_changed(const QString &key, const QVariant &value);
    void replace_image_requested();

private:
    void _build();
    void _emit_change(const QString &key, const QVariant &value);

    bool compact_ = false;
};
