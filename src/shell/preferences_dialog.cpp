/*
 * Builds the preferences dialog and moves values between its widgets and the settings store under
 * dotted keys. The constructor creates both tabs first, then loads the store into them, because
 * loading writes straight into the widgets. On OK the keys are checked for clashes, the fields are
 * saved and the store is flushed, in that order. A picked colour waits as a property on its button
 * until that save. The group list drives both the rows of the shortcut tree and the order in which
 * keys are stored, while the map of editors links each action id to its field.
 */
#include "shell/preferences_dialog.h"

#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/json.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "shell/shortcut_rules.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The middle part of each path matters to the restore, which resets "preferences.general" and
// "preferences.defaults" as whole groups.
const QString GRID_COLOR_DARK_KEY = QStringLiteral("preferences.general.grid_color_dark");
const QString GRID_COLOR_LIGHT_KEY = QStringLiteral("preferences.general.grid_color_light");
const QString WALL_THICKNESS_KEY = QStringLiteral("preferences.defaults.wall_thickness");
const QString DOOR_WIDTH_KEY = QStringLiteral("preferences.defaults.door_width");
const QString WINDOW_WIDTH_KEY = QStringLiteral("preferences.defaults.window_width");
const QString SHORTCUTS_KEY = QStringLiteral("preferences.shortcuts");
// Name of the dynamic property that carries a button's colour from loading or picking to saving.
const char NEW_COLOR_PROPERTY[] = "new_color";

// The store always holds the defaults merged in; these only cover a hand-edited file.
Json default_value(const QString &dotted_key)
{
    // Walks down one level per part: "preferences.defaults.door_width" goes through "preferences",
    // then "defaults", then "door_width". A missing part, or a level that is not an object, ends
    // the walk with a null value, which the two helpers below turn into an empty text or zero.
    Json node = AppSettingsManager::_get_default_settings();
    for (const QString &part : dotted_key.split(QLatin1Char('.'))) {
        if (!node.is_object() || !node.contains(part.toStdString()))
            return nullptr;
        node = node[part.toStdString()];
    }
    return node;
}

QString default_text(const QString &key)
{
    const Json value = default_value(key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The zero given for a missing number is outside the spin boxes' ranges, so they raise it to their
// minimum: a door width of 0 would show as 30.
double default_number(const QString &key)
{
    const Json value = default_value(key);
    return value.is_number() ? value.get<double>() : 0.0;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// An empty editor means no key. Qt's own prompt is English, and the editor puts it back
// each time an edit ends.
void set_french_prompt(QKeySequenceEdit *edit)
{
    // The prompt belongs to the line edit inside the key editor, which has no setter of its own
    // for it here, so the child is looked up.
    if (auto *line = edit->findChild<QLineEdit *>())
        line->setPlaceholderText(QStringLiteral("Aucun raccourci"));
}

// The range is also a filter on loading: a stored value outside it is brought to the nearest
// bound, and the next save writes that bound. Values are kept to two decimals.
QDoubleSpinBox *size_spin(double minimum, double maximum, QWidget *parent)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setDecimals(2);
    spin->setSingleStep(1.0);
    spin->setSuffix(QStringLiteral(" cm"));
    return spin;
}

} // namespace

const QList<PreferencesDialog::ShortcutGroup> &PreferencesDialog::shortcut_groups()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the run.
    // An id added here gets a row, a place in the clash check and a stored key; it must also be
    // known to find_action, which supplies the row's label.
    static const QList<ShortcutGroup> groups {
        { "Fichier",
            { QStringLiteral("file_new_blank"), QStringLiteral("file_open"), QStringLiteral("file_save_as"),
                QStringLiteral("file_export_image") } },
        { "Édition (Annotateur)",
            { QStringLiteral("ann_undo"), QStringLiteral("ann_redo"), QStringLiteral("ann_delete"),
                QStringLiteral("ann_copy"), QStringLiteral("ann_paste"), QStringLiteral("ann_paste_inplace"),
                QStringLiteral("ann_select_all"), QStringLiteral("ann_group"), QStringLiteral("ann_ungroup"),
                QStringLiteral("ann_bring_to_front"), QStringLiteral("ann_send_to_back") } },
        { "Édition (Plan)", { QStringLiteral("plan_undo"), QStringLiteral("plan_redo") } },
        { "Outils",
            { QStringLiteral("tool_edit"), QStringLiteral("tool_prelevement"), QStringLiteral("tool_sv"),
                QStringLiteral("tool_sd"), QStringLiteral("tool_zpso"), QStringLiteral("tool_text"),
                QStringLiteral("tool_zone"), QStringLiteral("tool_shape"), QStringLiteral("tool_logo"),
                QStringLiteral("tool_amiante"), QStringLiteral("tool_plomb"), QStringLiteral("tool_highlight"),
                QStringLiteral("tool_crop") } },
    };
    return groups;
}

