/*
 * Drives the welcome screen shown on an empty annotation canvas, from its card grid and placement
 * up to a whole main window. Tests build a MainWindowFixture, put settings or recent projects in
 * place, and only then let a screen be built, since its rows and style sheet come from those
 * settings. Replaced screens are deleted by the event loop later than the window's pointer is
 * cleared, so tests hold them in QPointer and wait for null. Dialogs go through the fixture's
 * boxes, which take answers beforehand and record what was asked.
 */
#include "annotator/annotator_tab.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "foundation/app_settings_manager.h"
#include "foundation/unified_history_service.h"
#include "project/plan_models.h"
#include "project/recent_projects_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "shell/welcome_card.h"
#include "shell/welcome_screen_widget.h"
#include "shell/welcome_style.h"
#include "support/archive_fixture.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/project_files.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Makes a one-byte file so that the path exists on disk, which a recent project needs in order to
// get a row. The content is no valid project, so these files suit listing and failed opening but
// not loading. The path is returned even if the file could not be opened.
QString touch_file(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
    return path;
}

// Collects the row texts in the order findChildren meets the labels, which is what lets callers
// compare newest-first order. Rows are told from other labels of the section by their
// recent_project_path property: on a label that was never given it, property() yields an invalid
// QVariant.
QStringList recent_row_texts(const WelcomeScreenWidget &screen)
{
    QStringList texts;
    for (QLabel *label : screen.recent_section->findChildren<QLabel *>()) {
        if (label->property("recent_project_path").isValid())
            texts << label->text();
    }
    return texts;
}

// A stand-in screen whose preferred size the placement tests choose.
class FixedHintWidget : public QWidget
{
public:
    // The parent owns the widget, so a test creates it with new and leaves the deletion to the
    // canvas viewport.
    FixedHintWidget(QSize hint, QWidget *parent)
        : QWidget(parent)
        , hint_(hint)
    { }
    // A plain QWidget without a layout reports an invalid size hint, so the placement code would
    // have nothing to work with if this were not overridden.
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data, once per row. A failed check leaves only the current row or test. The class has
// no fields: what a test needs lives in its own locals, so tests do not depend on the order below.
class TestWelcomeScreen : public QObject
{
    Q_OBJECT

private slots:
    void cards_follow_the_available_width_data();
    void cards_follow_the_available_width();
    void placement_data();
    void placement();
    void move_tolerance_data();
    void move_tolerance();
    void shown_only_for_an_empty_project();
    void gone_with_the_first_mark_data();
    void gone_with_the_first_mark();
    void recent_rows_newest_first_at_most_three();
    void recent_rows_absent_or_unnamed();
    void presses_cards_and_rows();
    void recent_project_gone_is_told_and_dropped();
    void recent_projects_are_the_saved_ones_as_the_guide_says();
    void style_follows_the_theme_data();
    void style_follows_the_theme();
    void delayed_passes_skip_a_deleted_screen();
    void resized_window_keeps_one_centred_screen();
    void contents_fit_the_window_data();
    void contents_fit_the_window();
    void writes_projects_for_a_look();
};

// The two rows at 979 and 980 sit on either side of the switch, so a limit moved by a single pixel
// fails one of them.
void TestWelcomeScreen::cards_follow_the_available_width_data()
{
    QTest::addColumn<int>("viewport_width");
    QTest::addColumn<bool>("one_row");
    QTest::newRow("979 gives 2 x 2") << 979 << false;
    QTest::newRow("980 gives one row") << 980 << true;
    QTest::newRow("narrow") << 400 << false;
}

void TestWelcomeScreen::cards_follow_the_available_width()
{
    QFETCH(int, viewport_width);
    QFETCH(bool, one_row);
    MainWindowFixture f;
    // The viewport is declared before the screen that is its child. Locals are destroyed in
    // reverse order, so the screen goes first and takes itself out of the parent; the other way
    // round the parent would try to delete an object on the stack.
    QWidget viewport;
    viewport.resize(viewport_width, 700);
    WelcomeScreenWidget screen(&f.context, &viewport);
    // Nothing is shown here, so the arrangement is asked for directly instead of waiting for a
    // layout or resize event.
    screen._arrange_cards();
    // Gives a card's cell as QPoint(column, row), so QPoint(0, 1) means first column, second row.
    // For a card that is not in the layout, indexOf gives -1 and getItemPosition leaves its
    // arguments alone; the result is then (-1, -1), which equals no expected cell.
    const auto place = [&screen](QWidget *card) {
        int row = -1, column = -1, row_span = 0, column_span = 0;
        screen.cards_layout->getItemPosition(
            screen.cards_layout->indexOf(card), &row, &column, &row_span, &column_span);
        return QPoint(column, row);
    };
    QCOMPARE(place(screen.new_card), QPoint(0, 0));
    QCOMPARE(place(screen.open_card), QPoint(1, 0));
    QCOMPARE(place(screen.paste_card), one_row ? QPoint(2, 0) : QPoint(0, 1));
    QCOMPARE(place(screen.guide_card), one_row ? QPoint(3, 0) : QPoint(1, 1));
    QCOMPARE(screen.cards_layout->columnStretch(0), 1);
    QCOMPARE(screen.guide_card->title_label->text(), QStringLiteral("Guide"));
    QCOMPARE(screen.subtitle_label->text(), QStringLiteral("Version 2.3.3 • Prêt à créer"));
}

// The rows fix the order of the steps: the hint is cut to 95 % of the viewport, raised to at least
// 500 x 400, then centred with no negative corner. For a 400 x 300 viewport, 700 x 500 is cut to
// 380 x 285 and raised to 500 x 400; centring would give -50, -50, which becomes 0, 0. For 1000 x
// 800, a hint of 1200 x 900 is cut to 950 x 760, leaving margins of 25 and 20.
void TestWelcomeScreen::placement_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("centred") << QSize(1000, 800) << QSize(700, 500) << QRect(150, 150, 700, 500);
    QTest::newRow("small viewport pins to the corner") << QSize(400, 300) << QSize(700, 500) << QRect(0, 0, 500, 400);
    QTest::newRow("hint over 95 %") << QSize(1000, 800) << QSize(1200, 900) << QRect(25, 20, 950, 760);
    QTest::newRow("small hint grows to the minimum")
        << QSize(1000, 800) << QSize(100, 100) << QRect(250, 200, 500, 400);
}

