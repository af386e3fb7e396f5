/*
 * Checks what the status bar tells the user: unsaved work, zoom, cursor position, selection count
 * and progress. The first tests drive the widgets alone, with short text scripts of calls compared
 * to the row of text that ends up showing. The others build a whole main window through a fixture
 * and act on its canvas, scene or project, to see that the changes reach the same widgets. The
 * zoom, cursor and count are compared as text, so both the truncation and the French wording are
 * part of what is fixed here.
 */
#include "annotator/annotator_tab.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "foundation/app_settings_manager.h"
#include "panels/multi_select_panel.h"
#include "panels/properties_manager.h"
#include "shell/app_context.h"
#include "shell/status_badge.h"
#include "shell/status_indicators_widget.h"
#include "shell/status_progress_widget.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// The indicators as they read on screen: the visible children's texts, left to right.
QString shown_row(const StatusIndicatorsWidget &w)
{
    // Asks isHidden() and not isVisible(): most of these widgets sit in a parent that is not
    // shown, where isVisible() is false for every child. isHidden() tells only whether the child
    // itself was hidden.
    QStringList texts;
    // The order is the one written here, not one read from the layout. The cast gives the list a
    // single element type, since the badge is of a class derived from QLabel.
    for (const QLabel *label : { static_cast<QLabel *>(w.unsaved_badge), w.separator1, w.zoom_label, w.separator2,
             w.cursor_label, w.separator3, w.selection_label }) {
        if (!label->isHidden())
            texts << label->text();
    }
    return texts.join(QLatin1Char(' '));
}

// Runs "unsaved 1", "zoom 114.99999", "cursor -3.7 12.9", "selection 3" on the widget.
void run_call(StatusIndicatorsWidget &w, const QString &call)
{
    // value() gives an empty string past the end, so a call written without its number acts as if
    // it said 0. An unknown name marks the test as failed, which keeps a typing error in the table
    // from passing unnoticed.
    const QStringList parts = call.split(QLatin1Char(' '));
    const QString name = parts.value(0);
    if (name == QLatin1String("unsaved"))
        w.set_unsaved(parts.value(1) == QLatin1String("1"));
    else if (name == QLatin1String("zoom"))
        w.set_zoom(parts.value(1).toDouble());
    else if (name == QLatin1String("cursor"))
        w.set_cursor_position(parts.value(1).toDouble(), parts.value(2).toDouble());
    else if (name == QLatin1String("selection"))
        w.set_selection_count(parts.value(1).toInt());
    else
        QFAIL(qPrintable(QStringLiteral("unknown call ") + call));
}

