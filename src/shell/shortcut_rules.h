#pragma once

#include "foundation/tab_type.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Which actions hold their keys on which tab, and the keys no setting can move. Keys act
// window-wide, and two enabled actions holding one key cancel each other, so only the shown
// tab's actions may hold theirs; the key set-up and the preferences' duplicate check both
// follow this one rule.

// The cheat sheet's entry: its key is fixed, it holds it on both tabs and is not among the
// configurable actions.
inline constexpr char CHEAT_SHEET_ACTION_TEXT[] = "⌨ Raccourcis Clavier...";
inline constexpr char CHEAT_SHEET_ACTION_TOOLTIP[] = "Affiche la liste complète des raccourcis clavier (F1)";
inline constexpr char CHEAT_SHEET_KEY[] = "F1";
// How the cheat sheet's entry is named when its key clashes with another.
inline constexpr char CHEAT_SHEET_KEY_OWNER[] = "Raccourcis Clavier";

// The action ids that hold their keys while the tab is shown, in the order the main window
// creates its actions: the file actions and the alternative redo on both tabs; the plan's
// undo pair on the plan tab; on the annotation tab its undo pair, every action of its edit
// menu and the crop tool. The plain save holds its key nowhere.
QStringList actions_holding_keys_on_tab(TabType tab);

// The annotation tools that have no action of their own: the key dispatcher switches to them
// by their keys (stored or default) on the annotation tab, unless a text field has the focus.
// In the order of the action table.
QStringList tool_key_ids();

// A key the program keeps for itself on a tab, whatever the preferences say: Space switches
// between the edit and sample tools, Escape abandons what is being drawn, Return and Enter
// finish it, Delete deletes the selection (on the annotation tab through the delete action,
// whose key it is by default). An action or a tool given one of them would take it away, or
// never get it.
struct ReservedKey
{
    QString key; // portable text
    QString owner; // what it does, as the cheat sheet names it
    bool plan_tab = false;
    bool annotation_tab = false;
    // The action that may hold it, since that is what it does there; empty for none.
    QString own_action_id;
};
const QList<ReservedKey> &reserved_keys();

// Two holders of one key on one tab.
struct ShortcutClash
{
    QString key; // portable text
    QString first; // names of the two holders, in action order; the cheat sheet's last
    QString second; // for a reserved key, what the program keeps it for
    TabType tab = TabType::PLAN;
    // The key is one the program keeps for itself (reserved_keys, or the Ctrl keys by which
    // the key dispatcher copies, pastes, undoes and redoes from any focus).
    bool reserved = false;
};

// The first key that two holders would share on one tab, the plan tab checked first: the
// tab's actions, on the annotation tab also the tool keys, and the cheat sheet's fixed key
// on both; before them, any of these given a key the program keeps for itself. keys maps
// action ids to portable key texts ("" for none); an id it lacks counts at its default key.
// Empty keys never clash.
std::optional<ShortcutClash> find_shortcut_clash(const QHash<QString, QString> &keys);

// The sentence the preferences show for a clash, keys named as the menus name them.
QString shortcut_clash_message(const ShortcutClash &clash);