void TestWelcomeScreen::placement()
{
    QFETCH(QSize, viewport);
    QFETCH(QSize, hint);
    QFETCH(QRect, geometry);
    QCOMPARE(ViewManager::welcome_screen_geometry(viewport, hint), geometry);

    // The same through the view manager, on a screen of that preferred size in the real canvas.
    MainWindowFixture f;
    MainWindow &window = *f.window;
    QWidget *canvas_viewport = window.canvas_view->viewport();
    // The window is not shown in this test, so no layout pass is expected to give the viewport
    // another size.
    canvas_viewport->resize(viewport);
    auto *screen = new FixedHintWidget(hint, canvas_viewport);
    window.welcome_screen = screen;
    f.context.view_manager->_update_welcome_screen_position();
    // Checked before the geometry: had the viewport not kept the size of the data row, the
    // expected rectangle would have been worked out for another size and the next comparison would
    // mislead.
    QCOMPARE(canvas_viewport->size(), viewport);
    QCOMPARE(screen->geometry(), geometry);
}

// All rows are measured against the target 150, 150, 700 x 500 used in the test. In the first row
// position and size are each off by exactly 10, which still counts as in place. In the second only
// x differs, by 11; in the third only the height, 489 against 500, also 11.
void TestWelcomeScreen::move_tolerance_data()
{
    QTest::addColumn<QRect>("current");
    QTest::addColumn<bool>("moves");
    QTest::newRow("within 10 px") << QRect(160, 140, 690, 510) << false;
    QTest::newRow("11 px off") << QRect(161, 150, 700, 500) << true;
    QTest::newRow("size off") << QRect(150, 150, 700, 489) << true;
    QTest::newRow("at the origin") << QRect(0, 0, 700, 500) << true;
}

void TestWelcomeScreen::move_tolerance()
{
    QFETCH(QRect, current);
    QFETCH(bool, moves);
    QCOMPARE(ViewManager::welcome_screen_needs_move(current, QRect(150, 150, 700, 500)), moves);
}