// Sends one wheel turn to the view. It goes to the viewport because that is the widget a graphics
// view takes its mouse and wheel events from. sendEvent() returns only once the event is handled,
// so the caller can check the result at once.
void send_wheel(QGraphicsView *view, QPoint pos, QPoint angle)
{
    QWheelEvent event(QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), QPoint(), angle, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

// The darkest grey of a widget's rendering (0 black ... 255 white).
int darkest_grey(QWidget *widget)
{
    // grab() renders a widget even when it is not on screen, so the test needs no visible window.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Starts from white, so the result can only go down as darker pixels are met.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

} // namespace

// Qt Test runs the private slots in order, the two _data slots giving the rows for the tests named
// after them.
class TestStatusWidgets : public QObject
{
    Q_OBJECT

private slots:
    void indicator_sequences_data();
    void indicator_sequences();
    void badge_pulse_and_opacity();
    void badge_paints_its_text_faded();
    void separator_colour_data();
    void separator_colour();
    void separator_colour_fixed_at_construction();
    void progress_widget();
    void window_holds_the_widgets_in_its_status_bar();
    void window_edit_shows_badge_and_save_hides_it();
    void window_canvas_feeds_zoom_and_cursor();
    void new_blank_project_shows_its_own_zoom();
    void window_selection_count_follows_the_scene();
    void one_selected_group_counts_once();
};

void TestStatusWidgets::indicator_sequences_data()
{
    // "calls" is a script read by run_call, and "row" is what shown_row must give after the last
    // call. A bar "|" belongs to the row as much as the texts, and several rows exist only to fix
    // when a bar stays or goes.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("row");

    QTest::newRow("nothing yet") << QStringList {} << "";
    // Showing the badge also shows the bar after it, even with nothing further right.
    QTest::newRow("first edit of a saved project") << QStringList { "unsaved 1" } << "● Non sauvegardé |";
    QTest::newRow("then a save") << QStringList { "unsaved 1", "unsaved 0" } << "";
    // The save takes the badge away but leaves its bar, as the zoom stands to the right of it.
    // Compare the single call "zoom 114.99999" below, which shows no leading bar: the bars depend
    // on the calls made before, not only on what shows now.
    QTest::newRow("save with the zoom shown: its bar stays")
        << QStringList { "zoom 100", "unsaved 1", "unsaved 0" } << "| Zoom: 100% |";
    QTest::newRow("save with only the cursor shown")
        << QStringList { "cursor 5 6", "unsaved 1", "unsaved 0" } << "| X: 5, Y: 6 |";
    // The fraction is cut off, not rounded: 114.99999 reads 114, where rounding would give 115. In
    // the same way 86.95 below reads 86 and not 87.
    QTest::newRow("zoom just under 115 is truncated") << QStringList { "zoom 114.99999" } << "Zoom: 114% |";
    QTest::newRow("zoom out step") << QStringList { "zoom 86.95" } << "Zoom: 86% |";
    QTest::newRow("zoom 0 hides it and its bar") << QStringList { "zoom 50", "zoom 0" } << "";
    QTest::newRow("zoom below 0 hides it") << QStringList { "zoom 50", "zoom -3" } << "";
    // In the row before last a zoom of 0 took its bar away too. Here the cursor is showing, so the
    // zoom's text goes but its bar stays.
    QTest::newRow("zoom hidden, bar kept for the cursor")
        << QStringList { "cursor 1 2", "zoom 50", "zoom 0" } << "| X: 1, Y: 2 |";
    // Toward zero, not downward: -3.7 gives -3, where rounding down would give -4, and 12.9 gives
    // 12.
    QTest::newRow("cursor truncated toward zero") << QStringList { "cursor -3.7 12.9" } << "X: -3, Y: 12 |";
    // -0.4 must read "0", not "-0".
    QTest::newRow("cursor near zero reads 0") << QStringList { "cursor -0.4 0.6" } << "X: 0, Y: 0 |";
    // One item takes the singular; from two on an "s" is added. The bar in front shows even when
    // nothing stands to its left.
    QTest::newRow("one selected") << QStringList { "selection 1" } << "| 1 sélectionné";
    QTest::newRow("three selected") << QStringList { "selection 3" } << "| 3 sélectionnés";
    QTest::newRow("selection cleared hides count and bar") << QStringList { "selection 3", "selection 0" } << "";
    // The cursor alone shows a bar after it, as in the rows above. Clearing the selection hides
    // the bar the two share, so the row ends without one.
    QTest::newRow("selection cleared after the cursor")
        << QStringList { "cursor 1 2", "selection 2", "selection 0" } << "X: 1, Y: 2";
    QTest::newRow("everything") << QStringList { "unsaved 1", "zoom 114.99999", "cursor -3.7 12.9", "selection 3" }
                                << "● Non sauvegardé | Zoom: 114% | X: -3, Y: 12 | 3 sélectionnés";
}

void TestStatusWidgets::indicator_sequences()
{
    QFETCH(QStringList, calls);
    QFETCH(QString, row);
    QWidget parent;
    StatusIndicatorsWidget w(&parent);
    for (const QString &call : calls) {
        // Checked after every call and not only at the end, so a badge that goes on pulsing while
        // hidden is caught at the step that caused it.
        run_call(w, call);
        // The badge pulses exactly while it shows.
        QCOMPARE(w.unsaved_badge->is_pulsing(), !w.unsaved_badge->isHidden());
    }
    QCOMPARE(shown_row(w), row);
    // A hidden badge must be back at full opacity, or its next showing would begin half faded.
    if (w.unsaved_badge->isHidden())
        QCOMPARE(w.unsaved_badge->pulse_opacity(), 1.0);
}

void TestStatusWidgets::badge_pulse_and_opacity()
{
    StatusBadge badge(QStringLiteral("● Non sauvegardé"));
    QCOMPARE(badge.objectName(), QStringLiteral("StatusBadge"));
    QCOMPARE(badge.pulse_opacity(), 1.0);
    // Values outside 0 to 1 are pulled to the nearer end: 1.7 becomes 1 and -0.2 becomes 0.
    badge.set_pulse_opacity(1.7);
    QCOMPARE(badge.pulse_opacity(), 1.0);
    badge.set_pulse_opacity(-0.2);
    QCOMPARE(badge.pulse_opacity(), 0.0);
    // The value is also reachable by name as a Qt property, the way a property animation drives
    // it.
    QCOMPARE(badge.property("pulse_opacity").toDouble(), 0.0);
    // Back to full before the pulse starts, so that the fall below 0.9 can come only from the
    // pulse.
    badge.set_pulse_opacity(1.0);

    badge.start_pulse();
    QVERIFY(badge.is_pulsing());
    // The pulse falls from 1 towards 0.5 and never leaves that range.
    QTRY_VERIFY(badge.pulse_opacity() < 0.9);
    QVERIFY(badge.pulse_opacity() >= StatusBadge::PULSE_LOW_OPACITY);
    // No events run between this line and the check after the second start, so the opacity cannot
    // move by itself. A restart would put it back to 1, clearly above the value kept here, which
    // is below 0.9.
    const double before_restart = badge.pulse_opacity();
    badge.start_pulse(); // a running pulse is not restarted from 1
    QVERIFY(badge.pulse_opacity() <= before_restart + 1e-9);

    badge.stop_pulse();
    QVERIFY(!badge.is_pulsing());
    QCOMPARE(badge.pulse_opacity(), 1.0);
}

void TestStatusWidgets::badge_paints_its_text_faded()
{
    QWidget parent;
    // A style sheet set on the parent also applies to its children, so the badge is drawn black on
    // white whatever the system's colours are.
    parent.setStyleSheet(QStringLiteral("background: white; color: black;"));
    // Full-block characters fill large areas with the plain text colour, so the darkest pixel is
    // that colour itself and not the blurred edge of a thin letter.
    auto *badge = new StatusBadge(QStringLiteral("██████"), &parent);
    // No layout places the badge here, so both sizes are given by hand.
    badge->resize(120, 30);
    parent.resize(120, 30);
    const int full = darkest_grey(badge);
    badge->set_pulse_opacity(0.5);
    const int half = darkest_grey(badge);
    // Some slack is left for how the platform draws text. At half opacity, black over white gives
    // about 255 x 0.5 = 127, and the check accepts 98 to 156, well away from both the full text
    // and the white ground.
    QVERIFY2(full < 40, qPrintable(QString::number(full)));
    // Black at half opacity over white is mid grey.
    QVERIFY2(std::abs(half - 127) < 30, qPrintable(QString::number(half)));
}

void TestStatusWidgets::separator_colour_data()
{
    QTest::addColumn<QString>("theme"); // empty: a parent without a context
    QTest::addColumn<QString>("colour");
    QTest::newRow("dark") << "dark"
                          << "#A0A0A0";
    QTest::newRow("light") << "light"
                           << "#5E5E5E";
    // A theme name that is not known must neither fail nor leave the colour out; it takes the dark
    // value.
    QTest::newRow("unknown theme reads as dark") << "sépia"
                                                 << "#A0A0A0";
    QTest::newRow("no context") << ""
                                << "#A0A0A0";
}

void TestStatusWidgets::separator_colour()
{
    QFETCH(QString, theme);
    QFETCH(QString, colour);
    // The full window is costly and is built only for rows that name a theme. Rows without one use
    // the plain widget, which shows that the indicators can be built under a parent that has no
    // settings to ask.
    std::unique_ptr<MainWindowFixture> f;
    QWidget plain;
    QWidget *parent = &plain;
    if (!theme.isEmpty()) {
        f = std::make_unique<MainWindowFixture>();
        // Set before the indicators are built, because they read the theme in their constructor.
        f->context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
        parent = f->window.get();
    }
    // Not deleted here: the parent, window or plain widget, owns it.
    auto *w = new StatusIndicatorsWidget(parent);
    for (const QLabel *separator : { w->separator1, w->separator2, w->separator3 }) {
        QCOMPARE(separator->text(), QStringLiteral("|"));
        QCOMPARE(separator->styleSheet(), QStringLiteral("color: %1;").arg(colour));
    }
    // The function that maps a theme to a colour is checked with the same row, the empty name
    // included, so it cannot drift from what the widget shows.
    QCOMPARE(StatusIndicatorsWidget::separator_color_for_theme(theme), colour);
}

// The separators keep the colour they were built with. The widget is made under the dark theme,
// then the setting is changed and applied, and the dark colour must still be there. A change that
// makes them follow the theme has to change this test too.
void TestStatusWidgets::separator_colour_fixed_at_construction()
{
    MainWindowFixture f;
    f.context.settings_manager->set(QStringLiteral("theme"), "dark");
    auto *w = new StatusIndicatorsWidget(f.window.get());
    f.context.settings_manager->set(QStringLiteral("theme"), "light");
    f.window->apply_theme();
    QCOMPARE(w->separator2->styleSheet(), QStringLiteral("color: #A0A0A0;"));
}

void TestStatusWidgets::progress_widget()
{
    StatusProgressWidget w;
    // Percentages are held within 0 to 100: 140 fills the bar and -5 empties it.
    w.set_progress(QStringLiteral("Export"), 140);
    QCOMPARE(w.label->text(), QStringLiteral("Export"));
    QCOMPARE(w.progress_bar->value(), 100);
    w.set_progress(QStringLiteral("Export"), -5);
    QCOMPARE(w.progress_bar->value(), 0);
    w.set_progress(QStringLiteral("Export"), 40);
    QCOMPARE(w.progress_bar->text(), QStringLiteral("40%"));
}

void TestStatusWidgets::window_holds_the_widgets_in_its_status_bar()
{
    MainWindowFixture f;
    QStatusBar *bar = f.window->statusBar();
    QCOMPARE(bar->objectName(), QStringLiteral("MainStatusBar"));
    QVERIFY(f.window->status_indicators);
    QVERIFY(f.window->status_progress);
    // Adding a widget to a status bar makes the bar its parent, so the parent shows that it was
    // really placed there.
    QCOMPARE(f.window->status_indicators->parentWidget(), bar);
    QCOMPARE(f.window->status_progress->parentWidget(), bar);
    QVERIFY(f.window->status_progress->isHidden());
    // The window's badge has a name of its own, unlike a lone badge, which is called
    // "StatusBadge". Style rules that pick it by name depend on this.
    QCOMPARE(f.window->status_indicators->unsaved_badge->objectName(), QStringLiteral("UnsavedBadge"));
    // A fresh project is saved: nothing shows.
    QCOMPARE(shown_row(*f.window->status_indicators), QString());
}

void TestStatusWidgets::window_edit_shows_badge_and_save_hides_it()
{
    MainWindowFixture f;
    StatusIndicatorsWidget &w = *f.window->status_indicators;
    // One call must reach two places: the star at the end of the window title and the badge with
    // its pulse.
    f.context.mark_as_unsaved();
    QVERIFY(f.window->windowTitle().endsWith(QLatin1Char('*')));
    QCOMPARE(shown_row(w), QStringLiteral("● Non sauvegardé |"));
    QVERIFY(w.unsaved_badge->is_pulsing());

    // What a save ends with: the project saved, then the title refreshed.
    f.pm.set_work_is_saved(true);
    // The order counts: the refresh has to find the project already marked as saved, or the badge
    // would stay.
    emit f.signals_.window_title_needs_update();
    QCOMPARE(shown_row(w), QString());
    QVERIFY(!w.unsaved_badge->is_pulsing());
}

void TestStatusWidgets::window_canvas_feeds_zoom_and_cursor()
{
    MainWindowFixture f;
    f.window->show();
    // The fit and the mapping from view to scene depend on the view's real size, which is settled
    // only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->tab_bar->setCurrentIndex(1);
    StatusIndicatorsWidget &w = *f.window->status_indicators;
    InteractiveGraphicsView *canvas = f.window->canvas_view;

    // An angle of 120 is one notch of a usual wheel, turned away from the user. From a scale of 1
    // the label must then read 114, cut off and not rounded.
    send_wheel(canvas, QPoint(50, 50), QPoint(0, 120));
    QCOMPARE(w.zoom_label->text(), QStringLiteral("Zoom: 114%"));
    QVERIFY(!w.zoom_label->isHidden());

    // A fit is reported too, with the scale the canvas now has.
    f.context.scene->addRect(0, 0, 4000, 3000);
    f.window->fit_annotation_view();
    // m11 is the horizontal scale, so a scale of 0.237 would read "23%". The expected text is
    // worked out from the canvas and not written down, because the fit depends on the window's
    // size.
    const QString fitted = QStringLiteral("Zoom: %1%").arg(int(canvas->transform().m11() * 100.0));
    // Makes sure the fit really changed the zoom. Without this, the wait below could pass on the
    // text left by the wheel.
    QVERIFY(fitted != QStringLiteral("Zoom: 114%"));
    // Waits, because the new scale may be reported only once events have run.
    QTRY_COMPARE(w.zoom_label->text(), fitted);

    const QPoint pos(30, 40);
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(canvas->viewport()->mapToGlobal(pos)), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &move);
    // The same point is mapped by the canvas itself, after the zoom and the fit, so the label must
    // show scene coordinates and not pixels of the view.
    const QPointF scene_pos = canvas->mapToScene(pos);
    QCOMPARE(w.cursor_label->text(),
        QStringLiteral("X: %1, Y: %2").arg(int(std::trunc(scene_pos.x()))).arg(int(std::trunc(scene_pos.y()))));
    QVERIFY(!w.cursor_label->isHidden());
}

