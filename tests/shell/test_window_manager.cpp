// The window state kept between runs in the platform store, and the title bar's colour words.

#include "foundation/platform_title_bar.h"
#include "shell/app_context.h"
#include "shell/dock_widgets.h"
#include "shell/navigator_view.h"
#include "shell/startup.h"
#include "shell/ui_main_window.h"
#include "shell/window_manager.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QAction>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

// Checks what a main window leaves in the settings store when it closes and what the next window
// takes from it, and how theme colours become title bar words. The round-trip tests build and
// close a window in an inner block, so that it is destroyed before the store is read or a second
// window is built to compare. Every test starts from a store that init has emptied, so the order
// of the tests does not matter. The table tests take their rows from the slot of the same name
// ending in _data.
class TestWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void first_start_uses_the_defaults();
    void state_comes_back_in_the_next_window();
    void maximised_close_keeps_the_normal_geometry();
    void restart_on_the_annotation_tab_fits_the_empty_minimap();
    void stored_tab_that_does_not_exist_data();
    void stored_tab_that_does_not_exist();
    void colour_words_data();
    void colour_words();
    void title_bar_colours_without_text_colour();

private:
    QTemporaryDir m_store;
};

void TestWindowManager::initTestCase()
{
    QVERIFY(m_store.isValid());
    // Where the native format is a file, this sends the user's settings into the temporary folder.
    // It must run before any QSettings is built, because setPath does not change objects that
    // already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_store.path());
}

void TestWindowManager::init()
{
    QSettings settings(QStringLiteral("Ostrevik"), QStringLiteral("Quorvin"));
    settings.clear();
    // Writes the removal out before the test body builds a window that reads the same store.
    settings.sync();
}

// Relies on init having emptied the store: the size, tab and state checked here are those a window
// takes when it finds no stored value.
void TestWindowManager::first_start_uses_the_defaults()
{
    MainWindowFixture f;
    QCOMPARE(f.window->size(), QSize(1280, 720));
    QVERIFY(!f.window->isMaximized());
    QCOMPARE(f.window->tab_bar->currentIndex(), 0);
    // The first entry into the plan tab hides the Gestion dock: its entry follows.
    QVERIFY(!f.window->toggle_gestion_action->isChecked());
}

void TestWindowManager::state_comes_back_in_the_next_window()
{
    {
        MainWindowFixture f;
        MainWindow &w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Differs from the 1280 by 720 default, so a second window that ignored the store would
        // fail the size check.
        w.resize(900, 640);
        w.addDockWidget(Qt::RightDockWidgetArea, w.tools_dock);
        w.tab_bar->setCurrentIndex(1);
        // Hidden after the tab change, so that this explicit choice is the last word on the dock
        // before the close.
        w.left_tab_dock->hide();
        QVERIFY(w.close());
    }
    QSettings settings(QStringLiteral("Ostrevik"), QStringLiteral("Quorvin"));
    // A missing key would read as an empty string, so this also shows that the value was written.
    QCOMPARE(settings.value(QStringLiteral("main_window/is_maximized")).toString(), QStringLiteral("false"));
    QCOMPARE(settings.value(QStringLiteral("main_window/last_tab_index")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("main_window/gestion_dock_visible")).toBool(), false);

    MainWindowFixture again;
    MainWindow &w = *again.window;
    QCOMPARE(w.size(), QSize(900, 640));
    QCOMPARE(w.dockWidgetArea(w.tools_dock), Qt::RightDockWidgetArea);
    QCOMPARE(w.tab_bar->currentIndex(), 1);
    // A child of a window that is not shown never counts as visible, so the dock check below only
    // means something once the window is exposed.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.left_tab_dock->isVisible());
    QVERIFY(!w.toggle_gestion_action->isChecked());
}

// Closes a window at 1000 by 700, then a second one maximised. The second close may change the
// maximised flag but must leave the geometry bytes of the first untouched, so that leaving the
// maximised state later still has a normal size to return to.
void TestWindowManager::maximised_close_keeps_the_normal_geometry()
{
    QByteArray normal;
    {
        MainWindowFixture f;
        f.window->resize(1000, 700);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(f.window->close());
        normal = QSettings(QStringLiteral("Ostrevik"), QStringLiteral("Quorvin"))
                     .value(QStringLiteral("main_window/geometry"))
                     .toByteArray();
        QVERIFY(!normal.isEmpty());
    }
    {
        MainWindowFixture f;
        f.window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The window system may apply the maximised state after the window is exposed, hence the
        // retry before closing.
        QTRY_VERIFY(f.window->isMaximized());
        QVERIFY(f.window->close());
    }
    QSettings settings(QStringLiteral("Ostrevik"), QStringLiteral("Quorvin"));
    QCOMPARE(settings.value(QStringLiteral("main_window/is_maximized")).toString(), QStringLiteral("true"));
    QCOMPARE(settings.value(QStringLiteral("main_window/geometry")).toByteArray(), normal);

    MainWindowFixture next;
    QVERIFY(next.window->isMaximized());
    QCOMPARE(next.window->normalGeometry().size(), QSize(1000, 700));
}

