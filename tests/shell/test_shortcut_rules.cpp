/*
 * Checks which actions hold keys on each tab, and when two of them, or one of them and a key the
 * program keeps, collide. Both tests are table-driven: the _data slot fills the rows and QTest
 * runs the matching slot once per row. In clashes(), a row's script becomes a map of changed keys
 * through keys_from, goes to find_shortcut_clash, and the result is flattened to one line of text
 * for comparison. Ids left out of a script keep their default keys, so a row need only name what
 * it moves.
 */
#include "foundation/constants.h"
#include "shell/shortcut_rules.h"
#include "support/test_registry.h"

#include <QTest>

Q_DECLARE_METATYPE(TabType)

namespace {

// "id=key;id=key" into the key map the check takes.
QHash<QString, QString> keys_from(const QString &script)
{
    // An empty script gives an empty map. "ann_copy=" inserts the id with an empty value, which is
    // not the same as leaving the id out: the first takes the key away, the second keeps the
    // default.
    QHash<QString, QString> keys;
    for (const QString &pair : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first '=' splits the pair, so "a=b=c" gives the id "a" and the key "b=c". A
        // repeated id keeps its last key.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        keys.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return keys;
}

} // namespace

class TestShortcutRules : public QObject
{
    Q_OBJECT

private slots:
    void holders_per_tab_data()
    {
        QTest::addColumn<TabType>("tab");
        QTest::addColumn<QStringList>("ids");
        // The plan tab also holds ann_redo_alt, in spite of its prefix, so its key counts on both
        // tabs.
        QTest::newRow("plan") << TabType::PLAN
                              << QStringList { "file_new_blank", "file_open", "file_save_as", "file_export_image",
                                     "plan_undo", "plan_redo", "ann_redo_alt" };
        QTest::newRow("annotation") << TabType::ANNOTATOR
                                    << QStringList { "file_new_blank", "file_open", "file_save_as", "file_export_image",
                                           "ann_undo", "ann_redo", "ann_redo_alt", "ann_delete", "ann_copy",
                                           "ann_paste", "ann_paste_inplace", "ann_duplicate", "ann_duplicate_offset",
                                           "ann_deselect_all", "ann_group", "ann_ungroup", "ann_select_all",
                                           "ann_rename", "ann_bring_to_front", "ann_send_to_back", "tool_crop" };
    }
    void holders_per_tab()
    {
        QFETCH(TabType, tab);
        QFETCH(QStringList, ids);
        // QCOMPARE on lists checks the order as well as the members, so a new action has to be
        // added to the table at the same place.
        QCOMPARE(actions_holding_keys_on_tab(tab), ids);
        for (const QString &id : ids)
            QVERIFY2(has_action(id), qPrintable(id));
    }

