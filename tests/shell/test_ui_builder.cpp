/*
 * Checks the main window's docks against a real MainWindow built by MainWindowFixture: title bars,
 * widths, placement, saved layout, content swaps, fading and icon paths. Widths take one path that
 * several tests follow: a dock resize is reported through widthChanged, clamped, and written to
 * the settings under PROPERTIES_WIDTH_KEY, from which the next window opens. Qt Test runs the
 * slots in their order of declaration, and the opening width test depends on this because windows
 * share a saved dock layout. Layout and tooltips settle through the event loop, so such checks
 * wait with QTRY macros, while events sent straight to a dock take effect before the next line.
 */
#include "annotator/annotator_tab.h"
#include "foundation/app_settings_manager.h"
#include "panels/image_adjustment_panel.h"
#include "panels/properties_manager.h"
#include "plan/plan_drawer_tab.h"
#include "shell/app_context.h"
#include "shell/dock_widgets.h"
#include "shell/navigator_view.h"
#include "shell/ui_builder.h"
#include "shell/ui_main_window.h"
#include "support/dock_look.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include <algorithm>

namespace {

// Plain values copied out of a window, so they can still be compared after that window is
// destroyed.
struct DockLayout
{
    Qt::DockWidgetArea area;
    bool hidden;
    QStringList tabified_with;
};

// Names its tab neighbours by objectName, because the docks of two windows are different objects
// and their pointers could never match.
DockLayout layout_of(MainWindow &w, QDockWidget *dock)
{
    QStringList names;
    for (QDockWidget *other : w.tabifiedDockWidgets(dock))
        names << other->objectName();
    // Sorted so that two layouts compare equal whatever order the neighbours are listed in.
    names.sort();
    return { w.dockWidgetArea(dock), dock->isHidden(), names };
}

// Hands the widget a resize event without changing its geometry: widget->width() keeps its old
// value and only the event carries the new one. This lets a test report widths the real layout
// would refuse, such as 400 or 120. The event is handled before the call returns, so the settings
// can be read at once.
void send_resize(QWidget *widget, int width)
{
    QResizeEvent event(QSize(width, 300), widget->size());
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestUIBuilder : public QObject
{
    Q_OBJECT

private slots:
    // First: later windows of this run restore the dock layout the earlier ones saved.
    void properties_dock_opens_at_its_width_setting();
    void dock_titles_are_elided_before_their_buttons_data();
    void dock_titles_are_elided_before_their_buttons();
    void dock_title_bars_hold_their_buttons_data();
    void dock_title_bars_hold_their_buttons();
    void docks_are_named_placed_and_tabified();
    void dock_layout_survives_a_saved_state();
    void stored_width_is_clamped_data();
    void stored_width_is_clamped();
    void width_drags_are_written_in_steps();
    void floating_dock_reports_no_width();
    void content_swap_detaches_without_deleting();
    void floating_dock_fades_in();
    void icon_path_and_theme();
};

void TestUIBuilder::properties_dock_opens_at_its_width_setting()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Establishes the starting point: the setting must already resolve to the default width,
    // otherwise the comparison of the dock's width below would prove nothing.
    QCOMPARE(UIBuilder::preferred_properties_width(
                 f.context.settings_manager->get(QString::fromLatin1(UIBuilder::PROPERTIES_WIDTH_KEY))),
        UIBuilder::PROPERTIES_DEFAULT_WIDTH);
    // Neither the adjustment dock, which shares the place, nor the first layout of the window
    // decides the width; and what they gave on the way is not written as the user's width.
    QTRY_COMPARE(w.properties_dock->width(), UIBuilder::PROPERTIES_DEFAULT_WIDTH);
    // Once this is false the opening width has been applied. The setting is then read again to
    // show that the passing widths of the first layout were not stored.
    QVERIFY(!w.properties_dock->opening_width_pending());
    QCOMPARE(UIBuilder::preferred_properties_width(
                 f.context.settings_manager->get(QString::fromLatin1(UIBuilder::PROPERTIES_WIDTH_KEY))),
        UIBuilder::PROPERTIES_DEFAULT_WIDTH);
}

// Six rows, two themes by three widths. At 190 and 220 px only "Sondage" is expected, at 360 px
// the full title. Qt Test turns the char literals into QString as UTF-8, which keeps the accents
// intact.
void TestUIBuilder::dock_titles_are_elided_before_their_buttons_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");
    for (const char *theme : { "dark", "light" }) {
        QTest::newRow(qPrintable(QStringLiteral("%1 190").arg(QLatin1String(theme)))) << theme << 190 << "Sondage";
        QTest::newRow(qPrintable(QStringLiteral("%1 220").arg(QLatin1String(theme)))) << theme << 220 << "Sondage";
        QTest::newRow(qPrintable(QStringLiteral("%1 360").arg(QLatin1String(theme))))
            << theme << 360 << "Propriétés - Sondage";
    }
}