// A large photo fitted to the canvas (a zoom of a few per cent), then "Nouveau Projet (Vierge)"
// from the menu: the canvas and the status bar show the new project as a fresh window does,
// not at the former photo's fit.
void TestStatusWidgets::new_blank_project_shows_its_own_zoom()
{
    MainWindowFixture f;
    QVERIFY(f.show_active(1));
    StatusIndicatorsWidget &w = *f.window->status_indicators;
    InteractiveGraphicsView *canvas = f.window->canvas_view;
    // Far larger than any usual canvas, so fitting it needs a scale well below 1.
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(QColor(120, 130, 110));
    f.context.view_manager->load_new_pil_image_into_project(photo, {});
    f.window->fit_annotation_view();
    // Fixes the starting point: had the scale stayed at 1, the 100% expected at the end would
    // prove nothing.
    QTRY_VERIFY(canvas->transform().m11() < 0.5);
    const QString fitted = QStringLiteral("Zoom: %1%").arg(int(canvas->transform().m11() * 100.0));
    QTRY_COMPARE(w.zoom_label->text(), fitted);

    // The unsaved photo makes the action ask before going on. trigger() returns only when the
    // action has finished, so the answer must be queued beforehand.
    f.boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
    f.window->actions.value(QStringLiteral("file_new_blank"))->trigger();
    QVERIFY(!f.context.background_image_item.get());
    // A default QTransform is the identity, so the scale and any rotation or shift are gone
    // together; a scale of 1 is what reads as 100%.
    QCOMPARE(canvas->transform(), QTransform());
    QTRY_COMPARE(w.zoom_label->text(), QStringLiteral("Zoom: 100%"));
}

