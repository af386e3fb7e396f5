/*
 * Builds the shortcut help dialog from a fixed table and filters it by visibility alone. The
 * constructors settle the theme and the saved keys first, then _build makes the frames and rows,
 * asking shown_shortcut for each row's text. That text is resolved once, so an open sheet does not
 * follow a later change of the keys. Rows carry their name and action id as dynamic properties,
 * and _filter_shortcuts reads these back instead of the table. The frames in shortcut_items belong
 * to the scroll area's content widget; the list merely points at them.
 */
#include "shell/shortcuts_cheat_sheet.h"

#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "shell/window_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// _build_row writes these properties and _filter_shortcuts reads them. A misspelt dynamic property
// reads as an empty string without any error, so both sides must use these constants.
const char ACTION_ID_PROPERTY[] = "action_id";
const char ACTION_NAME_PROPERTY[] = "action_name";

QString action_text(const char *id)
{
    return QString::fromUtf8(find_action(id).text);
}

} // namespace

// The table is built on the first call and shared by reference afterwards, so it can hold nothing
// that depends on a window, a theme or saved settings. The order written here is the order shown,
// and _build makes one frame per category.
const QList<ShortcutsCheatSheet::Category> &ShortcutsCheatSheet::categories()
{
    // An action's row names its default key; the sheet shows the key in force.
    const auto action = [](const QString &name, const char *id, Scope scope) {
        return Entry { name, QString::fromUtf8(find_action(id).default_shortcut), QString(), QString::fromLatin1(id),
            scope };
    };
    // Key and id both stay empty, which makes shown_shortcut return the gesture and tab_mark
    // return nothing; the scope has no effect here.
    const auto gesture = [](const QString &name, const QString &what) {
        return Entry { name, QString(), what, QString(), Scope::BothTabs };
    };
    constexpr Scope BOTH = Scope::BothTabs;
    constexpr Scope PLAN = Scope::PlanTab;
    constexpr Scope ANNOTATION = Scope::AnnotationTab;
    static const QList<Category> table {
        { QStringLiteral("📁 Fichier"),
            {
                action(QStringLiteral("Nouveau Projet (Vierge)"), "file_new_blank", BOTH),
                action(action_text("file_open"), "file_open", BOTH),
                action(action_text("file_save_as"), "file_save_as", BOTH),
                action(action_text("file_export_image"), "file_export_image", BOTH),
            } },
        { QStringLiteral("✏️ Édition"),
            {
                action(QStringLiteral("Annuler"), "ann_undo", ANNOTATION),
                action(QStringLiteral("Rétablir"), "ann_redo", ANNOTATION),
                action(QStringLiteral("Annuler (Plan)"), "plan_undo", PLAN),
                action(QStringLiteral("Rétablir (Plan)"), "plan_redo", PLAN),
                action(QStringLiteral("Rétablir (alternative)"), "ann_redo_alt", BOTH),
                action(QStringLiteral("Supprimer"), "ann_delete", ANNOTATION),
                action(QStringLiteral("Copier"), "ann_copy", ANNOTATION),
                action(QStringLiteral("Coller sur place"), "ann_paste_inplace", ANNOTATION),
                action(QStringLiteral("Dupliquer"), "ann_duplicate", ANNOTATION),
                action(QStringLiteral("Dupliquer avec décalage"), "ann_duplicate_offset", ANNOTATION),
                action(QStringLiteral("Tout sélectionner"), "ann_select_all", ANNOTATION),
                action(QStringLiteral("Désélectionner tout"), "ann_deselect_all", ANNOTATION),
                action(QStringLiteral("Renommer/Éditer"), "ann_rename", ANNOTATION),
                action(QStringLiteral("Grouper"), "ann_group", ANNOTATION),
                action(QStringLiteral("Mettre au premier plan"), "ann_bring_to_front", ANNOTATION),
                action(QStringLiteral("Mettre en arrière-plan"), "ann_send_to_back", ANNOTATION),
                action(QStringLiteral("Dégrouper"), "ann_ungroup", ANNOTATION),
            } },
        { QStringLiteral("🛠️ Outils"),
            {
                action(QStringLiteral("Éditer / Sélection"), "tool_edit", ANNOTATION),
                action(QStringLiteral("Prélèvement"), "tool_prelevement", ANNOTATION),
                action(QStringLiteral("Sondage Visuel (SV)"), "tool_sv", ANNOTATION),
                action(QStringLiteral("Sondage Destructif (SD)"), "tool_sd", ANNOTATION),
                action(QStringLiteral("ZPSO"), "tool_zpso", ANNOTATION),
                action(QStringLiteral("Texte"), "tool_text", ANNOTATION),
                action(QStringLiteral("Zone / Pièce"), "tool_zone", ANNOTATION),
                action(QStringLiteral("Forme"), "tool_shape", ANNOTATION),
                action(QStringLiteral("Logo"), "tool_logo", ANNOTATION),
                action(QStringLiteral("Amiante"), "tool_amiante", ANNOTATION),
                action(QStringLiteral("Plomb"), "tool_plomb", ANNOTATION),
                action(QStringLiteral("Surbrillance"), "tool_highlight", ANNOTATION),
                action(QStringLiteral("Rogner Image"), "tool_crop", ANNOTATION),
            } },
        { QStringLiteral("🖼️ Navigation"),
            {
                gesture(QStringLiteral("Zoom avant"), QStringLiteral("Molette vers le haut")),
                gesture(QStringLiteral("Zoom arrière"), QStringLiteral("Molette vers le bas")),
                gesture(QStringLiteral("Panoramique"), QStringLiteral("Clic molette + glisser")),
                gesture(QStringLiteral("Ajuster à la vue"), QStringLiteral("Double-clic")),
            } },
        { QStringLiteral("⚡ Productivité"),
            {
                { QStringLiteral("Basculer Éditer/Prélèvement"), QStringLiteral("Space"), QString(), QString(),
                    ANNOTATION },
            } },
    };
    return table;
}