// "Propriétés - Sondage" at 190 px: the title gives up its "Propriétés - " before the float
// and close buttons, and the whole title shows as the title bar's tooltip, never over the dock's
// content.
void TestUIBuilder::dock_titles_are_elided_before_their_buttons()
{
    QFETCH(QString, theme);
    QFETCH(int, width);
    QFETCH(QString, shown);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    // The setting comes first because apply_theme() takes the theme from it, and both come before
    // any measuring since a style sheet can change fonts and spacing.
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    w.apply_theme();
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    PropertiesDockWidget &dock = *w.properties_dock;
    const QString title = QStringLiteral("Propriétés - Sondage");
    dock.setWindowTitle(title);
    // resizeDocks() only asks the layout for a width, so the next line waits until the dock really
    // has it; the shown title depends on that width.
    w.resizeDocks({ &dock }, { width }, Qt::Horizontal);
    QTRY_COMPARE(dock.width(), width);

    QCOMPARE(dock.shown_title(), shown);
    // Starts at the dock's right edge and moves left to the nearest button, giving the limit the
    // title must stay short of. The two names are those Qt gives the buttons of a QDockWidget, and
    // a hidden button fails the test because its geometry would mean nothing.
    int buttons_left = dock.width();
    for (const char *name : { "qt_dockwidget_closebutton", "qt_dockwidget_floatbutton" }) {
        auto *button = dock.findChild<QAbstractButton *>(QString::fromLatin1(name));
        QVERIFY(button && button->isVisible());
        buttons_left = std::min(buttons_left, button->geometry().left());
    }
    QVERIFY2(TitledDock::TITLE_PADDING + dock.fontMetrics().horizontalAdvance(shown) < buttons_left, qPrintable(shown));

    // A point 4 px into the title text and 8 px down, so inside the title bar.
    const QPoint on_title(TitledDock::TITLE_PADDING + 4, 8);
    QHelpEvent on_bar(QEvent::ToolTip, on_title, dock.mapToGlobal(on_title));
    QVERIFY(QCoreApplication::sendEvent(&dock, &on_bar));
    QTRY_COMPARE(QToolTip::text(), title);
    // The title's tooltip must be gone before the content is probed, or the last check could see
    // this one still showing.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QPoint on_content(20, dock.height() - 20);
    QHelpEvent on_page(QEvent::ToolTip, on_content, dock.mapToGlobal(on_content));
    QCoreApplication::sendEvent(&dock, &on_page);
    // The content may show a tooltip of its own; only the dock's title is ruled out there.
    QVERIFY(!QToolTip::isVisible() || QToolTip::text() != title);
}

void TestUIBuilder::dock_title_bars_hold_their_buttons_data()
{
    // The rows come from the shared helper, which has to provide the "theme" and "width" columns
    // fetched by the test.
    add_dock_look_rows();
}

// Every dock title of the window at the dock's usual and narrowest widths: the float and close
// buttons inside the bar and clear of each other, the title before them, and a title cut only
// where not even the words after its "Propriétés - " fit.
void TestUIBuilder::dock_title_bars_hold_their_buttons()
{
    QFETCH(QString, theme);
    QFETCH(int, width);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    w.apply_theme();
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Leaves the plan tab, index 0, on which the window starts with the adjustment dock hidden.
    w.tab_bar->setCurrentIndex(1);
    // Screenshots are written only when this variable is set; otherwise the string is empty and
    // the images are skipped.
    const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    // Sets a title, waits for the width, then gathers the faults of the title bar. A failed check
    // in here returns from the lambda only: the failure is recorded and the loop goes on to the
    // next title.
    const auto check = [&](TitledDock *dock, const QString &title) {
        dock->setWindowTitle(title);
        w.resizeDocks({ dock }, { width }, Qt::Horizontal);
        QTRY_COMPARE(dock->width(), width);
        const QString shown = dock->shown_title();
        const QStringList faults = title_bar_faults(dock, shown);
        if (!dir.isEmpty())
            dock->grab(QRect(0, 0, dock->width(), 48))
                .save(QStringLiteral("%1/title_%2_%3_%4.png").arg(dir, title, theme).arg(width));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    };
    // Several panels may share a title, so duplicates are dropped. The size check keeps the loop
    // from passing on an empty or nearly empty map.
    QStringList titles = w.properties_manager->panel_title_map.values();
    titles.removeDuplicates();
    QVERIFY(titles.size() > 10);
    for (const QString &title : std::as_const(titles))
        check(w.properties_dock, title);
    // The dock shares its place with the properties dock, so it must be both shown and brought to
    // the front before its title bar and controls can be measured.
    w.adjustment_dock->show();
    w.adjustment_dock->raise();
    auto *adjustment = qobject_cast<TitledDock *>(w.adjustment_dock);
    QVERIFY(adjustment);
    check(adjustment, QStringLiteral("Ajustement de l'Image"));
    // Its controls fit its narrowest width, their texts whole.
    QWidget *controls = adjustment->widget();
    // Waits for both lists to empty, since a new dock width reaches the nested controls only as
    // their layouts are processed.
    QTRY_VERIFY(button_texts_cut(controls).isEmpty() && widgets_past_edge(controls, controls->width()).isEmpty());
    QVERIFY2(button_texts_cut(controls).isEmpty(), qPrintable(button_texts_cut(controls).join(QStringLiteral(", "))));
    if (!dir.isEmpty())
        adjustment->grab().save(QStringLiteral("%1/adjustment_dock_%2_%3.png").arg(dir, theme).arg(width));
}

