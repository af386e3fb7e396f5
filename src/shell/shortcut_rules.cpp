#include "shell/shortcut_rules.h"

#include "foundation/constants.h"

#include <QKeySequence>

namespace {

constexpr const char *BOTH_TABS[] = { "file_new_blank", "file_open", "file_save_as", "file_export_image" };
constexpr const char *PLAN_UNDO_PAIR[] = { "plan_undo", "plan_redo" };
constexpr const char *ANNOTATION_UNDO_PAIR[] = { "ann_undo", "ann_redo" };
// Nothing enables it yet, but it may redo from either tab.
constexpr char ALTERNATIVE_REDO[] = "ann_redo_alt";
// The annotation tab's edit menu from delete to ungroup, then the crop tool.
constexpr const char *ANNOTATION_EDITS[] = { "ann_delete", "ann_copy", "ann_paste", "ann_paste_inplace",
    "ann_duplicate", "ann_duplicate_offset", "ann_deselect_all", "ann_group", "ann_ungroup", "ann_select_all",
    "ann_rename", "ann_bring_to_front", "ann_send_to_back", "tool_crop" };

// Every tool of the palette but the crop tool, whose key belongs to its Image menu action.
constexpr const char *TOOL_KEYS[] = { "tool_edit", "tool_prelevement", "tool_sv", "tool_sd", "tool_zpso", "tool_text",
    "tool_zone", "tool_shape", "tool_logo", "tool_amiante", "tool_plomb", "tool_highlight" };

template <std::size_t N> void append_ids(QStringList &ids, const char *const (&table)[N])
{
    for (const char *id : table)
        ids << QString::fromLatin1(id);
}

struct Holder
{
    QString name;
    QKeySequence key;
};

} // namespace

QStringList actions_holding_keys_on_tab(TabType tab)
{
    QStringList ids;
    append_ids(ids, BOTH_TABS);
    append_ids(ids, tab == TabType::PLAN ? PLAN_UNDO_PAIR : ANNOTATION_UNDO_PAIR);
    ids << QString::fromLatin1(ALTERNATIVE_REDO);
    if (tab == TabType::ANNOTATOR)
        append_ids(ids, ANNOTATION_EDITS);
    return ids;
}

QStringList tool_key_ids()
{
    QStringList ids;
    append_ids(ids, TOOL_KEYS);
    return ids;
}

std::optional<ShortcutClash> find_shortcut_clash(const QHash<QString, QString> &keys)
{
    for (const TabType tab : { TabType::PLAN, TabType::ANNOTATOR }) {
        QList<Holder> holders;
        // Action order, so the message names the pair the way the menus list them.
        QStringList holding = actions_holding_keys_on_tab(tab);
        if (tab == TabType::ANNOTATOR)
            holding += tool_key_ids();
        for (const ActionEntry &action : ACTIONS) {
            const QString id = QString::fromLatin1(action.id);
            if (!holding.contains(id))
                continue;
            const QString text = keys.contains(id) ? keys.value(id) : QString::fromUtf8(action.default_shortcut);
            holders.append({ QString::fromUtf8(action.text), QKeySequence(text, QKeySequence::PortableText) });
        }
        holders.append({ QString::fromUtf8(CHEAT_SHEET_KEY_OWNER),
            QKeySequence(QString::fromLatin1(CHEAT_SHEET_KEY), QKeySequence::PortableText) });

        for (qsizetype i = 0; i < holders.size(); ++i) {
            if (holders.at(i).key.isEmpty())
                continue;
            for (qsizetype j = i + 1; j < holders.size(); ++j) {
                if (holders.at(j).key == holders.at(i).key)
                    return ShortcutClash { holders.at(i).key.toString(QKeySequence::PortableText), holders.at(i).name,
                        holders.at(j).name, tab };
            }
        }
    }
    return std::nullopt;
}
