#include "shell/shortcuts_cheat_sheet.h"

#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "shell/window_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const char ACTION_ID_PROPERTY[] = "action_id";
const char ACTION_NAME_PROPERTY[] = "action_name";

QString action_text(const char *id)
{
    return QString::fromUtf8(find_action(id).text);
}

} // namespace

const QList<ShortcutsCheatSheet::Category> &ShortcutsCheatSheet::categories()
{
    static const QList<Category> table {
        { QStringLiteral("📁 Fichier"),
            {
                { QStringLiteral("Nouveau Projet (Vierge)"), QStringLiteral("Ctrl+Shift+N"),
                    QStringLiteral("file_new_blank") },
                { action_text("file_open"), QStringLiteral("Ctrl+O"), QStringLiteral("file_open") },
                { action_text("file_save_as"), QStringLiteral("Ctrl+S"), QStringLiteral("file_save_as") },
                { action_text("file_export_image"), QString(), QStringLiteral("file_export_image") },
            } },
        { QStringLiteral("✏️ Édition"),
            {
                { QStringLiteral("Annuler"), QStringLiteral("Ctrl+Z"), QStringLiteral("ann_undo") },
                { QStringLiteral("Rétablir"), QStringLiteral("Ctrl+Y"), QStringLiteral("ann_redo") },
                { QStringLiteral("Rétablir (alternative)"), QStringLiteral("Ctrl+Shift+Z"),
                    QStringLiteral("ann_redo_alt") },
                { QStringLiteral("Supprimer"), QStringLiteral("Del"), QStringLiteral("ann_delete") },
                { QStringLiteral("Copier"), QStringLiteral("Ctrl+C"), QStringLiteral("ann_copy") },
                { QStringLiteral("Coller sur place"), QStringLiteral("Ctrl+V"), QStringLiteral("ann_paste_inplace") },
                { QStringLiteral("Dupliquer"), QStringLiteral("Ctrl+D"), QStringLiteral("ann_duplicate") },
                { QStringLiteral("Dupliquer avec décalage"), QStringLiteral("Ctrl+Shift+D"),
                    QStringLiteral("ann_duplicate_offset") },
                { QStringLiteral("Tout sélectionner"), QStringLiteral("Ctrl+A"), QStringLiteral("ann_select_all") },
                { QStringLiteral("Désélectionner tout"), QStringLiteral("Ctrl+Shift+A"),
                    QStringLiteral("ann_deselect_all") },
                { QStringLiteral("Renommer/Éditer"), QStringLiteral("F2"), QStringLiteral("ann_rename") },
                { QStringLiteral("Grouper"), QStringLiteral("Ctrl+G"), QStringLiteral("ann_group") },
                { QStringLiteral("Mettre au premier plan"), QStringLiteral("Ctrl+]"),
                    QStringLiteral("ann_bring_to_front") },
                { QStringLiteral("Mettre en arrière-plan"), QStringLiteral("Ctrl+["),
                    QStringLiteral("ann_send_to_back") },
                { QStringLiteral("Dégrouper"), QStringLiteral("Ctrl+Shift+G"), QStringLiteral("ann_ungroup") },
            } },
        { QStringLiteral("🛠️ Outils"),
            {
                { QStringLiteral("Éditer / Sélection"), QStringLiteral("E"), QStringLiteral("tool_edit") },
                { QStringLiteral("Prélèvement"), QStringLiteral("A"), QStringLiteral("tool_prelevement") },
                { QStringLiteral("Sondage Visuel (SV)"), QStringLiteral("S"), QStringLiteral("tool_sv") },
                { QStringLiteral("Sondage Destructif (SD)"), QStringLiteral("D"), QStringLiteral("tool_sd") },
                { QStringLiteral("ZPSO"), QStringLiteral("X"), QStringLiteral("tool_zpso") },
                { QStringLiteral("Texte"), QStringLiteral("T"), QStringLiteral("tool_text") },
                { QStringLiteral("Zone / Pièce"), QStringLiteral("W"), QStringLiteral("tool_zone") },
                { QStringLiteral("Forme"), QStringLiteral("F"), QStringLiteral("tool_shape") },
                { QStringLiteral("Logo"), QStringLiteral("L"), QStringLiteral("tool_logo") },
                { QStringLiteral("Amiante"), QStringLiteral("Y"), QStringLiteral("tool_amiante") },
                { QStringLiteral("Surbrillance"), QStringLiteral("Z"), QStringLiteral("tool_highlight") },
                { QStringLiteral("Rogner Image"), QStringLiteral("C"), QStringLiteral("tool_crop") },
            } },
        { QStringLiteral("🖼️ Navigation"),
            {
                { QStringLiteral("Zoom avant"), QStringLiteral("Molette vers le haut"), QString() },
                { QStringLiteral("Zoom arrière"), QStringLiteral("Molette vers le bas"), QString() },
                { QStringLiteral("Panoramique"), QStringLiteral("Clic molette + glisser"), QString() },
                { QStringLiteral("Ajuster à la vue"), QStringLiteral("Double-clic"), QString() },
            } },
        { QStringLiteral("⚡ Productivité"),
            {
                { QStringLiteral("Basculer Éditer/Prélèvement"), QStringLiteral("Espace"), QString() },
            } },
    };
    return table;
}

