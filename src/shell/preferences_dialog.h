#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class AppSettingsManager;
class ProjectManager;
class QDialogButtonBox;
class QDoubleSpinBox;
class QKeySequenceEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// Edits the "preferences" group of the settings: the plan grid's colours, the sizes the plan
// tools give new walls, doors and windows, and the keys of the configurable actions. The edits
// live in the widgets until OK writes them all at once; a restore writes its defaults at once.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MINIMUM_WIDTH = 550;
    static constexpr int MINIMUM_HEIGHT = 450;
    static constexpr int COLOR_BUTTON_WIDTH = 100;

    // One group row of the shortcut tree and its actions, in order.
    struct ShortcutGroup
    {
        const char *title;
        QStringList action_ids;
    };
    // The four groups; the 30 ids shown are exactly those OK stores.
    static const QList<ShortcutGroup> &shortcut_groups();

    // Reads and writes only the settings store; the project manager is kept for callers.
    PreferencesDialog(AppSettingsManager *settings, ProjectManager *project_manager, QWidget *parent = nullptr);

    // OK: refuses a key two actions would hold on one tab (the dialog stays open), else saves,
    // flushes the settings to their file and closes as accepted.
    void accept() override;

    // Fills every field from the settings store.
    void _load_settings();
    // Writes every field to the settings store (not flushed).
    void _save_settings();
    // Opens the colour chooser on the colour stored under the key; a choice becomes the
    // button's colour and its pending "new_color".
    void _pick_color(QPushButton *button, const QString &settings_key);
    // After a confirmation, resets the shown tab's group in the settings store and reloads.
    void _restore_defaults();

    // The key texts of the editors, portable form, by action id.
    QHash<QString, QString> shortcut_texts() const;

    AppSettingsManager *settings = nullptr;
    ProjectManager *project_manager = nullptr;
    QMap<QString, QKeySequenceEdit *> shortcut_edits;

    QTabWidget *tabs = nullptr;
    QPushButton *grid_color_dark_button = nullptr;
    QPushButton *grid_color_light_button = nullptr;
    QDoubleSpinBox *wall_thickness_spin = nullptr;
    QDoubleSpinBox *door_width_spin = nullptr;
    QDoubleSpinBox *window_width_spin = nullptr;
    QTreeWidget *shortcuts_tree = nullptr;
    QDialogButtonBox *button_box = nullptr;

private:
    QWidget *_build_general_tab();
    QWidget *_build_shortcuts_tab();
    void _set_button_color(QPushButton *button, const QString &color);
    // Warns and answers false when two actions would share a key on one tab.
    bool _check_duplicate_keys();
};