void TestWelcomeScreen::shown_only_for_an_empty_project()
{
    MainWindowFixture f;
    MainWindow &window = *f.window;
    // Called by hand after each change in this test, because the window is not shown and the
    // changes are made straight on the project, without a tool or the history.
    window.update_welcome_message();
    // A QPointer becomes null when the widget is deleted, so it can be asked later whether the
    // screen is really gone. A raw pointer could not tell.
    QPointer<QWidget> first = window.welcome_screen;
    QVERIFY(qobject_cast<WelcomeScreenWidget *>(first));
    QCOMPARE(first->parentWidget(), window.canvas_view->viewport());
    // A style sheet background on a QWidget subclass is painted only with this attribute or a
    // paintEvent that draws it; without either, the canvas would show through.
    QVERIFY(first->testAttribute(Qt::WA_StyledBackground));

    // A first annotation removes it at the next update.
    f.pm.add_annotation(make_sample(QStringLiteral("1")));
    window.update_welcome_message();
    QVERIFY(!window.welcome_screen);
    // The window's pointer is already null at this point, while the widget itself may still wait
    // for the event loop to delete it, hence the retry.
    QTRY_VERIFY(!first);
    // Back to no annotations, so that the plan object added next is the only thing that can keep
    // the screen away.
    f.pm.set_annotations({});

    // Plan records alone keep the annotation canvas free of it.
    f.pm.document().insert_plan_object(std::make_shared<WallModel>());
    window.update_welcome_message();
    QVERIFY(!window.welcome_screen);
    f.pm.set_plan_objects({});

    // With annotations and plan objects both emptied the screen has to come back. This also shows
    // that its absence above was due to the plan object and not to the earlier removal.
    window.update_welcome_message();
    QPointer<QWidget> second = window.welcome_screen;
    QVERIFY(second);
    // A background removes it as well.
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    f.context.view_manager->display_background_image(ImageSource(photo));
    // Makes sure that the image was really taken up as background; otherwise the check on the
    // missing screen would say nothing about backgrounds.
    QVERIFY(f.context.background_image_item);
    window.update_welcome_message();
    QVERIFY(!window.welcome_screen);
    QTRY_VERIFY(!second);
}

// One row for each kind of gesture: a drag, a series of clicks with a text answer, and a single
// click with a text answer. The strings are the keys of tool_buttons, so both have to change
// together.
void TestWelcomeScreen::gone_with_the_first_mark_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("sample") << QStringLiteral("tool_prelevement");
    QTest::newRow("zone") << QStringLiteral("tool_zone");
    QTest::newRow("text") << QStringLiteral("tool_text");
}

// The cards leave the canvas with the first mark, not at the next resize or tab switch; an
// undo that empties the project again brings them back, and redo takes them away.
void TestWelcomeScreen::gone_with_the_first_mark()
{
    QFETCH(QString, tool);
    MainWindowFixture f;
    MainWindow &window = *f.window;
    window.resize(1100, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Changing to this tab is enough to have the screen built: the test reads it from the window
    // right away, without calling update_welcome_message.
    window.tab_bar->setCurrentIndex(1);
    QPointer<QWidget> first = window.welcome_screen;
    QVERIFY(qobject_cast<WelcomeScreenWidget *>(first));
    QTRY_VERIFY(first->isVisible());

    // Drawn beside the cards, in the band of the viewport above them.
    QWidget *viewport = window.canvas_view->viewport();
    // The first four points are the corners of a rectangle 70 wide and 28 high, in drawing order;
    // the fifth, (55, 26), is its centre. Any change has to keep them above the screen, which the
    // loop below checks at this window size.
    const QList<QPoint> band { QPoint(20, 12), QPoint(90, 12), QPoint(90, 40), QPoint(20, 40), QPoint(55, 26) };
    for (const QPoint point : band)
        QVERIFY2(
            !first->geometry().contains(point), qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
    window.annotator_tab_widget->tool_buttons.value(tool)->click();
    // The sample is a drag from one corner to the opposite one, so it needs press, move and
    // release as separate events with the button held.
    if (tool == QLatin1String("tool_prelevement")) {
        send_canvas_mouse(window.canvas_view, QEvent::MouseButtonPress, band[0], Qt::LeftButton);
        send_canvas_mouse(window.canvas_view, QEvent::MouseMove, band[2], Qt::LeftButton);
        send_canvas_mouse(window.canvas_view, QEvent::MouseButtonRelease, band[2], Qt::LeftButton);
    } else if (tool == QLatin1String("tool_zone")) {
        // The answer is handed over before the clicks because the name is asked for while they are
        // handled. Three left clicks and a right click at the fourth point make the zone.
        f.boxes.answer_text(QStringLiteral("Cuisine"));
        for (int corner = 0; corner < 3; ++corner)
            QTest::mouseClick(viewport, Qt::LeftButton, {}, band[corner]);
        QTest::mouseClick(viewport, Qt::RightButton, {}, band[3]);
    } else {
        f.boxes.answer_text(QStringLiteral("Entrée"));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, band[4]);
    }
    // Exactly one record: a gesture that left none would make the checks on the screen
    // meaningless, and one that left two would not be emptied by the single undo below.
    QCOMPARE(int(f.pm.annotations().size()), 1);
    // There is no call to update_welcome_message before this line, so the removal has to follow
    // from the edit itself.
    QVERIFY(!window.welcome_screen);
    QTRY_VERIFY(!first);
    // Looks at the viewport's children and not just at the window's pointer, so a second screen
    // that the window no longer knows of would be found too.
    QVERIFY(viewport->findChildren<WelcomeScreenWidget *>().isEmpty());

    QVERIFY(f.context.unified_history_service_annotator->undo());
    QVERIFY(f.pm.annotations().empty());
    // Undo builds a new screen instead of reviving the old one, which was deleted above, so it
    // gets a QPointer of its own.
    QPointer<QWidget> again = window.welcome_screen;
    QVERIFY(qobject_cast<WelcomeScreenWidget *>(again));
    QTRY_VERIFY(again->isVisible());
    QVERIFY(f.context.unified_history_service_annotator->redo());
    QVERIFY(!window.welcome_screen);
    QTRY_VERIFY(!again);
}

void TestWelcomeScreen::recent_rows_newest_first_at_most_three()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    // Works on the same settings manager as the fixture's context, which is how projects added
    // here reach the screen. They are added before the screen is constructed, as it is not asked
    // to refresh afterwards.
    RecentProjectsManager recent(*f.context.settings_manager);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(recent.add_project(
            touch_file(dir, QStringLiteral("p%1.qvproj").arg(i)), QStringLiteral("Projet %1").arg(i)));
    WelcomeScreenWidget screen(&f.context, nullptr);
    // isHidden tells whether the section itself was hidden. isVisible would be false in any case,
    // since this screen has not been shown.
    QVERIFY(!screen.recent_section->isHidden());
    QCOMPARE(recent_row_texts(screen),
        QStringList({ QStringLiteral("▦ Projet 5"), QStringLiteral("▦ Projet 4"), QStringLiteral("▦ Projet 3") }));
}