// The settings store must exist, as it is read before the constructor ends. The project manager is
// just kept.
PreferencesDialog::PreferencesDialog(AppSettingsManager *settings_store, ProjectManager *project, QWidget *parent)
    : QDialog(parent)
    , settings(settings_store)
    , project_manager(project)
{
    setWindowTitle(QStringLiteral("Préférences"));
    setMinimumSize(MINIMUM_WIDTH, MINIMUM_HEIGHT);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->addTab(_build_general_tab(), QStringLiteral("Général"));
    tabs->addTab(_build_shortcuts_tab(), QStringLiteral("Raccourcis"));
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs);

    // Needs the colour buttons, the spin boxes and the key editors, so both tabs must be built
    // before this.
    _load_settings();

    button_box = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    button_box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    button_box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    button_box->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("Restaurer les défauts"));
    // This reaches the overridden accept, which may leave the dialog open when keys clash.
    connect(button_box, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &PreferencesDialog::reject);
    // The restore button has the reset role, which sends neither accepted nor rejected, so its own
    // click is connected.
    connect(button_box->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
        &PreferencesDialog::_restore_defaults);
    layout->addWidget(button_box);
}

QWidget *PreferencesDialog::_build_general_tab()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    form->setVerticalSpacing(10);

    form->addRow(heading(QStringLiteral("Couleurs de la Grille du Plan"), page));
    // The key is captured by value because the click comes long after this function has returned.
    // One helper serves both buttons, so each differs only by the key whose colour it edits.
    const auto color_button = [this, page](const QString &key) {
        auto *button = new QPushButton(page);
        button->setFixedWidth(COLOR_BUTTON_WIDTH);
        connect(button, &QPushButton::clicked, this, [this, button, key] { _pick_color(button, key); });
        return button;
    };
    grid_color_dark_button = color_button(GRID_COLOR_DARK_KEY);
    grid_color_light_button = color_button(GRID_COLOR_LIGHT_KEY);
    form->addRow(QStringLiteral("Thème Sombre\u00a0:"), grid_color_dark_button);
    form->addRow(QStringLiteral("Thème Clair\u00a0:"), grid_color_light_button);
    form->addRow(new QLabel(page));

    form->addRow(heading(QStringLiteral("Valeurs par Défaut du Dessinateur de Plan"), page));
    // Real centimetres, as stored: the plan tools convert them to plan units.
    wall_thickness_spin = size_spin(1.0, 100.0, page);
    door_width_spin = size_spin(30.0, 200.0, page);
    window_width_spin = size_spin(30.0, 500.0, page);
    form->addRow(QStringLiteral("Épaisseur des murs\u00a0:"), wall_thickness_spin);
    form->addRow(QStringLiteral("Largeur des portes\u00a0:"), door_width_spin);
    form->addRow(QStringLiteral("Largeur des fenêtres\u00a0:"), window_width_spin);
    return page;
}