void TestUIBuilder::docks_are_named_placed_and_tabified()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.tools_dock->objectName(), QStringLiteral("ToolsDock"));
    QCOMPARE(w.tools_dock->windowTitle(), QStringLiteral("Outils"));
    QCOMPARE(w.properties_dock->objectName(), QStringLiteral("PropertiesDock"));
    QCOMPARE(w.properties_dock->windowTitle(), QStringLiteral("Propriétés"));
    QCOMPARE(w.adjustment_dock->objectName(), QStringLiteral("AdjustmentDock"));
    QCOMPARE(w.adjustment_dock->windowTitle(), QStringLiteral("Ajustement de l'Image"));
    QCOMPARE(w.adjustment_dock->widget(), w.image_adj_panel);
    QCOMPARE(w.left_tab_dock->objectName(), QStringLiteral("LeftTabDock"));
    QCOMPARE(w.left_tab_dock->windowTitle(), QStringLiteral("Gestion"));
    QCOMPARE(w.left_tab_dock->widget(), w.left_tabs_widget);
    // The casts give the list a single element type, as the two docks are of different classes.
    for (QDockWidget *dock : { static_cast<QDockWidget *>(w.tools_dock), static_cast<QDockWidget *>(w.properties_dock) })
        QCOMPARE(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    QCOMPARE(w.dockWidgetArea(w.tools_dock), Qt::LeftDockWidgetArea);
    QCOMPARE(w.dockWidgetArea(w.left_tab_dock), Qt::LeftDockWidgetArea);
    QCOMPARE(w.dockWidgetArea(w.properties_dock), Qt::RightDockWidgetArea);
    QCOMPARE(w.dockWidgetArea(w.adjustment_dock), Qt::RightDockWidgetArea);
    QVERIFY(w.tabifiedDockWidgets(w.properties_dock).contains(w.adjustment_dock));
    QVERIFY(w.tabifiedDockWidgets(w.tools_dock).contains(w.left_tab_dock));
    // The start on the plan tab hid the adjustments and Gestion; the other two are raised.
    QCOMPARE(w.tab_bar->currentIndex(), 0);
    QVERIFY(w.adjustment_dock->isHidden());
    QVERIFY(w.left_tab_dock->isHidden());
    // isHidden() stays false for a dock lying behind its tab neighbour. A non-empty visible region
    // is what shows that the dock is in front.
    QVERIFY(!w.tools_dock->visibleRegion().isEmpty());
    QVERIFY(!w.properties_dock->visibleRegion().isEmpty());
    QCOMPARE(w.properties_dock->minimumWidth(), UIBuilder::PROPERTIES_MIN_WIDTH);
    // The window starts on the plan tab, so the tools dock must hold the plan's palette.
    QCOMPARE(w.tools_dock->content_widget(), w.plan_drawer_tab_widget->get_tools_widget());
    // The properties manager fills the properties dock; Gestion holds the plan's navigator only.
    QVERIFY(w.properties_manager);
    QCOMPARE(w.properties_dock->content_widget(), static_cast<QWidget *>(w.properties_manager));
    QCOMPARE(w.left_tabs_widget->count(), 1);
    QCOMPARE(w.left_tabs_widget->tabText(0), QStringLiteral("Navigateur"));
    QCOMPARE(w.left_tabs_widget->widget(0), w.plan_navigator_view);
}