// Picks between an action's key in force, a fixed key and a gesture. The "Space" row has no id, so
// its own key is converted and shown; "Zoom avant" has neither id nor key and yields "Molette vers
// le haut". An action whose key in force is empty yields an empty text, which _build_row turns
// into a dash; its default in entry.key is passed over.
QString ShortcutsCheatSheet::shown_shortcut(const Entry &entry, const Json &saved_shortcuts)
{
    const QString key = entry.action_id.isEmpty() ? entry.key : effective_shortcut(entry.action_id, saved_shortcuts);
    if (key.isEmpty())
        return entry.action_id.isEmpty() ? entry.gesture : QString();
    // Named as the menus name it: Qt's native text, French once Qt's catalogue is installed.
    return QKeySequence::fromString(key, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

// Judges the row by its table data, not by the key in force. An action left without a key still
// gets "Plan" or "Annotation" here, and _build_row drops the mark by testing the shown text first.
QString ShortcutsCheatSheet::tab_mark(const Entry &entry)
{
    if (entry.key.isEmpty() && entry.action_id.isEmpty())
        return {};
    switch (entry.scope) {
    case Scope::PlanTab:
        return QStringLiteral("Plan");
    case Scope::AnnotationTab:
        return QStringLiteral("Annotation");
    case Scope::BothTabs:
        break;
    }
    return {};
}

QString ShortcutsCheatSheet::theme_for_parent(QWidget *parent)
{
    return theme_of_window(parent);
}

ShortcutsCheatSheet::ShortcutsCheatSheet(QWidget *parent)
    : ShortcutsCheatSheet(theme_for_parent(parent), parent, shortcuts_of_window(parent))
{ }

// saved_shortcuts is set before _build runs, since the rows resolve their keys while they are
// built. Anything but a JSON object, null included, is replaced by an empty object, so each action
// shows its default key.
ShortcutsCheatSheet::ShortcutsCheatSheet(const QString &theme_name, QWidget *parent, const Json &shortcuts)
    : QDialog(parent)
    , saved_shortcuts(shortcuts.is_object() ? shortcuts : Json::object())
{
    _build(THEMES.contains(theme_name) ? theme_name : QString::fromLatin1(DEFAULT_THEME));
}

QString ShortcutsCheatSheet::_color(const QString &key, const QString &fallback) const
{
    return palette_colors.value(key, fallback);
}

void ShortcutsCheatSheet::_build(const QString &theme_name)
{
    // Comes first because _color reads palette_colors, here as well as in _build_category and
    // _build_row; a widget styled earlier would take the fallback colours.
    palette_colors = enrich_palette(theme_name, THEMES.value(theme_name));
    setWindowTitle(QStringLiteral("Raccourcis Clavier - Quorvin"));
    setMinimumSize(MINIMUM_WIDTH, MINIMUM_HEIGHT);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(_color(QStringLiteral("bg_main"))));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto *header = new QLabel(QStringLiteral("⌨ Raccourcis Clavier"), this);
    header->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700; color: %1; margin-bottom: 10px;")
                              .arg(_color(QStringLiteral("text_main"))));
    layout->addWidget(header);

    auto *note = new QLabel(QStringLiteral("Les touches marquées «\u00a0Plan\u00a0» ou «\u00a0Annotation\u00a0» "
                                           "n'agissent que dans cet onglet."),
        this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(_color(QStringLiteral("text_dim"))));
    layout->addWidget(note);

    auto *search_row = new QHBoxLayout;
    auto *search_label = new QLabel(QStringLiteral("🔍 Rechercher\u00a0:"), this);
    search_label->setStyleSheet(QStringLiteral("color: %1;").arg(_color(QStringLiteral("text_dim"))));
    search_edit = new QLineEdit(this);
    search_edit->setPlaceholderText(QStringLiteral("Tapez pour rechercher un raccourci..."));
    search_row->addWidget(search_label);
    search_row->addWidget(search_edit, 1);
    layout->addLayout(search_row);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    // The id selector needs this name. It keeps the transparent background on this one widget,
    // where a declaration without a selector would also reach the frames and labels inside.
    content->setObjectName(QStringLiteral("CheatSheetContent"));
    content->setStyleSheet(QStringLiteral("QWidget#CheatSheetContent { background: transparent; }"));
    auto *content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(15);
    for (const Category &category : categories()) {
        // _build_category returns a frame without a parent; from setParent on, the content widget
        // owns it. shortcut_items keeps plain pointers, so a frame deleted on its own would have
        // to leave the list too.
        QFrame *frame = _build_category(category);
        frame->setParent(content);
        content_layout->addWidget(frame);
        shortcut_items.append(frame);
    }
    // Takes up the spare height, so the frames left by a narrow search stay together at the top
    // instead of spreading out.
    content_layout->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close_button = new QPushButton(QStringLiteral("Fermer"), this);
    close_button->setFixedWidth(100);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    connect(search_edit, &QLineEdit::textChanged, this, &ShortcutsCheatSheet::_filter_shortcuts);
}