void TestWelcomeScreen::recent_rows_absent_or_unnamed()
{
    MainWindowFixture f;
    {
        WelcomeScreenWidget screen(&f.context, nullptr);
        QVERIFY(screen.recent_section->isHidden());
        QVERIFY(recent_row_texts(screen).isEmpty());
    }
    QTemporaryDir dir;
    const QString path = touch_file(dir, QStringLiteral("sans_nom.qvproj"));
    // Written as raw JSON instead of through add_project, to get an entry without the name key.
    // Such an entry is shown with the substitute text checked at the end.
    Json entries = Json::array();
    entries.push_back(Json { { "path", path.toStdString() }, { "last_opened", "2026-01-01T10:00:00" } });
    // An entry whose file is gone is left out.
    entries.push_back(
        Json { { "path", dir.filePath(QStringLiteral("parti.qvproj")).toStdString() }, { "name", "Parti" } });
    f.context.settings_manager->set(QString::fromLatin1(RecentProjectsManager::SETTINGS_KEY), entries);
    WelcomeScreenWidget screen(&f.context, nullptr);
    QCOMPARE(recent_row_texts(screen), QStringList { QStringLiteral("▦ Projet sans nom") });
}

void TestWelcomeScreen::presses_cards_and_rows()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    // Not a project: opening it ends in the error box, which shows the attempt.
    const QString broken = touch_file(dir, QStringLiteral("casse.qvproj"));
    QVERIFY(RecentProjectsManager(*f.context.settings_manager).add_project(broken, QStringLiteral("Cassé")));
    WelcomeScreenWidget screen(&f.context, nullptr);
    screen.resize(900, 700);
    // The spy listens to open_card only. That the middle button does nothing on new_card is
    // covered by the two checks that no file dialog and no message box was asked for.
    QSignalSpy clicks(screen.open_card, &WelcomeCard::clicked);

    QTest::mouseClick(screen.open_card, Qt::RightButton);
    QTest::mouseClick(screen.new_card, Qt::MiddleButton);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(f.boxes.open_file_requests().isEmpty());
    QVERIFY(f.boxes.requests().isEmpty());

    QTest::mouseClick(screen.open_card, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(f.boxes.open_file_requests().size(), 1);

    QLabel *row = nullptr;
    for (QLabel *label : screen.recent_section->findChildren<QLabel *>()) {
        if (label->property("recent_project_path").isValid())
            row = label;
    }
    QVERIFY(row);
    // Still empty after the card was pressed, so the box found after the next click can only come
    // from the row.
    QVERIFY(f.boxes.requests().isEmpty());
    // The rows differ from the cards here: a right click on a card is ignored, on a row it opens
    // the project.
    QTest::mouseClick(row, Qt::RightButton);
    QVERIFY(!f.boxes.requests().isEmpty());
    QVERIFY(f.pm.current_project_path().isEmpty());

    // A file gone since the screen was built: told, not opened.
    f.boxes.clear();
    QFile::remove(broken);
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(f.boxes.requests().size(), 1);
    QCOMPARE(f.boxes.requests().first().title, QStringLiteral("Fichier introuvable"));
    QVERIFY(f.pm.current_project_path().isEmpty());
}