// Saves the layout of one window and restores it into a second. The inner block destroys the first
// window before the second is built. restoreState() matches docks by objectName, so renaming a
// dock breaks its saved layouts.
void TestUIBuilder::dock_layout_survives_a_saved_state()
{
    QByteArray state;
    QList<DockLayout> before;
    {
        MainWindowFixture f;
        MainWindow &w = *f.window;
        // Moves away from the starting layout, so a second window that ignored the state would not
        // match by chance.
        w.tab_bar->setCurrentIndex(1);
        w.adjustment_dock->show();
        state = w.saveState();
        for (QDockWidget *dock : { static_cast<QDockWidget *>(w.tools_dock), static_cast<QDockWidget *>(w.properties_dock),
                 w.adjustment_dock, w.left_tab_dock })
            before << layout_of(w, dock);
    }
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QVERIFY(w.restoreState(state));
    int i = 0;
    // Must list the docks in the same order as the loop above, because before[i] is matched by
    // position alone.
    for (QDockWidget *dock : { static_cast<QDockWidget *>(w.tools_dock), static_cast<QDockWidget *>(w.properties_dock),
             w.adjustment_dock, w.left_tab_dock }) {
        const DockLayout now = layout_of(w, dock);
        QCOMPARE(now.area, before[i].area);
        QCOMPARE(now.hidden, before[i].hidden);
        QCOMPARE(now.tabified_with, before[i].tabified_with);
        ++i;
    }
    // A new window starts with this dock hidden, so its being shown can only come from the
    // restored state.
    QVERIFY(!w.adjustment_dock->isHidden());
}

// Numbers are held between 190 and 360, and what cannot be read as a number gives 230.
void TestUIBuilder::stored_width_is_clamped_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("width");
    QTest::newRow("500") << QByteArray("500") << 360;
    QTest::newRow("100") << QByteArray("100") << 190;
    // Zero counts as no stored width and gives 230, whereas -40 below is a number under the range
    // and gives 190.
    QTest::newRow("0") << QByteArray("0") << 230;
    QTest::newRow("250") << QByteArray("250") << 250;
    QTest::newRow("negative") << QByteArray("-40") << 190;
    // The fraction is cut, not rounded: 275.8 gives 275, where rounding would give 276.
    QTest::newRow("real") << QByteArray("275.8") << 275;
    QTest::newRow("empty text") << QByteArray("\"\"") << 230;
    QTest::newRow("not a number") << QByteArray("\"abc\"") << 230;
    QTest::newRow("number as text") << QByteArray("\"300\"") << 300;
    QTest::newRow("missing") << QByteArray("null") << 230;
    QTest::newRow("list") << QByteArray("[300]") << 230;
    // Far beyond the range of int, so the limit has to be applied before the conversion to int,
    // which C++ leaves undefined for such a value.
    QTest::newRow("huge") << QByteArray("1e300") << 360;
}

// Needs no window: the function takes the parsed JSON value directly, in the form the settings
// manager returns.
void TestUIBuilder::stored_width_is_clamped()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, width);
    QCOMPARE(UIBuilder::preferred_properties_width(Json::parse(stored.toStdString())), width);
}

void TestUIBuilder::width_drags_are_written_in_steps()
{
    MainWindowFixture f;
    f.window->show(); // the widths reported before the dock first shows are the layout's
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTRY_VERIFY(!f.window->properties_dock->opening_width_pending());
    UIBuilder &b = *f.window->builder;
    AppSettingsManager &settings = *f.context.settings_manager;
    const QString key = QString::fromLatin1(UIBuilder::PROPERTIES_WIDTH_KEY);
    // The setting and the builder's last saved width are set together, because the step is
    // measured from the latter.
    settings.set(key, 230);
    b.last_saved_properties_width = 230;

    // From 230, a report of 232 is a change of 2 and is not written, while 234 is a change of 4
    // and is.
    send_resize(f.window->properties_dock, 232);
    QCOMPARE(settings.get_int(key), 230);
    send_resize(f.window->properties_dock, 234);
    QCOMPARE(settings.get_int(key), 234);
    // The width is clamped before it is stored: 400 is written as 360, and the builder remembers
    // 360 as well, so the next step is measured from the stored value. Likewise 120 is written as
    // 190.
    send_resize(f.window->properties_dock, 400);
    QCOMPARE(settings.get_int(key), 360);
    QCOMPARE(b.last_saved_properties_width, 360);
    send_resize(f.window->properties_dock, 120);
    QCOMPARE(settings.get_int(key), 190);
}