QWidget *PreferencesDialog::_build_shortcuts_tab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    shortcuts_tree = new QTreeWidget(page);
    shortcuts_tree->setColumnCount(2);
    shortcuts_tree->setHeaderLabels({ QStringLiteral("Action"), QStringLiteral("Raccourci") });
    shortcuts_tree->header()->setStretchLastSection(false);
    shortcuts_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    shortcuts_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    for (const ShortcutGroup &group : shortcut_groups()) {
        auto *group_item = new QTreeWidgetItem(shortcuts_tree, { QString::fromUtf8(group.title) });
        QFont font = group_item->font(0);
        font.setBold(true);
        group_item->setFont(0, font);
        // Enabled without the selectable flag: a group title can be unfolded but not selected like
        // an action row.
        group_item->setFlags(Qt::ItemIsEnabled);
        for (const QString &id : group.action_ids) {
            auto *row = new QTreeWidgetItem(group_item, { QString::fromUtf8(find_action(id).text) });
            row->setData(0, Qt::UserRole, id);
            auto *edit = new QKeySequenceEdit(shortcuts_tree);
            edit->setClearButtonEnabled(true);
            // The id is the editor's object name as well as the row's user data, so either can be
            // traced back to its action.
            edit->setObjectName(id);
            set_french_prompt(edit);
            connect(edit, &QKeySequenceEdit::editingFinished, edit, [edit] { set_french_prompt(edit); });
            // The zero timer waits for the event loop's next turn, so the prompt is set after the
            // editor has finished handling the change that sent this signal. With the editor as
            // context, a pending call is dropped if the editor is destroyed first.
            connect(edit, &QKeySequenceEdit::keySequenceChanged, edit,
                [edit] { QTimer::singleShot(0, edit, [edit] { set_french_prompt(edit); }); });
            // The tree takes ownership of the editor; the map filled next holds plain pointers
            // that are valid as long as the tree keeps its rows.
            shortcuts_tree->setItemWidget(row, 1, edit);
            shortcut_edits.insert(id, edit);
        }
        group_item->setExpanded(true);
    }
    layout->addWidget(shortcuts_tree);
    return page;
}

void PreferencesDialog::_set_button_color(QPushButton *button, const QString &color)
{
    // The same text goes to the visible style and to the property that is saved. Loading passes
    // through here too, so a button that was not touched saves the colour it was loaded with.
    button->setStyleSheet(QStringLiteral("background-color: %1;").arg(color));
    button->setProperty(NEW_COLOR_PROPERTY, color);
}

void PreferencesDialog::_load_settings()
{
    // Runs at construction and again after a restore, and overwrites whatever the widgets hold,
    // including edits not yet saved.
    _set_button_color(
        grid_color_dark_button, settings->get_string(GRID_COLOR_DARK_KEY, default_text(GRID_COLOR_DARK_KEY)));
    _set_button_color(
        grid_color_light_button, settings->get_string(GRID_COLOR_LIGHT_KEY, default_text(GRID_COLOR_LIGHT_KEY)));
    wall_thickness_spin->setValue(settings->get_double(WALL_THICKNESS_KEY, default_number(WALL_THICKNESS_KEY)));
    door_width_spin->setValue(settings->get_double(DOOR_WIDTH_KEY, default_number(DOOR_WIDTH_KEY)));
    window_width_spin->setValue(settings->get_double(WINDOW_WIDTH_KEY, default_number(WINDOW_WIDTH_KEY)));

    // The saved keys are read once, then each editor gets the key in effect for its id, which need
    // not be an entry of this object.
    const Json saved = settings->get(SHORTCUTS_KEY, Json::object());
    for (auto it = shortcut_edits.cbegin(); it != shortcut_edits.cend(); ++it) {
        it.value()->setKeySequence(effective_key_sequence(it.key(), saved));
        set_french_prompt(it.value());
    }
}

QHash<QString, QString> PreferencesDialog::shortcut_texts() const
{
    QHash<QString, QString> texts;
    // Each editor gives one entry, and a cleared one gives an empty text. The portable form does
    // not depend on the platform or the language, so the same texts serve for the clash check and
    // for storage.
    for (auto it = shortcut_edits.cbegin(); it != shortcut_edits.cend(); ++it)
        texts.insert(it.key(), it.value()->keySequence().toString(QKeySequence::PortableText));
    return texts;
}

