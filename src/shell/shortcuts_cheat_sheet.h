#pragma once

#include "foundation/json.h"
#include "foundation/theme.h"

#include <QDialog>
#include <QList>
#include <QString>

class QFrame;
class QLineEdit;

// The help window that lists the keyboard and mouse shortcuts in five categories, filtered as
// the user types. The keys are those in force, as the preferences of the parent main window set
// them (the defaults elsewhere), named as the menus name them; a key that acts on one tab only
// is marked with that tab.
class ShortcutsCheatSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MINIMUM_WIDTH = 700;
    static constexpr int MINIMUM_HEIGHT = 600;

    // Where a key acts.
    enum class Scope { BothTabs, PlanTab, AnnotationTab };

    // One line of the sheet: a key, or what the mouse does, or neither (a dash); an empty id
    // belongs to no action.
    struct Entry
    {
        QString name;
        // Qt's portable form ("Ctrl+Shift+N"), the default for an action; empty for a gesture or
        // no key.
        QString key;
        QString gesture;
        QString action_id;
        Scope scope = Scope::BothTabs;
    };
    struct Category
    {
        QString title;
        QList<Entry> entries;
    };
    static const QList<Category> &categories();
    // What the row shows right of the name: the key in Qt's native text (the menus' naming,
    // "Ctrl+Maj+N" and "Suppr" with Qt's French catalogue), else the gesture; empty for a dash.
    // An action's key is the one saved shortcuts give it (an absent id: its default).
    static QString shown_shortcut(const Entry &entry, const Json &saved_shortcuts = Json::object());
    // The mark of a key that acts on one tab only ("Plan", "Annotation"); empty for both tabs
    // and for rows without a key.
    static QString tab_mark(const Entry &entry);

    // The palette of the "theme" setting when the parent is the main window with a context,
    // else the dark one.
    explicit ShortcutsCheatSheet(QWidget *parent = nullptr);
    // The palette of the named theme ("dark" for a name the table lacks).
    // The defaults' keys unless saved shortcuts are given.
    ShortcutsCheatSheet(const QString &theme_name, QWidget *parent, const Json &shortcuts = Json::object());

    // Shows the rows whose lower-case name or id contains the text in lower case; category
    // titles show only while the text is empty, frames only while a widget of theirs shows.
    void _filter_shortcuts(const QString &text);

    // The theme the sheet takes for the parent.
    static QString theme_for_parent(QWidget *parent);

    ThemePalette palette_colors;
    QLineEdit *search_edit = nullptr;
    // The five category frames, in order.
    QList<QFrame *> shortcut_items;
    // The keys set in the preferences that the sheet shows.
    Json saved_shortcuts = Json::object();

private:
    void _build(const QString &theme_name);
    QFrame *_build_category(const Category &category);
    QWidget *_build_row(const Entry &entry);
    QString _color(const QString &key, const QString &fallback = QStringLiteral("#FFFFFF")) const;
};