void TestUIBuilder::floating_dock_reports_no_width()
{
    MainWindowFixture f;
    PropertiesDockWidget *dock = f.window->properties_dock;
    AppSettingsManager &settings = *f.context.settings_manager;
    const QString key = QString::fromLatin1(UIBuilder::PROPERTIES_WIDTH_KEY);
    settings.set(key, 230);
    f.window->builder->last_saved_properties_width = 230;
    // The docked case comes first and shows that the signal works; without it, the silence of the
    // floating dock would prove nothing.
    QSignalSpy spy(dock, &PropertiesDockWidget::widthChanged);
    send_resize(dock, 300);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toInt(), 300);

    dock->setFloating(true);
    // Making the dock float may resize it, so the spy, the setting and the last saved width are
    // reset after the switch and only the event below is judged.
    spy.clear();
    settings.set(key, 230);
    f.window->builder->last_saved_properties_width = 230;
    // 340 lies within the range and 110 px from the saved 230, so an unchanged setting means the
    // width was not reported, rather than being too small a step.
    send_resize(dock, 340);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(settings.get_int(key), 230);
}

void TestUIBuilder::content_swap_detaches_without_deleting()
{
    MainWindowFixture f;
    ToolsDockWidget *dock = f.window->tools_dock;
    QWidget *plan_palette = f.window->plan_drawer_tab_widget->get_tools_widget();
    QCOMPARE(dock->content_widget(), plan_palette);

    // The current content given again stays the only content.
    dock->set_content_widget(plan_palette);
    QCOMPARE(dock->content_layout->count(), 1);
    QCOMPARE(dock->content_widget(), plan_palette);
    QVERIFY(dock->isAncestorOf(plan_palette));

    // A QPointer turns null when its widget is deleted, which tells a palette that was only
    // detached from one that was destroyed.
    QPointer<QWidget> detached = plan_palette;
    QPointer<QWidget> annotation_palette = f.window->annotator_tab_widget->get_tools_widget();
    dock->set_content_widget(annotation_palette);
    QVERIFY(detached);
    // The replaced palette has to lose its parent, or it would be destroyed with the dock, and it
    // must be hidden, since a visible widget without a parent is a window of its own.
    QVERIFY(!detached->parent());
    QVERIFY(detached->isHidden());
    QCOMPARE(dock->content_layout->count(), 1);
    QCOMPARE(dock->content_widget(), annotation_palette.data());

    // A plain widget given in turn: the palette it replaces still belongs to its tab.
    auto *label = new QLabel(QStringLiteral("x"));
    dock->set_content_widget(label);
    QVERIFY(annotation_palette);
    QVERIFY(!annotation_palette->parent());
    // Null empties the dock and is a valid argument. The label then has no owner left, so the test
    // deletes it.
    dock->set_content_widget(nullptr);
    QCOMPARE(dock->content_layout->count(), 0);
    delete label;
}

void TestUIBuilder::floating_dock_fades_in()
{
    MainWindowFixture f;
    PropertiesDockWidget *dock = f.window->properties_dock;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    dock->setFloating(true);
    // The fade starts when a floating dock is shown, so the dock is hidden first to bring about a
    // new show.
    dock->hide();
    dock->show();
    // The pointer is set while the fade runs and null once it has ended, which is what the wait
    // below relies on. Full opacity must be reached by then, or the dock would stay see-through.
    QVERIFY(dock->fade_animation);
    QCOMPARE(dock->fade_animation->duration(), ScrollableContentDock::FADE_MS);
    QTRY_VERIFY(!dock->fade_animation);
    QCOMPARE(dock->windowOpacity(), 1.0);
}

void TestUIBuilder::icon_path_and_theme()
{
    MainWindowFixture f;
    // Only the end of the path is compared, as the part before "resources" depends on where the
    // program runs. The window and its builder must give the same path.
    const QString path = f.window->get_icon_path(QStringLiteral("tool_wall"));
    QVERIFY(path.endsWith(QStringLiteral("resources/icons/common/tool_wall.png")));
    QCOMPARE(path, f.window->builder->get_icon_path(QStringLiteral("tool_wall")));
    // The new theme takes effect only through apply_theme(), which reads the setting, updates the
    // context's current_theme and leaves the window with a style sheet.
    f.context.settings_manager->set(QStringLiteral("theme"), std::string("light"));
    f.window->apply_theme();
    QCOMPARE(f.context.current_theme, QStringLiteral("light"));
    QVERIFY(!f.window->styleSheet().isEmpty());
}

// The Q_OBJECT class is defined in a .cpp, so moc's output has to be included at the end; without
// it the class's meta-object would be undefined at link time.
QUORVIN_TEST_MAIN(TestUIBuilder)
#include "test_ui_builder.moc"
