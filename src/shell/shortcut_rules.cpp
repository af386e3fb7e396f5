/*
 * Says which actions hold keys on each tab and finds the first conflict in a proposed set of
 * shortcuts. The id tables are turned into named holders with parsed keys, which are compared
 * first with each other and then with the keys the program keeps for itself. Tool keys count on
 * the annotation tab only. A clash carries its key as portable text, and the message function
 * converts it to the form the user's system shows. Nothing here changes state, so a check can be
 * repeated freely.
 */
#include "shell/shortcut_rules.h"

#include "foundation/constants.h"

#include <QKeySequence>

namespace {

constexpr const char *BOTH_TABS[] = { "file_new_blank", "file_open", "file_save_as", "file_export_image" };
// The undo pairs are separate because each is checked on its own tab only: plan_undo and ann_undo
// may share a key without a clash.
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

// One claimant of a key on a tab. The id is empty for the cheat sheet entry, which comes from no
// action, and an empty key means no shortcut and is skipped in the checks.
struct Holder
{
    QString id;
    QString name;
    QKeySequence key;
    bool tool = false;
};

QKeySequence portable_key(const QString &text)
{
    // Portable text reads the same under any interface language, whereas native text depends on
    // the system and its translation.
    return QKeySequence(text, QKeySequence::PortableText);
}

// The key dispatcher copies, pastes, undoes and redoes with any of these held with Ctrl,
// before it looks at the tool keys: a tool key among them would never switch its tool.
bool taken_by_dispatcher_before_tools(const QKeySequence &key)
{
    // Leaves out sequences of several strokes, and an empty key, which has no first stroke to
    // read.
    if (key.count() != 1)
        return false;
    const QKeyCombination combination = key[0];
    if (!combination.keyboardModifiers().testFlag(Qt::ControlModifier))
        return false;
    const Qt::Key pressed = combination.key();
    return pressed == Qt::Key_C || pressed == Qt::Key_V || pressed == Qt::Key_Z;
}

QString dispatcher_owner(const QKeySequence &key)
{
    // Call only for a key that taken_by_dispatcher_before_tools accepted: the default case can
    // then only be Z, where Ctrl+Shift+Z gives "Rétablir" and Ctrl+Z "Annuler".
    switch (key[0].key()) {
    case Qt::Key_C:
        return QStringLiteral("Copier");
    case Qt::Key_V:
        return QStringLiteral("Coller");
    default:
        break;
    }
    return key[0].keyboardModifiers().testFlag(Qt::ShiftModifier) ? QStringLiteral("Rétablir")
                                                                  : QStringLiteral("Annuler");
}

} // namespace

const QList<ReservedKey> &reserved_keys()
{
    // Space is reserved on the annotation tab only, since the tool switch passes it on when the
    // plan is shown. Return and Enter are distinct keys in Qt, so each needs its row.
    static const QList<ReservedKey> table {
        { QStringLiteral("Space"), QStringLiteral("Basculer Éditer/Prélèvement"), false, true, {} },
        { QStringLiteral("Esc"), QStringLiteral("Abandonner le tracé en cours"), true, true, {} },
        { QStringLiteral("Return"), QStringLiteral("Terminer le tracé en cours"), true, true, {} },
        { QStringLiteral("Enter"), QStringLiteral("Terminer le tracé en cours"), true, true, {} },
        { QStringLiteral("Del"), QStringLiteral("Supprimer la sélection"), true, true, QStringLiteral("ann_delete") },
    };
    return table;
}

QString shortcut_clash_message(const ShortcutClash &clash)
{
    const QString key = portable_key(clash.key).toString(QKeySequence::NativeText);
    // The places swap here: the program's own use, held in second, is named before the action that
    // asked for the key.
    if (clash.reserved) {
        return QStringLiteral("Le raccourci %1 est réservé à « %2 » : il ne peut pas être attribué à « %3 ».")
            .arg(key, clash.second, clash.first);
    }
    return QStringLiteral("Le raccourci %1 est attribué à « %2 » et à « %3 ».").arg(key, clash.first, clash.second);
}

QStringList actions_holding_keys_on_tab(TabType tab)
{
    QStringList ids;
    append_ids(ids, BOTH_TABS);
    // Both pairs must keep the same length: the conditional needs a single array type for
    // append_ids to deduce its size from.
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
    const QStringList tools = tool_key_ids();
    // The plan comes first, so a clash present on both tabs is reported for the plan.
    for (const TabType tab : { TabType::PLAN, TabType::ANNOTATOR }) {
        QList<Holder> holders;
        // Action order, so the message names the pair the way the menus list them.
        QStringList holding = actions_holding_keys_on_tab(tab);
        if (tab == TabType::ANNOTATOR)
            holding += tools;
        for (const ActionEntry &action : ACTIONS) {
            const QString id = QString::fromLatin1(action.id);
            if (!holding.contains(id))
                continue;
            // An id present with an empty text means the shortcut was removed, so it must not fall
            // back to the default; only an absent id does.
            const QString text = keys.contains(id) ? keys.value(id) : QString::fromUtf8(action.default_shortcut);
            holders.append({ id, QString::fromUtf8(action.text), portable_key(text), tools.contains(id) });
        }

        // Added last, so in a clash between two holders the cheat sheet is the second name.
        holders.append({ QString(), QString::fromUtf8(CHEAT_SHEET_KEY_OWNER),
            portable_key(QString::fromLatin1(CHEAT_SHEET_KEY)), false });

        for (qsizetype i = 0; i < holders.size(); ++i) {
            if (holders.at(i).key.isEmpty())
                continue;
            // Starting after i compares each pair once and keeps the earlier action as the first
            // name.
            for (qsizetype j = i + 1; j < holders.size(); ++j) {
                if (holders.at(j).key == holders.at(i).key)
                    return ShortcutClash { holders.at(i).key.toString(QKeySequence::PortableText), holders.at(i).name,
                        holders.at(j).name, tab, false };
            }
        }

        // Two holders say more than one holder and the program; these come after.
        for (const Holder &holder : std::as_const(holders)) {
            if (holder.key.isEmpty())
                continue;
            for (const ReservedKey &reserved : reserved_keys()) {
                const bool on_tab = tab == TabType::PLAN ? reserved.plan_tab : reserved.annotation_tab;
                // ann_delete may hold Del, its own key; tool_text on Del would be reported.
                if (on_tab && holder.key == portable_key(reserved.key) && holder.id != reserved.own_action_id)
                    return ShortcutClash { reserved.key, holder.name, reserved.owner, tab, true };
            }
            // Only tools are tested, since a menu action such as ann_copy may hold Ctrl+C. A tool
            // set to Ctrl+Shift+V is reported against "Coller".
            if (holder.tool && taken_by_dispatcher_before_tools(holder.key))
                return ShortcutClash { holder.key.toString(QKeySequence::PortableText), holder.name,
                    dispatcher_owner(holder.key), tab, true };
        }
    }
    return std::nullopt;
}
