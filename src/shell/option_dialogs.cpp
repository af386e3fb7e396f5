/*
 * Runs the preferences and cheat sheet dialogs and brings accepted preferences into the open
 * window. Each dialog is a local object, so it is destroyed when its function returns. The action
 * made here leads back to the cheat sheet function through its trigger.
 */
#include "shell/option_dialogs.h"

#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "plan/plan_drawer_tab.h"
#include "shell/app_context.h"
#include "shell/preferences_dialog.h"
#include "shell/shortcut_rules.h"
#include "shell/shortcuts_cheat_sheet.h"
#include "shell/ui_main_window.h"

#include <QAction>
#include <QKeySequence>

void show_preferences_dialog(MainWindow *main_window)
{
    if (!main_window || !main_window->context)
        return;
    AppContext &context = *main_window->context;
    PreferencesDialog dialog(context.settings_manager.get(), context.project_manager.get(), main_window);
    if (message_box_provider().run_dialog(dialog) != QDialog::Accepted)
        return;
    // The dialog stores its values before it reports acceptance, so these calls come after the new
    // keys are in the settings.
    main_window->apply_shortcuts();
    main_window->update_unified_undo_redo_actions();
    // The grid takes the colours just stored.
    if (main_window->plan_drawer_tab_widget)
        main_window->plan_drawer_tab_widget->draw_grid();
    show_information(main_window, QStringLiteral("Préférences Mises à Jour"),
        QStringLiteral("Certains changements peuvent nécessiter un redémarrage."));
}

void show_shortcuts_cheat_sheet(QWidget *parent)
{
    ShortcutsCheatSheet sheet(parent);
    message_box_provider().run_dialog(sheet);
}

QAction *create_cheat_sheet_action(QWidget *window)
{
    auto *action = new QAction(QString::fromUtf8(CHEAT_SHEET_ACTION_TEXT), window);
    action->setShortcut(QKeySequence(QString::fromLatin1(CHEAT_SHEET_KEY), QKeySequence::PortableText));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(QString::fromUtf8(CHEAT_SHEET_ACTION_TOOLTIP));
    // The window is also the connection's context, so the captured pointer is not used once the
    // window is gone.
    QObject::connect(action, &QAction::triggered, window, [window] { show_shortcuts_cheat_sheet(window); });
    // A shortcut works only for an action attached to a widget; being the window's child is not
    // enough.
    window->addAction(action);
    return action;
}