    void clashes_data()
    {
        QTest::addColumn<QString>("keys");
        // At most one clash comes back: with S on three tools, only the first two are named.
        QTest::addColumn<QString>("clash"); // "key|first|second", empty for none
        QTest::newRow("defaults") << QString() << QString();
        // plan_undo is held on the plan tab only and ann_undo on the annotation tab only, so one
        // key can serve both.
        QTest::newRow("Ctrl+Z on both undo rows") << "plan_undo=Ctrl+Z;ann_undo=Ctrl+Z" << QString();
        // The tool keys act on the annotation tab, beside its actions.
        QTest::newRow("tool letter reused") << "tool_edit=S;tool_sv=S;tool_plomb=S"
                                            << "S|Outil\u00a0: Éditer / Sélection|Outil\u00a0: Sondage Visuel (SV)";
        QTest::newRow("tool letter on the crop key") << "tool_edit=C"
                                                     << "C|Outil\u00a0: Éditer / Sélection|Rogner Image";
        // The names come in the check's own order, not the script's: Dupliquer precedes the tool
        // whose key was changed.
        QTest::newRow("tool key on an edit action") << "tool_highlight=Ctrl+D"
                                                    << "Ctrl+D|Dupliquer|Outil\u00a0: Surbrillance";
        // tool_plomb is not in the script, yet it still clashes through its default P.
        QTest::newRow("lead letter keeps its key") << "tool_text=P"
                                                   << "P|Outil\u00a0: Texte|Outil\u00a0: Plomb";
        // ann_redo has to move away, or the tool would clash with it on Ctrl+Y; what is left on
        // that key acts on the plan tab only.
        QTest::newRow("tool key on a plan action")
            << "tool_edit=Ctrl+Y;ann_redo=Ctrl+Shift+Y" << QString(); // the plan's redo holds no key on tab 1
        // Both changes are weighed together; checked one at a time, each letter would still seem
        // taken by the other tool.
        QTest::newRow("tool letters swapped") << "tool_edit=A;tool_prelevement=E" << QString();
        QTest::newRow("emptied keys") << "ann_copy=;ann_group=;ann_undo=" << QString();
        QTest::newRow("annotation key on a plan action")
            << "plan_redo=Ctrl+C" << QString(); // the copy action holds no key on the plan tab
        QTest::newRow("Ctrl+D for Grouper") << "ann_group=Ctrl+D"
                                            << "Ctrl+D|Dupliquer|Grouper";
        QTest::newRow("Ctrl+Y for Annuler") << "ann_undo=Ctrl+Y"
                                            << "Ctrl+Y|Annuler|Rétablir";
        QTest::newRow("F1 for a file action") << "file_export_image=F1"
                                              << "F1|Enregistrer \"Image\"|Raccourcis Clavier";
        QTest::newRow("Ctrl+Shift+Z on the plan tab") << "plan_redo=Ctrl+Shift+Z"
                                                      << "Ctrl+Shift+Z|Rétablir (Plan)|Rétablir (alternative)";
        QTest::newRow("file key on an edit action") << "ann_paste=Ctrl+O"
                                                    << "Ctrl+O|Ouvrir un \"Projet\"|Coller";
        QTest::newRow("crop letter on delete") << "ann_delete=C"
                                               << "C|Supprimer|Rogner Image";
        QTest::newRow("rename key taken") << "ann_copy=F2"
                                          << "F2|Copier|Renommer/Éditer";
        // Spellings are brought to one form before they are compared: Delete is reported as Del.
        QTest::newRow("same key, other spelling") << "ann_copy=Delete"
                                                  << "Del|Supprimer|Copier";
        QTest::newRow("plan pair on one key") << "plan_undo=Ctrl+Y"
                                              << "Ctrl+Y|Annuler (Plan)|Rétablir (Plan)";
        // Keys the program keeps: "reserved|key|holder|what it is kept for".
        QTest::newRow("Space for a tool") << "tool_text=Space"
                                          << "reserved|Space|Outil\u00a0: Texte|Basculer Éditer/Prélèvement";
        QTest::newRow("Space on the plan tab is free") << "plan_redo=Space" << QString();
        QTest::newRow("Escape for a tool") << "tool_zone=Esc"
                                           << "reserved|Esc|Outil\u00a0: Zone / Pièce|Abandonner le tracé en cours";
        QTest::newRow("Escape for a file action") << "file_open=Escape"
                                                  << "reserved|Esc|Ouvrir un \"Projet\"|Abandonner le tracé en cours";
        QTest::newRow("Return for a tool") << "tool_sv=Return"
                                           << "reserved|Return|Outil\u00a0: Sondage Visuel (SV)|Terminer le tracé en "
                                              "cours";
        QTest::newRow("keypad Enter for a tool")
            << "tool_sd=Enter"
            << "reserved|Enter|Outil\u00a0: Sondage Destructif (SD)|Terminer le tracé en cours";
        // ann_delete is moved off Del so that no ordinary clash can stand in for the reserved one.
        QTest::newRow("Delete for a tool") << "tool_shape=Del;ann_delete=Ctrl+Shift+X"
                                           << "reserved|Del|Outil\u00a0: Forme|Supprimer la sélection";
        QTest::newRow("Delete for the plan's undo") << "plan_undo=Del"
                                                    << "reserved|Del|Annuler (Plan)|Supprimer la sélection";
        QTest::newRow("Delete kept by its action") << "ann_delete=Delete" << QString();
        QTest::newRow("Ctrl+V for a tool") << "tool_logo=Ctrl+V;ann_paste_inplace=Ctrl+Shift+V"
                                           << "reserved|Ctrl+V|Outil\u00a0: Logo|Coller";
        // Moving ann_undo does not free Ctrl+Z for a tool, but the last row shows that it does for
        // an edit action.
        QTest::newRow("Ctrl+Z for a tool") << "tool_highlight=Ctrl+Z;ann_undo=Ctrl+U"
                                           << "reserved|Ctrl+Z|Outil\u00a0: Surbrillance|Annuler";
        QTest::newRow("Ctrl+Z for an edit action, undo moved") << "ann_group=Ctrl+Z;ann_undo=Ctrl+U" << QString();
    }
    void clashes()
    {
        QFETCH(QString, keys);
        QFETCH(QString, clash);
        const std::optional<ShortcutClash> found = find_shortcut_clash(keys_from(keys));
        if (clash.isEmpty()) {
            QVERIFY2(!found, found ? qPrintable(found->key + " " + found->first + " " + found->second) : "");
            return;
        }
        QVERIFY(found);
        // A plain clash joins to "C|Supprimer|Rogner Image"; a kept key gets "reserved" in front,
        // so the two kinds cannot pass for one another.
        QStringList parts { found->key, found->first, found->second };
        if (found->reserved)
            parts.prepend(QStringLiteral("reserved"));
        QCOMPARE(parts.join(QLatin1Char('|')), clash);
    }
};

QUORVIN_TEST_MAIN(TestShortcutRules)
#include "test_shortcut_rules.moc"