// The caller must adopt the returned frame. The title sits in the same layout as the rows, so
// _filter_shortcuts meets it too.
QFrame *ShortcutsCheatSheet::_build_category(const Category &category)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("CategorySection"));
    // The rows stand on the section: the window's sheet would give each one its own dark band.
    frame->setStyleSheet(
        QStringLiteral("QFrame#CategorySection { background-color: %1; border: 1px solid %2; "
                       "border-radius: 8px; padding: 10px; } QWidget#CheatSheetRow { background: transparent; }")
            .arg(_color(QStringLiteral("panel_section_bg")), _color(QStringLiteral("panel_section_border"))));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    auto *title = new QLabel(category.title, frame);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: %1; margin-bottom: 5px;")
                             .arg(_color(QStringLiteral("accent"), QStringLiteral("#0A84FF"))));
    layout->addWidget(title);
    for (const Entry &entry : category.entries) {
        QWidget *row = _build_row(entry);
        row->setParent(frame);
        layout->addWidget(row);
    }
    return frame;
}

// Lays out name, optional tab mark and key label from left to right, and leaves the parent to the
// caller. The name takes the stretch, which pushes mark and key to the right edge.
QWidget *ShortcutsCheatSheet::_build_row(const Entry &entry)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("CheatSheetRow"));
    row->setProperty(ACTION_ID_PROPERTY, entry.action_id);
    row->setProperty(ACTION_NAME_PROPERTY, entry.name.toLower());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(15);

    auto *name = new QLabel(entry.name, row);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(_color(QStringLiteral("text_main"))));
    layout->addWidget(name, 1);

    const QString shortcut = shown_shortcut(entry, saved_shortcuts);
    // The || is evaluated before the ?: chooses. "Annuler (Plan)" with a key gets "Plan"; with its
    // key cleared, shortcut is empty and the dash stands without a mark.
    const QString mark = shortcut.isEmpty() || !entry.gesture.isEmpty() ? QString() : tab_mark(entry);
    if (!mark.isEmpty()) {
        auto *tab = new QLabel(mark, row);
        tab->setObjectName(QStringLiteral("CheatSheetTabMark"));
        tab->setTextFormat(Qt::PlainText);
        tab->setToolTip(entry.scope == Scope::PlanTab
                ? QStringLiteral("N'agit que dans l'onglet «\u00a01. Dessin de Plan\u00a0»")
                : QStringLiteral("N'agit que dans l'onglet «\u00a02. Annotation sur Image\u00a0»"));
        tab->setStyleSheet(QStringLiteral("font-size: 10px; color: %1; border: 1px solid %1; border-radius: 4px; "
                                          "padding: 1px 5px;")
                               .arg(_color(QStringLiteral("accent"), QStringLiteral("#0A84FF"))));
        layout->addWidget(tab, 0, Qt::AlignRight | Qt::AlignVCenter);
    }

    auto *key = new QLabel(row);
    key->setObjectName(QStringLiteral("CheatSheetKey"));
    key->setTextFormat(Qt::PlainText);
    key->setAlignment(Qt::AlignCenter);
    if (shortcut.isEmpty()) {
        key->setText(QStringLiteral("—"));
        key->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(_color(QStringLiteral("text_dim"))));
    } else {
        key->setText(shortcut);
        key->setStyleSheet(QStringLiteral("font-size: 11px; font-family: Consolas, \"Courier New\", monospace; "
                                          "color: %1; background-color: %2; padding: 4px 8px; "
                                          "border-radius: 4px; border: 1px solid %3;")
                               .arg(_color(QStringLiteral("text_dim")), _color(QStringLiteral("bg_main")),
                                   _color(QStringLiteral("border"))));
    }
    layout->addWidget(key, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// Typing "grou" finds "Grouper" and "Dégrouper" by name, while "tool_" shows the whole tools
// category through its ids. Accents count: "editer" does not match "éditer".
void ShortcutsCheatSheet::_filter_shortcuts(const QString &text)
{
    const QString wanted = text.toLower();
    for (QFrame *frame : std::as_const(shortcut_items)) {
        bool any_shown = false;
        QLayout *layout = frame->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *widget = layout->itemAt(i)->widget();
            if (!widget)
                continue;
            // The title has neither property, so both read as empty strings, which contain no
            // typed text; the isEmpty() test alone brings the title back.
            const bool shown = text.isEmpty() || widget->property(ACTION_NAME_PROPERTY).toString().contains(wanted)
                || widget->property(ACTION_ID_PROPERTY).toString().toLower().contains(wanted);
            widget->setVisible(shown);
            // Gathered from the computed result, not from isVisible(): that is false for a widget
            // inside a hidden frame, so a frame once hidden could not come back.
            any_shown = any_shown || shown;
        }
        frame->setVisible(any_shown);
    }
}

#include "moc_shortcuts_cheat_sheet.cpp"