void PreferencesDialog::_save_settings()
{
    settings->set(GRID_COLOR_DARK_KEY, grid_color_dark_button->property(NEW_COLOR_PROPERTY).toString().toStdString());
    settings->set(GRID_COLOR_LIGHT_KEY, grid_color_light_button->property(NEW_COLOR_PROPERTY).toString().toStdString());
    settings->set(WALL_THICKNESS_KEY, wall_thickness_spin->value());
    settings->set(DOOR_WIDTH_KEY, door_width_spin->value());
    settings->set(WINDOW_WIDTH_KEY, window_width_spin->value());

    // Replaced as a whole, in the order of the rows: ids without a row fall back to their defaults.
    const QHash<QString, QString> texts = shortcut_texts();
    Json shortcuts = Json::object();
    for (const ShortcutGroup &group : shortcut_groups()) {
        // A cleared key is stored as an empty text, so its id remains in the object instead of
        // being left out.
        for (const QString &id : group.action_ids)
            shortcuts[id.toStdString()] = texts.value(id).toStdString();
    }
    settings->set(SHORTCUTS_KEY, shortcuts);
}

bool PreferencesDialog::_check_duplicate_keys()
{
    // Works on the texts in the editors, not on the stored keys, so a clash is found before
    // anything is written.
    const std::optional<ShortcutClash> clash = find_shortcut_clash(shortcut_texts());
    if (!clash)
        return true;
    // Shows the shortcuts tab first, so that the fields to correct are behind the warning even if
    // OK was pressed on the general tab.
    tabs->setCurrentIndex(1);
    show_warning(this, clash->reserved ? QStringLiteral("Raccourci réservé") : QStringLiteral("Raccourci en double"),
        shortcut_clash_message(*clash));
    return false;
}

void PreferencesDialog::accept()
{
    // Checking comes before saving, so a refused OK leaves the store as it was. The flush comes
    // before closing, so a caller that sees the dialog accepted finds the values already handed to
    // the file.
    if (!_check_duplicate_keys())
        return;
    _save_settings();
    settings->flush();
    QDialog::accept();
}

void PreferencesDialog::_pick_color(QPushButton *button, const QString &settings_key)
{
    // The stored colour, not the pending choice: a second pick starts again from what is saved.
    const QColor stored(settings->get_string(settings_key, QStringLiteral("#FFFFFF")));
    const std::optional<QColor> chosen = message_box_provider().run_color_dialog(
        stored.isValid() ? stored : QColor(Qt::white), this, QStringLiteral("Choisir une couleur"));
    // Without a valid choice the button keeps its colour and its pending value.
    if (!chosen || !chosen->isValid())
        return;
    // Stored as lower-case "#rrggbb" without alpha: red 255, green 170, blue 0 becomes "#ffaa00".
    _set_button_color(button, chosen->name(QColor::HexRgb).toLower());
}

void PreferencesDialog::_restore_defaults()
{
    if (!ask_yes_no(this, QStringLiteral("Restaurer les paramètres"),
            QStringLiteral("Voulez-vous vraiment restaurer tous les paramètres par défaut\u00a0?"),
            QStringLiteral("no")))
        return;
    const Json defaults = AppSettingsManager::_get_default_settings()["preferences"];
    // The tab index decides what is reset, so it must follow the order in which the constructor
    // adds the tabs: 0 covers the grid colours and default sizes, the other one the shortcuts.
    if (tabs->currentIndex() == 0) {
        settings->set(QStringLiteral("preferences.general"), defaults["general"]);
        settings->set(QStringLiteral("preferences.defaults"), defaults["defaults"]);
    } else {
        settings->set(SHORTCUTS_KEY, AppSettingsManager::default_shortcuts());
    }
    // Refills both tabs from the store, so unsaved edits on the tab that was not reset also return
    // to their stored values.
    _load_settings();
}

#include "moc_preferences_dialog.cpp"