QString ShortcutsCheatSheet::theme_for_parent(QWidget *parent)
{
    return theme_of_window(parent);
}

ShortcutsCheatSheet::ShortcutsCheatSheet(QWidget *parent)
    : ShortcutsCheatSheet(theme_for_parent(parent), parent)
{ }

ShortcutsCheatSheet::ShortcutsCheatSheet(const QString &theme_name, QWidget *parent)
    : QDialog(parent)
{
    _build(THEMES.contains(theme_name) ? theme_name : QString::fromLatin1(DEFAULT_THEME));
}

QString ShortcutsCheatSheet::_color(const QString &key, const QString &fallback) const
{
    return palette_colors.value(key, fallback);
}

void ShortcutsCheatSheet::_build(const QString &theme_name)
{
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

    auto *search_row = new QHBoxLayout;
    auto *search_label = new QLabel(QStringLiteral("🔍 Rechercher :"), this);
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
    content->setObjectName(QStringLiteral("CheatSheetContent"));
    content->setStyleSheet(QStringLiteral("QWidget#CheatSheetContent { background: transparent; }"));
    auto *content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(15);
    for (const Category &category : categories()) {
        QFrame *frame = _build_category(category);
        frame->setParent(content);
        content_layout->addWidget(frame);
        shortcut_items.append(frame);
    }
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

QFrame *ShortcutsCheatSheet::_build_category(const Category &category)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("CategorySection"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#CategorySection { background-color: %1; border: 1px solid %2; "
                       "border-radius: 8px; padding: 10px; }")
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

QWidget *ShortcutsCheatSheet::_build_row(const Entry &entry)
{
    auto *row = new QWidget;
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

    auto *key = new QLabel(row);
    key->setTextFormat(Qt::PlainText);
    key->setAlignment(Qt::AlignCenter);
    if (entry.shortcut.isEmpty()) {
        key->setText(QStringLiteral("—"));
        key->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(_color(QStringLiteral("text_dim"))));
    } else {
        key->setText(entry.shortcut);
        key->setStyleSheet(QStringLiteral("font-size: 11px; font-family: Consolas, \"Courier New\", monospace; "
                                          "color: %1; background-color: %2; padding: 4px 8px; "
                                          "border-radius: 4px; border: 1px solid %3;")
                               .arg(_color(QStringLiteral("text_dim")), _color(QStringLiteral("bg_main")),
                                   _color(QStringLiteral("border"))));
    }
    layout->addWidget(key, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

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
            const bool shown = text.isEmpty() || widget->property(ACTION_NAME_PROPERTY).toString().contains(wanted)
                || widget->property(ACTION_ID_PROPERTY).toString().toLower().contains(wanted);
            widget->setVisible(shown);
            any_shown = any_shown || shown;
        }
        frame->setVisible(any_shown);
    }
}