void TestWelcomeScreen::recent_project_gone_is_told_and_dropped()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    RecentProjectsManager recent(*f.context.settings_manager);
    const QString kept = touch_file(dir, QStringLiteral("garde.qvproj"));
    const QString gone = touch_file(dir, QStringLiteral("parti.qvproj"));
    QVERIFY(recent.add_project(kept, QStringLiteral("Gardé")));
    QVERIFY(recent.add_project(gone, QStringLiteral("Parti")));
    f.window->tab_bar->setCurrentIndex(1);
    f.window->update_welcome_message();
    // This test takes the window's own screen instead of a local one, because it also follows how
    // the window's list changes after the click.
    auto *screen = qobject_cast<WelcomeScreenWidget *>(f.window->welcome_screen.data());
    QVERIFY(screen);
    QCOMPARE(recent_row_texts(*screen), QStringList({ QStringLiteral("▦ Parti"), QStringLiteral("▦ Gardé") }));

    QFile::remove(gone);
    QLabel *row = nullptr;
    // Picks the row by its stored path and not by its text, so the right project is clicked
    // whatever the order or wording of the rows.
    for (QLabel *label : screen->recent_section->findChildren<QLabel *>()) {
        if (label->property("recent_project_path").toString() == gone)
            row = label;
    }
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);

    QCOMPARE(f.boxes.requests().size(), 1);
    const MessageBoxRequest &box = f.boxes.requests().first();
    QCOMPARE(box.title, QStringLiteral("Fichier introuvable"));
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(gone)), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("il est retiré des projets récents.")), qPrintable(box.text));
    // Said once: the case's own explanation already says it may have moved.
    QCOMPARE(box.text.count(QStringLiteral("déplacé")), 1);
    QVERIFY(f.boxes.open_file_requests().isEmpty());
    QVERIFY(f.pm.current_project_path().isEmpty());
    // Dropped from the settings, written at once, and from the screen.
    QCOMPARE(f.context.settings_manager->get(QString::fromLatin1(RecentProjectsManager::SETTINGS_KEY)).size(),
        std::size_t(1));
    QCOMPARE(recent.get_recent_projects().size(), 1);
    QCOMPARE(recent.get_recent_projects().first().path, kept);
    // The window may build its screen anew meanwhile: the one it shows is asked each time.
    const auto shown_rows = [&f] {
        auto *current = qobject_cast<WelcomeScreenWidget *>(f.window->welcome_screen.data());
        return current ? recent_row_texts(*current) : QStringList();
    };
    QTRY_COMPARE(shown_rows(), QStringList { QStringLiteral("▦ Gardé") });
}

void TestWelcomeScreen::recent_projects_are_the_saved_ones_as_the_guide_says()
{
    // Ties the guide to the program: the two sentences are searched for word for word, then the
    // behaviour they promise is tried. Whoever rewords the guide or changes what enters the list
    // has to change this test too.
    QFile guide(QFINDTESTDATA("../../resources/README.txt"));
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(guide.readAll());
    QVERIFY(
        text.contains(QStringLiteral("les trois derniers projets enregistrés sont proposés sur l'écran d'accueil")));
    QVERIFY(text.contains(QStringLiteral("ouvrir un projet ne l'ajoute pas à la liste")));

    QTemporaryDir dir;
    MainWindowFixture f;
    RecentProjectsManager recent(*f.context.settings_manager);
    const QString opened = dir.filePath(QStringLiteral("ouvert.qvproj"));
    // A real archive is needed here, as the project has to open successfully for the empty list
    // afterwards to prove anything. The image carries the name given in image_filename.
    QVERIFY(write_archive(opened,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.png", "plan_objects": [], "annotations": []})" },
            { QStringLiteral("background_image.png"), small_png() } }));
    QVERIFY(f.window->open_project_path(opened));
    QVERIFY(recent.get_recent_projects().isEmpty());

    const QString saved = dir.filePath(QStringLiteral("enregistre.qvproj"));
    // The destination is given before the save asks for it. The list then holds that path and not
    // the one the project was opened from.
    f.boxes.answer_file(saved);
    QVERIFY(f.pm.save_project());
    QCOMPARE(recent.get_recent_projects().size(), 1);
    QCOMPARE(recent.get_recent_projects().first().path, saved);
}