void TestStatusWidgets::window_selection_count_follows_the_scene()
{
    MainWindowFixture f;
    StatusIndicatorsWidget &w = *f.window->status_indicators;
    QList<QGraphicsRectItem *> items;
    for (int i = 0; i < 3; ++i) {
        QGraphicsRectItem *item = f.context.scene->addRect(i * 30, 0, 20, 20);
        // Items added to a scene cannot be selected by default, and setSelected(true) is ignored
        // without this flag.
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        items << item;
    }
    items[0]->setSelected(true);
    QCOMPARE(w.selection_label->text(), QStringLiteral("1 sélectionné"));
    // The first item is already selected; selecting it again must not count it twice, so the label
    // goes from 1 to 3.
    for (QGraphicsRectItem *item : items)
        item->setSelected(true);
    QCOMPARE(w.selection_label->text(), QStringLiteral("3 sélectionnés"));
    QVERIFY(!w.selection_label->isHidden());
    // The plan tab shown changes nothing: the count follows the annotation scene.
    f.window->tab_bar->setCurrentIndex(0);
    QCOMPARE(w.selection_label->text(), QStringLiteral("3 sélectionnés"));
    // Clearing the selection hides the separator as well as the count, so no lone bar is left at
    // the end of the row.
    f.context.scene->clearSelection();
    QVERIFY(w.selection_label->isHidden());
    QVERIFY(w.separator3->isHidden());
    // The window closes with items still selected: the scene's last selection change, made
    // while it is torn down after the window's own parts, must reach none of them.
    items[1]->setSelected(true);
}

// A group of three samples selected is one object selected, for the dock as for the status bar.
void TestStatusWidgets::one_selected_group_counts_once()
{
    MainWindowFixture f;
    f.show_annotation_canvas();
    // Places the samples at x = 100, 160 and 220, apart from one another.
    for (int i = 0; i < 3; ++i)
        f.place_sample(QString::number(i + 1), QPointF(100 + 60 * i, 100));
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    // Grouping works on the current selection, so everything is selected first. Afterwards the
    // scene holds one selected object, the group, and not its three members.
    tab.select_all_items();
    tab.group_selection();
    QCOMPARE(int(f.context.scene->selectedItems().size()), 1);
    PropertiesManager &dock = *f.window->properties_manager;
    // Even for a count of one the dock shows the panel meant for several objects, with its title
    // in the singular.
    QCOMPARE(dock.current_panel, dock.multi_panel);
    QCOMPARE(dock.multi_panel->title_label->text(), QStringLiteral("1 objet sélectionné"));
    QCOMPARE(f.window->status_indicators->selection_label->text(), QStringLiteral("1 sélectionné"));
}

QUORVIN_TEST_MAIN(TestStatusWidgets)
#include "test_status_widgets.moc"
