/*
 * Gives the editor what it needs from the window: group actions switched on or off, image
 * adjustments enabled, and a styled welcome screen. Actions or a panel that do not exist are
 * skipped.
 */
#include "shell/ui_main_window.h"

#include "panels/image_adjustment_panel.h"
#include "shell/app_context.h"
#include "shell/welcome_screen_widget.h"
#include "shell/welcome_style.h"

#include <QAction>

void MainWindow::editor_set_group_actions_enabled(bool can_group, bool can_ungroup)
{
    if (group_action)
        group_action->setEnabled(can_group);
    if (ungroup_action)
        ungroup_action->setEnabled(can_ungroup);
}

void MainWindow::editor_enable_image_adjustments()
{
    if (image_adj_panel)
        image_adj_panel->update_state(true);
}

QWidget *MainWindow::editor_make_welcome_screen(QWidget *viewport)
{
    auto *screen = new WelcomeScreenWidget(context.get(), viewport);
    screen->setObjectName(QStringLiteral("WelcomeScreenWidget"));
    // Qt paints a style sheet's background on a custom widget only with this attribute.
    screen->setAttribute(Qt::WA_StyledBackground, true);
    screen->setStyleSheet(welcome_style_sheet(welcome_theme_name(context.get())));
    return screen;
}