// The fixed rgba value belongs to the theme named dark. An unknown name falls back to the dark
// colours but gets their plain bg_main, so the two rows expect different backgrounds.
void TestWelcomeScreen::style_follows_the_theme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("background");
    QTest::newRow("dark") << QStringLiteral("dark") << QStringLiteral("rgba(18, 20, 25, 240)");
    QTest::newRow("light") << QStringLiteral("light") << THEMES.value(u"light").value(QStringLiteral("bg_main"));
    QTest::newRow("unknown name, dark colours")
        << QStringLiteral("sepia") << THEMES.value(u"dark").value(QStringLiteral("bg_main"));
}

void TestWelcomeScreen::style_follows_the_theme()
{
    QFETCH(QString, theme);
    QFETCH(QString, background);
    MainWindowFixture f;
    // Set before the update, because the screen built by that call takes its style sheet from the
    // theme in force at that moment.
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    f.window->update_welcome_message();
    QVERIFY(f.window->welcome_screen);
    const QString sheet = f.window->welcome_screen->styleSheet();
    QVERIFY2(sheet.contains(QStringLiteral("#WelcomeScreenWidget { background-color: %1;").arg(background)),
        qPrintable(sheet));
    // The expected colours are computed from the theme table in use, so the table can change
    // without touching this test; what is checked is that the sheet and the card's glyph use these
    // entries.
    const ThemePalette palette = enrich_palette(theme, THEMES.value(theme));
    QVERIFY(sheet.contains(QStringLiteral("QFrame#WelcomeCard { background-color: %1;")
                               .arg(palette.value(QStringLiteral("panel_section_bg")))));
    const auto *screen = qobject_cast<WelcomeScreenWidget *>(f.window->welcome_screen);
    QVERIFY(screen->new_card->glyph_label->styleSheet().contains(palette.value(QStringLiteral("accent"))));
}

