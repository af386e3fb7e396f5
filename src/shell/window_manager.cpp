/*
 * Carries the main window's layout from one run to the next through QSettings, and colours the
 * Windows title bar for a theme. save_state() and restore_state() share one set of keys and value
 * forms, so a change to one needs the same change in the other. The theme path is separate: it
 * works out the colours from the palette, then hands them to the platform with the native window
 * handle.
 */
#include "shell/window_manager.h"

#include "foundation/logger.h"
#include "foundation/platform_title_bar.h"
#include "shell/ui_main_window.h"

#include <QAction>
#include <QDockWidget>
#include <QSettings>
#include <QTabBar>

#include <exception>

WindowManager::WindowManager(MainWindow *main_window)
    : _main_window(main_window)
{ }

void WindowManager::restore_state()
{
    MainWindow *w = _main_window;
    QSettings store(QString::fromLatin1(ORGANIZATION), QString::fromLatin1(APPLICATION));
    // The dock layout comes back before the left dock's own visibility is set below, because
    // restoreState() can show or hide docks too and would otherwise have the last word.
    const QByteArray docks = store.value(QString::fromLatin1(DOCK_STATE_KEY)).toByteArray();
    if (!docks.isEmpty())
        w->restoreState(docks);
    const QByteArray geometry = store.value(QString::fromLatin1(GEOMETRY_KEY)).toByteArray();
    // A first run and a blob that Qt rejects both end in the default 1280 x 720.
    if (geometry.isEmpty() || !w->restoreGeometry(geometry))
        w->resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    // The flag is kept as text; anything but "true" leaves the window as restored.
    if (store.value(QString::fromLatin1(MAXIMIZED_KEY), QStringLiteral("false")).toString() == QLatin1String("true"))
        w->showMaximized();

    bool ok = false;
    // Text that is no number leaves ok false, and an index past the bar is dropped: with 3 tabs, 0
    // to 2 are taken and 3 is ignored.
    const int tab = store.value(QString::fromLatin1(TAB_KEY), 0).toInt(&ok);
    if (ok && w->tab_bar && tab >= 0 && tab < w->tab_bar->count())
        w->tab_bar->setCurrentIndex(tab);

    if (w->left_tab_dock) {
        w->left_tab_dock->setVisible(store.value(QString::fromLatin1(GESTION_KEY), true).toBool());
        if (w->toggle_gestion_action)
            w->toggle_gestion_action->setChecked(w->left_tab_dock->isVisible());
    }
}

void WindowManager::save_state()
{
    MainWindow *w = _main_window;
    QSettings store(QString::fromLatin1(ORGANIZATION), QString::fromLatin1(APPLICATION));
    const bool maximized = w->isMaximized();
    store.setValue(QString::fromLatin1(MAXIMIZED_KEY), maximized ? QStringLiteral("true") : QStringLiteral("false"));
    // The normal geometry stays from before the window was maximised.
    if (!maximized)
        store.setValue(QString::fromLatin1(GEOMETRY_KEY), w->saveGeometry());
    store.setValue(QString::fromLatin1(DOCK_STATE_KEY), w->saveState());
    store.setValue(QString::fromLatin1(TAB_KEY), w->tab_bar ? w->tab_bar->currentIndex() : 0);
    store.setValue(QString::fromLatin1(GESTION_KEY), w->left_tab_dock && w->left_tab_dock->isVisible());
    store.sync();
}

WindowManager::TitleBarColours WindowManager::title_bar_colours(const QString &theme_name, const ThemePalette &palette)
{
    const bool dark = theme_name == QLatin1String("dark");
    const QString text_fallback = dark ? QStringLiteral("#F0F0F0") : QStringLiteral("#1E1E1E");
    return { dark, title_bar_colour_word(palette.value(QStringLiteral("bg_main"))),
        title_bar_colour_word(palette.value(QStringLiteral("text_main"), text_fallback)) };
}

void WindowManager::apply_theme(const QString &theme_name)
{
#ifdef Q_OS_WIN
    quintptr handle = 0;
    try {
        // winId() creates the native window if there is none yet.
        handle = quintptr(_main_window->winId());
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Erreur lors de la personnalisation de la barre de titre: %1")
                           .arg(QString::fromUtf8(e.what())));
        return;
    }
    const TitleBarColours colours = title_bar_colours(theme_name, THEMES.value(theme_name));
    QString error;
    // A refusal goes to the debug log only; the caller is not told.
    if (!set_title_bar_colours(handle, colours.dark, colours.caption, colours.text, &error))
        logger().debug(QStringLiteral("Impossible de personnaliser la barre de titre Windows: %1").arg(error));
#else
    logger().debug(QStringLiteral("Barre de titre du système conservée pour le thème %1").arg(theme_name));
#endif
}