// A window closed on the annotation tab with the Gestion dock open, not maximised, is built on
// that tab at the next start before it is shown: the empty project's scene must still become the area the
// canvas shows, so that the minimap shows the canvas whole.
void TestWindowManager::restart_on_the_annotation_tab_fits_the_empty_minimap()
{
    {
        MainWindowFixture f;
        MainWindow &w = *f.window;
        w.resize(1100, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.tab_bar->setCurrentIndex(1);
        w.left_tab_dock->show();
        QVERIFY(w.close());
    }

    // Declared before the scope and the sequence, so it outlives both and can still be asked for
    // its requests at the end.
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    StartupOptions options;
    options.arguments = { QStringLiteral("quorvin") };
    options.font_files = QStringList();
    // start() has to return to the test, which then lets events run through its own waits.
    options.run_event_loop = false;
    StartupSequence sequence(options);
    QVERIFY(sequence.start());
    MainWindow &w = *sequence.main_window();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.isMaximized());
    QCOMPARE(w.tab_bar->currentIndex(), 1);
    QVERIFY(!w.context->background_image_item);
    QGraphicsView &canvas = *w.canvas_view;
    NavigatorView &navigator = *w.annotator_navigator_view;
    QTRY_VERIFY(navigator.isVisible() && canvas.isVisible());

    // The viewport's rectangle in scene coordinates. It is computed at each call, so the retried
    // checks follow a layout that is still settling.
    const auto shown = [&canvas] { return canvas.mapToScene(canvas.viewport()->rect()).boundingRect(); };
    // Each edge may differ by less than 2 scene units, which absorbs the rounding between whole
    // viewport pixels and scene positions.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return qAbs(a.left() - b.left()) < 2 && qAbs(a.top() - b.top()) < 2 && qAbs(a.right() - b.right()) < 2
            && qAbs(a.bottom() - b.bottom()) < 2;
    };
    const auto describe = [](const QRectF &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QTRY_VERIFY2(near(w.context->scene->sceneRect(), shown()),
        qPrintable(describe(w.context->scene->sceneRect()) + QStringLiteral(" for ") + describe(shown())));
    // The red rectangle spans the minimap across its width or its height (fitInView leaves 2
    // pixels on each side).
    QTRY_VERIFY(near(navigator.view_rect, shown()));
    const QRect red = navigator.mapFromScene(navigator.view_rect).boundingRect();
    // The margins take 4 of the 6 pixels and the other 2 allow for rounding: in a viewport 200
    // pixels wide, a red rectangle of 194 is enough.
    const QSize room = navigator.viewport()->size() - QSize(6, 6);
    QVERIFY2(red.width() >= room.width() || red.height() >= room.height(),
        qPrintable(QStringLiteral("%1x%2 in %3x%4")
                       .arg(red.width())
                       .arg(red.height())
                       .arg(navigator.viewport()->width())
                       .arg(navigator.viewport()->height())));
    QVERIFY(boxes.requests().isEmpty());
}

// The rows cover an index past the last tab, text that is not a number, and -1, the value QTabBar
// itself uses for no current tab. Each must lead to tab 0.
void TestWindowManager::stored_tab_that_does_not_exist_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("7") << QVariant(7);
    QTest::newRow("abc") << QVariant(QStringLiteral("abc"));
    QTest::newRow("-1") << QVariant(-1);
}

void TestWindowManager::stored_tab_that_does_not_exist()
{
    QFETCH(QVariant, stored);
    {
        // The block ends before the window is built, so the settings object has already written
        // the value out.
        QSettings settings(QStringLiteral("Ostrevik"), QStringLiteral("Quorvin"));
        settings.setValue(QStringLiteral("main_window/last_tab_index"), stored);
    }
    MainWindowFixture f;
    QCOMPARE(f.window->tab_bar->currentIndex(), 0);
}

void TestWindowManager::colour_words_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<quint32>("word");
    QTest::newRow("grey") << "#1E1E1E" << quint32(0x1E1E1E);
    // Red goes in the lowest byte and blue in the highest: FF, 80, 00 becomes 0x0080FF. The grey
    // row reads the same in both orders, so it cannot show a swap.
    QTest::newRow("orange, blue first") << "#FF8000" << quint32(0x0080FF);
    QTest::newRow("lower case") << "#00ff00" << quint32(0x00FF00);
    QTest::newRow("not a colour") << "rouge" << quint32(0);
}

void TestWindowManager::colour_words()
{
    QFETCH(QString, hex);
    QFETCH(quint32, word);
    QCOMPARE(title_bar_colour_word(hex), word);
}

// With only a background in the palette, the text colour falls back on the theme name: light text
// for dark, dark text for light. The caption still comes from the palette, #102030 becoming
// 0x302010.
void TestWindowManager::title_bar_colours_without_text_colour()
{
    const ThemePalette palette { { QStringLiteral("bg_main"), QStringLiteral("#102030") } };
    const WindowManager::TitleBarColours dark = WindowManager::title_bar_colours(QStringLiteral("dark"), palette);
    QVERIFY(dark.dark);
    QCOMPARE(dark.caption, quint32(0x302010));
    QCOMPARE(dark.text, quint32(0xF0F0F0));
    const WindowManager::TitleBarColours light = WindowManager::title_bar_colours(QStringLiteral("light"), palette);
    QVERIFY(!light.dark);
    QCOMPARE(light.text, quint32(0x1E1E1E));
    // The built-in palettes carry their own text colour.
    QCOMPARE(WindowManager::title_bar_colours(QStringLiteral("light"), THEMES.value(QStringLiteral("light"))).text,
        title_bar_colour_word(THEMES.value(QStringLiteral("light")).value(QStringLiteral("text_main"))));
}

QUORVIN_TEST_MAIN(TestWindowManager)
#include "test_window_manager.moc"