void TestWelcomeScreen::delayed_passes_skip_a_deleted_screen()
{
    MainWindowFixture f;
    MainWindow &window = *f.window;
    window.resize(1000, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.tab_bar->setCurrentIndex(1);
    // Each run deletes the screen before; its 200 and 400 ms passes must not reach it.
    QList<QPointer<QWidget>> built;
    // Four rounds of 30 ms take about 120 ms, less than the 200 ms of a first pass, so the passes
    // of all four screens are still to come when cleanup runs.
    for (int i = 0; i < 4; ++i) {
        window.update_welcome_message();
        built << window.welcome_screen;
        QTest::qWait(30);
    }
    // The view manager's clean-up deletes the last one too, with its passes still pending.
    f.context.view_manager->cleanup();
    // Waits 150 ms beyond the second pass, so every delayed call has had its turn. A pass that
    // touched a deleted screen would show up as a crash during this wait.
    QTest::qWait(ViewManager::WELCOME_SECOND_PASS_MS + 150);
    for (const QPointer<QWidget> &screen : built)
        QVERIFY(!screen);
    QVERIFY(!window.welcome_screen);
}

void TestWelcomeScreen::resized_window_keeps_one_centred_screen()
{
    MainWindowFixture f;
    MainWindow &window = *f.window;
    window.resize(1000, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.tab_bar->setCurrentIndex(1);
    // The sizes follow each other 20 ms apart, faster than the delayed passes, so passes started
    // for an earlier size fall due after a later one has been set.
    for (const QSize size : { QSize(1100, 800), QSize(900, 700), QSize(1280, 860) }) {
        window.resize(size);
        QTest::qWait(20);
    }
    QTest::qWait(ViewManager::WELCOME_SECOND_PASS_MS + 150);
    QWidget *viewport = window.canvas_view->viewport();
    // Exactly one direct child: none would mean the screen was lost on resizing, more than one
    // that an old screen was left under the new.
    QTRY_COMPARE(viewport->findChildren<WelcomeScreenWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    QWidget *screen = window.welcome_screen;
    QVERIFY(screen && screen->isVisible());
    // Worked out from the viewport as it is now and not from the window size, because tabs and
    // panels take part of the window.
    const QRect expected = ViewManager::welcome_screen_geometry(viewport->size(), screen->sizeHint());
    // The comparison allows the move tolerance, since a screen that is off by no more than that is
    // deliberately left where it is.
    QVERIFY2(qAbs(screen->x() - expected.x()) <= ViewManager::WELCOME_MOVE_TOLERANCE
            && qAbs(screen->y() - expected.y()) <= ViewManager::WELCOME_MOVE_TOLERANCE,
        qPrintable(
            QStringLiteral("%1,%2 vs %3,%4").arg(screen->x()).arg(screen->y()).arg(expected.x()).arg(expected.y())));
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window.grab().save(QDir(shots).filePath(QStringLiteral("welcome_offscreen.png")));
}

void TestWelcomeScreen::contents_fit_the_window_data()
{
    QTest::addColumn<QSize>("window_size");
    QTest::addColumn<QString>("theme");
    QTest::newRow("first start, dark") << QSize(1280, 720) << QStringLiteral("dark");
    QTest::newRow("first start, light") << QSize(1280, 720) << QStringLiteral("light");
    QTest::newRow("small window") << QSize(1024, 640) << QStringLiteral("dark");
    QTest::newRow("tall window") << QSize(1280, 860) << QStringLiteral("dark");
    QTest::newRow("wide window") << QSize(1600, 720) << QStringLiteral("light");
}

// Whatever the window, every card shows its whole title on one line and its whole description,
// and the recent rows stay below the cards, all inside the screen.
void TestWelcomeScreen::contents_fit_the_window()
{
    QFETCH(QSize, window_size);
    QFETCH(QString, theme);
    QTemporaryDir dir;
    MainWindowFixture f;
    // Theme and recent projects are stored before the window is shown, so the screen built on the
    // tab change already has its final colours and three rows.
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    RecentProjectsManager recent(*f.context.settings_manager);
    for (const QString &name : { QStringLiteral("Maison Dupont"), QStringLiteral("Ecole Jules Ferry"),
             QStringLiteral("Immeuble Les Tilleuls") })
        QVERIFY(
            recent.add_project(touch_file(dir, name + QStringLiteral(".qvproj")), name + QStringLiteral(".qvproj")));
    MainWindow &window = *f.window;
    window.resize(window_size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.tab_bar->setCurrentIndex(1);
    // The measurements below are only meaningful once both placement passes are over, so the wait
    // goes 250 ms past the second.
    QTest::qWait(ViewManager::WELCOME_SECOND_PASS_MS + 250);
    auto *screen = qobject_cast<WelcomeScreenWidget *>(window.welcome_screen);
    QVERIFY(screen && screen->isVisible());
    QVERIFY(!screen->recent_section->isHidden());
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window.grab().save(QDir(shots).filePath(
            QStringLiteral("welcome_%1x%2_%3.png").arg(window_size.width()).arg(window_size.height()).arg(theme)));
    const QWidget *viewport = window.canvas_view->viewport();
    const QString where = QStringLiteral("viewport %1 x %2, screen %3 x %4")
                              .arg(viewport->width())
                              .arg(viewport->height())
                              .arg(screen->width())
                              .arg(screen->height());
    // The screen's own coordinates, with the origin at 0, 0. Nested widgets are mapped into them
    // by in_screen, because their geometry() is relative to their direct parent and could not be
    // compared with this rectangle.
    const QRect inside_screen = screen->rect();
    const auto in_screen
        = [screen](const QWidget *widget) { return QRect(widget->mapTo(screen, QPoint(0, 0)), widget->size()); };
    const auto describe = [&where](const QString &what, const QWidget *widget, const QRect &rect) {
        return qPrintable(QStringLiteral("%1 (%2): %3,%4 %5 x %6; hint %7 x %8")
                              .arg(what, where)
                              .arg(rect.x())
                              .arg(rect.y())
                              .arg(rect.width())
                              .arg(rect.height())
                              .arg(widget->sizeHint().width())
                              .arg(widget->sizeHint().height()));
    };
    QList<QRect> card_rects;
    for (const WelcomeCard *card : { screen->new_card, screen->open_card, screen->paste_card, screen->guide_card }) {
        const QRect card_rect = in_screen(card);
        card_rects << card_rect;
        QVERIFY2(inside_screen.contains(card_rect), describe(card->title_label->text(), card, card_rect));
        // Taken in the card's coordinates, the same ones in which the geometry() of its labels is
        // given, so no mapping is needed inside a card.
        const QRect room = card->contentsRect();
        for (const QLabel *label : { card->glyph_label, card->title_label, card->description_label }) {
            const QRect label_rect = label->geometry();
            QVERIFY2(room.contains(label_rect), describe(label->text(), label, label_rect));
            // A label that wraps needs more height the narrower it is, so it is asked for the
            // height at its present width. Its sizeHint assumes a width of its own and could pass
            // a text that is cut off.
            const int needed
                = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            QVERIFY2(label->height() >= needed, describe(label->text(), label, label_rect));
        }
        const QLabel *title = card->title_label;
        QVERIFY2(title->sizeHint().width() <= title->width(), describe(title->text(), title, title->geometry()));
        // Less than two line spacings means a single line: with a spacing of 20, a height of 39
        // passes and 40 fails. The width check before it makes sure that this one line is not cut
        // at the side.
        QVERIFY2(title->height() < 2 * title->fontMetrics().lineSpacing(),
            describe(title->text(), title, title->geometry()));
    }
    const QRect section = in_screen(screen->recent_section);
    QVERIFY2(
        inside_screen.contains(section), describe(QStringLiteral("Projets récents"), screen->recent_section, section));
    // There is no filter on the path property here, so every label of the section is checked and
    // not just the project rows.
    for (const QLabel *label : screen->recent_section->findChildren<QLabel *>()) {
        const QRect label_rect = in_screen(label);
        QVERIFY2(section.contains(label_rect), describe(label->text(), label, label_rect));
        // The section's height limit may take from the rows' padding, never from their text.
        QVERIFY2(label->contentsRect().height() >= label->fontMetrics().height() - 1,
            describe(label->text(), label, label_rect));
        // Being inside the section is not enough, as the section itself could overlap the cards;
        // each label is therefore compared with all four card rectangles.
        for (const QRect &card_rect : std::as_const(card_rects))
            QVERIFY2(!card_rect.intersects(label_rect), describe(label->text(), label, label_rect));
    }
}

// With QUORVIN_SAMPLE_PROJECTS_DIR set (tools/shoot-welcome.sh), writes three projects there
// with the project writer and lists them among the recent projects of the settings in use, so
// that the program started with the same per-user folders greets them.
void TestWelcomeScreen::writes_projects_for_a_look()
{
    const QString folder = qEnvironmentVariable("QUORVIN_SAMPLE_PROJECTS_DIR");
    if (folder.isEmpty())
        QSKIP("QUORVIN_SAMPLE_PROJECTS_DIR is not set");
    MainWindowFixture f;
    RecentProjectsManager recent(*f.context.settings_manager);
    const QStringList names { QStringLiteral("Maison Dupont"), QStringLiteral("Ecole Jules Ferry"),
        QStringLiteral("Immeuble Les Tilleuls") };
    for (int index = 0; index < names.size(); ++index) {
        // A new QImage of a given size holds undefined pixels, so the whole area is filled before
        // the lines are drawn. The red part runs 170, 190, 210, which makes the three photos
        // distinguishable.
        QImage photo(1600, 1100, QImage::Format_RGB32);
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QColor(170 + 20 * index, 160, 140));
        painter.setPen(QPen(QColor(60, 60, 60), 12));
        // Gives five slanted lines, starting at x = 100, 400, 700, 1000 and 1300; the last one
        // ends at 1420, still within the 1600 pixels.
        for (int x = 100; x < 1600; x += 300)
            painter.drawLine(x, 80, x + 120, 1000);
        // Ends the painting before the image is handed on, so that the drawing is complete and no
        // painter is active on it.
        painter.end();
        AnnotationList records;
        const QStringList layers { QStringLiteral("default"), QStringLiteral("murs"), QStringLiteral("sols") };
        for (int n = 0; n < 6; ++n) {
            // The samples run diagonally from (150, 200) to (1250, 750), inside the 1600 x 1100
            // photo. With n % 3 each of the three layers gets two of the six.
            auto sample = make_sample(QString::number(n + 1), QPointF(150 + 220 * n, 200 + 110 * n));
            sample->layer_id = layers[n % 3];
            records.push_back(sample);
        }
        f.context.view_manager->load_new_pil_image_into_project(photo, records);
        // The identifiers murs and sols have to match those written into the samples above, as
        // this is what links a sample to its layer.
        f.pm.set_layers({ LayerRecord::make_default(),
            LayerRecord { QStringLiteral("murs"), QStringLiteral("Murs"), true, nlohmann::ordered_json::object() },
            LayerRecord { QStringLiteral("sols"), QStringLiteral("Sols"), false, nlohmann::ordered_json::object() } });
        const QString path = QDir(folder).filePath(names[index] + QStringLiteral(".qvproj"));
        f.boxes.answer_file(path);
        QVERIFY(f.pm.save_project_as());
        // The name kept is the file name with its suffix, as in the test of the window's contents.
        // The project added last is the newest and so heads the list.
        QVERIFY(recent.add_project(path, QFileInfo(path).fileName()));
    }
}

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class; without it the Q_OBJECT parts would be undefined at link time.
QUORVIN_TEST_MAIN(TestWelcomeScreen)
#include "test_welcome_screen.moc"
