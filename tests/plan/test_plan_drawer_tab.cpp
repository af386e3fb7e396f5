/*
 * Checks the plan drawing tab inside a full main window: wiring at construction, the tool palette,
 * the background grid, the reference picture, selection tracking and the saved state. Apart from
 * the setup, each test builds its own MainWindowFixture, so no window, project or scene carries
 * over from one to the next. Tests act on the tab or on the fixture's context and signals, then
 * read the tab's fields and the items in its scene. Three of them run once per row of a matching
 * data function. The temporary directory is the only state they share.
 */
#include "editor/canvas_view.h"
#include "foundation/app_settings_manager.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/plan_models.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QButtonGroup>
#include <QDir>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Grid lines are told apart from other line items by depth alone, with a strict comparison: a line
// at exactly 0 is not counted. The reference picture also lies below 0, but it is a pixmap item
// and fails the type test.
QList<QGraphicsLineItem *> grid_lines(QGraphicsScene *scene)
{
    QList<QGraphicsLineItem *> lines;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() == QGraphicsLineItem::Type && item->zValue() < 0)
            lines << static_cast<QGraphicsLineItem *>(item);
    }
    return lines;
}

// Finds a button by its exact visible text, accents included, so renaming a label breaks the
// lookup. Returns null when nothing matches, which the caller has to check before clicking.
QToolButton *palette_button(PlanDrawerTab *tab, const QString &text)
{
    for (QToolButton *button : tab->get_tools_widget()->findChildren<QToolButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The fill is needed because a QImage built from a size starts with uninitialised pixels. The
// result is never null for positive sizes, unlike the QImage() used for the failing row of the
// reference tests.
QImage filled_image(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new one must be declared under private
// slots to run. They run in declaration order, and a slot named like a test plus "_data" supplies
// that test's rows.
class TestPlanDrawerTab : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. When it fails, Qt Test runs none of them, so the data function
    // can rely on a usable directory.
    void initTestCase();
    void built_as_page_zero_of_the_window();
    void palette_groups_and_buttons();
    void palette_button_activates_its_tool_data();
    void palette_button_activates_its_tool();
    void grid_data();
    void grid();
    void invalid_stored_grid_colour_keeps_the_default();
    void reference_image_data();
    void reference_image();
    void reference_item_reads_none_after_the_scene_is_cleared();
    void reference_comes_back_after_a_rebuild();
    void selection_follows_the_scene();
    void context_relays_set_path_and_saved_flag();
    void mark_as_unsaved_flags_tab_and_project();

private:
    // Removed with its contents when the test object is destroyed, so the picture files outlast
    // every row that reads them.
    QTemporaryDir dir_;
};

void TestPlanDrawerTab::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void TestPlanDrawerTab::built_as_page_zero_of_the_window()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    QVERIFY(tab);
    QCOMPARE(f.window->view_stack->widget(0), tab);
    QCOMPARE(tab->context, &f.context);
    QCOMPARE(tab->main_window, f.window.get());
    QCOMPARE(tab->grid_size, 20);
    QVERIFY(tab->selection.isEmpty());
    QVERIFY(tab->current_plan_path.isEmpty());
    QVERIFY(tab->work_is_saved);
    // The tab is the scene's QObject parent, so the scene is deleted with it.
    QCOMPARE(tab->plan_scene->parent(), tab);
    QVERIFY(!tab->reference_bg_item);
    QCOMPARE(tab->reference_bg_offset, QPointF(0, 0));
    QCOMPARE(tab->history_manager, f.context.unified_history_manager.get());
    QCOMPARE(tab->history_service, f.context.unified_history_service_plan.get());
    QVERIFY(tab->event_handler);
    QVERIFY(tab->tool_manager);
    QCOMPARE(tab->plan_view->scene(), tab->plan_scene);
    QCOMPARE(tab->plan_view->tool_manager(), tab->tool_manager.get());
    QVERIFY(tab->isAncestorOf(tab->plan_view));
    QVERIFY(tab->tool_button_group->exclusive());
    QCOMPARE(tab->plan_scene->sceneRect(), QRectF(0, 0, 4000, 4000));

    // The project's list itself: what the tab appends, the project holds.
    QCOMPARE(&tab->project_items(), &f.pm.plan_objects());
    // The wall goes in through the context held by the tab and is counted through the fixture's
    // project manager, which shows that both lead to the same project.
    tab->context->editor_project_manager()->document().insert_plan_object(std::make_shared<WallModel>());
    QCOMPARE(f.pm.plan_objects().size(), std::size_t(1));
}

void TestPlanDrawerTab::palette_groups_and_buttons()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    QWidget *palette = tab->get_tools_widget();
    QVERIFY(palette);

    QStringList labels;
    for (QLabel *label : palette->findChildren<QLabel *>())
        labels << label->text();
    // List comparison is sensitive to order, so the groups must come in this sequence as well as
    // carry these titles.
    QCOMPARE(labels,
        QStringList(
            { "<b>Édition</b>", "<b>Structure</b>", "<b>Ouvertures</b>", "<b>Mobilier</b>", "<b>Annotation</b>" }));

    const QList<QPair<QString, QString>> expected { { "Sélectionner", "tool_edit" }, { "Mur", "tool_wall" },
        { "Escalier", "tool_stairs" }, { "Porte", "tool_door" }, { "Fenêtre", "tool_window" }, { "WC", "tool_toilet" },
        { "Lavabo", "tool_sink" }, { "Baignoire", "tool_bathtub" }, { "Douche", "tool_shower" },
        { "Évier Cuisine", "tool_kitchen_sink" }, { "Texte", "tool_plan_text" }, { "Cotation", "tool_dimension" },
        { "Pièce", "tool_room" } };
    const QList<QToolButton *> buttons = palette->findChildren<QToolButton *>();
    // A failed QCOMPARE returns from the test, so this size check also keeps expected[i] within
    // bounds in the loop below.
    QCOMPARE(buttons.size(), expected.size());
    QCOMPARE(tab->tool_button_group->buttons().size(), expected.size());
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i]->text(), expected[i].first);
        QCOMPARE(buttons[i]->property("tool_id").toString(), expected[i].second);
        QVERIFY(buttons[i]->isCheckable());
        QCOMPARE(buttons[i]->toolButtonStyle(), Qt::ToolButtonTextOnly);
        QVERIFY(buttons[i]->icon().isNull());
        QCOMPARE(buttons[i]->group(), tab->tool_button_group);
    }
    QCOMPARE(tab->tool_button_group->checkedButton(), palette_button(tab, "Sélectionner"));
    // The value is wrapped in an optional because QCOMPARE needs both sides to have one type;
    // having no active tool would compare as different.
    QCOMPARE(tab->tool_manager->get_active_tool_id(), std::optional<QString>("tool_edit"));
}

void TestPlanDrawerTab::palette_button_activates_its_tool_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("active");
    // The checked button again: one announcement, and the tool stays.
    QTest::newRow("checked button again") << "Sélectionner"
                                          << "tool_edit";
    QTest::newRow("wall") << "Mur"
                          << "tool_wall";
    QTest::newRow("kitchen sink") << "Évier Cuisine"
                                  << "tool_kitchen_sink";
    QTest::newRow("room") << "Pièce"
                          << "tool_room";
}

void TestPlanDrawerTab::palette_button_activates_its_tool()
{
    QFETCH(QString, button);
    QFETCH(QString, active);
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    // Kept from before the click, so that the "checked button again" row can tell whether the same
    // tool object stays active or a new one with the same id took its place.
    BaseTool *edit = tab->tool_manager->get_active_tool();
    // Created after the window is built, so signals sent during construction are not counted.
    QSignalSpy changed(tab, &PlanDrawerTab::selection_or_tool_changed);

    QToolButton *target = palette_button(tab, button);
    QVERIFY(target);
    target->click();

    QCOMPARE(changed.count(), 1);
    QCOMPARE(tab->tool_manager->get_active_tool_id(), std::optional<QString>(active));
    QVERIFY(target->isChecked());
    QCOMPARE(tab->tool_button_group->checkedButton(), target);
    if (active == QLatin1String("tool_edit"))
        QCOMPARE(tab->tool_manager->get_active_tool(), edit);
}

// The rows with two calls show that drawing again replaces the grid: lines that piled up would
// number 800, not 400. The stored colours differ from both defaults, so a pass cannot come from
// the fallback.
void TestPlanDrawerTab::grid_data()
{
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("colour");
    QTest::newRow("once, dark, default") << 1 << "dark" << QString() << "#4f4f4f";
    QTest::newRow("twice, dark, default") << 2 << "dark" << QString() << "#4f4f4f";
    QTest::newRow("once, light, default") << 1 << "light" << QString() << "#dcdcdc";
    QTest::newRow("twice, light, stored") << 2 << "light"
                                          << "#112233"
                                          << "#112233";
    // QColor::name() returns lower-case hex, hence #A0B0C0 stored and #a0b0c0 expected.
    QTest::newRow("once, dark, stored") << 1 << "dark"
                                        << "#A0B0C0"
                                        << "#a0b0c0";
}

void TestPlanDrawerTab::grid()
{
    QFETCH(int, calls);
    QFETCH(QString, theme);
    QFETCH(QString, stored);
    QFETCH(QString, colour);
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;

    // Without a stored colour the key is missing altogether, as in a file written before it existed.
    Json general = Json::object();
    // An unrelated key keeps the settings group from being empty, so only the colour entry is
    // absent in the default rows.
    general["properties_dock_width"] = 230;
    // The key carries the theme name, for example grid_color_dark, so each theme has its own
    // colour.
    if (!stored.isEmpty())
        general["grid_color_" + theme.toStdString()] = stored.toStdString();
    f.context.settings_manager->set(QStringLiteral("preferences.general"), general);
    // Theme and settings change after the window exists, so draw_grid() has to read both at the
    // time of the call.
    f.context.current_theme = theme;

    // The wall tool's aids sit at depth 90 to 110 and are line items too.
    QList<QGraphicsLineItem *> aids;
    // Depth 0 is the boundary case: redrawing must remove the old grid without taking items that
    // are not below zero.
    for (double depth : { 0.0, 90.0, 95.0, 100.0, 110.0 }) {
        auto *aid = new TrackedGraphicsItem<QGraphicsLineItem>(0, 0, 50, 50);
        aid->setZValue(depth);
        // The scene takes ownership of the item, so the test does not delete it.
        tab->plan_scene->addItem(aid);
        aids << aid;
    }

    for (int i = 0; i < calls; ++i)
        tab->draw_grid();

    const QList<QGraphicsLineItem *> lines = grid_lines(tab->plan_scene);
    // The step is 20 on a 4000 by 4000 scene: 4000 / 20 = 200 lines in each direction, 400
    // together.
    QCOMPARE(lines.size(), 400);
    int major = 0;
    int vertical = 0;
    for (QGraphicsLineItem *line : lines) {
        QCOMPARE(line->zValue(), -10.0);
        QCOMPARE(line->pen().color().name(), colour);
        QVERIFY(!(line->flags() & (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable)));
        const QLineF l = line->line();
        const bool is_vertical = l.x1() == l.x2();
        // The fixed coordinate gives the line's position. The checks below require it to lie in 0
        // to 3980 and the line to span the whole scene, starting from 0.
        const double at = is_vertical ? l.x1() : l.y1();
        QVERIFY(at >= 0 && at < 4000);
        QCOMPARE(is_vertical ? QLineF(at, 0, at, 4000) : QLineF(0, at, 4000, at), l);
        // Every fifth line is major: one at 200 is 1.0 wide, one at 220 is 0.5 wide.
        const bool is_major = int(at) % 100 == 0;
        QCOMPARE(line->pen().widthF(), is_major ? 1.0 : 0.5);
        major += is_major;
        vertical += is_vertical;
    }
    QCOMPARE(vertical, 200);
    // 4000 / 100 = 40 major lines in each direction, so 80 in all.
    QCOMPARE(major, 80);
    for (QGraphicsLineItem *aid : aids)
        QCOMPARE(aid->scene(), tab->plan_scene);
    QCOMPARE(tab->plan_scene->sceneRect(), QRectF(0, 0, 4000, 4000));
}

void TestPlanDrawerTab::invalid_stored_grid_colour_keeps_the_default()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    // "gris" is not a colour name Qt can parse, so drawing must fall back to the dark default and
    // still produce the full grid.
    f.context.settings_manager->set(QStringLiteral("preferences.general.grid_color_dark"), "gris");
    f.context.current_theme = QStringLiteral("dark");
    tab->draw_grid();
    const QList<QGraphicsLineItem *> lines = grid_lines(tab->plan_scene);
    QCOMPARE(lines.size(), 400);
    QCOMPARE(lines.first()->pen().color().name(), QStringLiteral("#4f4f4f"));
}

// Each row sets one source, then a second, and lists the state expected after the second. An empty
// source or empty path means removal and resets the offset to 0,0. A source that is given but
// cannot be loaded also leaves no picture, yet the offset of the first one stays.
void TestPlanDrawerTab::reference_image_data()
{
    QTest::addColumn<ImageSource>("first");
    QTest::addColumn<ImageSource>("second");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QSize>("size");

    const QString png = dir_.filePath(QStringLiteral("reference.png"));
    QVERIFY(filled_image(400, 200).save(png));
    const QString missing = dir_.filePath(QStringLiteral("absent.png"));
    const QString broken = dir_.filePath(QStringLiteral("broken.png"));
    {
        // The inner scope closes the file, so its text is flushed to disk before any row reads it.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    // The offset centres the picture on the 4000 by 4000 scene: (4000 - 5000) / 2 = -500 and (4000
    // - 3000) / 2 = 500. It goes negative when the picture is larger than the scene.
    QTest::newRow("5000 x 3000 image") << ImageSource() << ImageSource(filled_image(5000, 3000)) << true
                                       << QPointF(-500, 500) << QSize(5000, 3000);
    QTest::newRow("file path") << ImageSource() << ImageSource(png) << true << QPointF(1800, 1900) << QSize(400, 200);
    QTest::newRow("image replaced by another")
        << ImageSource(png) << ImageSource(filled_image(1000, 3000)) << true << QPointF(1500, 500) << QSize(1000, 3000);
    QTest::newRow("nothing resets the offset")
        << ImageSource(png) << ImageSource() << false << QPointF(0, 0) << QSize();
    QTest::newRow("empty path resets the offset")
        << ImageSource(png) << ImageSource(QString()) << false << QPointF(0, 0) << QSize();
    // The 400 by 200 picture set first was centred at (4000 - 400) / 2 = 1800 and (4000 - 200) / 2
    // = 1900, and those values remain.
    QTest::newRow("missing file keeps the offset")
        << ImageSource(png) << ImageSource(missing) << false << QPointF(1800, 1900) << QSize();
    QTest::newRow("unreadable file keeps the offset")
        << ImageSource(png) << ImageSource(broken) << false << QPointF(1800, 1900) << QSize();
    QTest::newRow("null image keeps the offset")
        << ImageSource(png) << ImageSource(QImage()) << false << QPointF(1800, 1900) << QSize();
}

void TestPlanDrawerTab::reference_image()
{
    QFETCH(ImageSource, first);
    QFETCH(ImageSource, second);
    QFETCH(bool, shown);
    QFETCH(QPointF, offset);
    QFETCH(QSize, size);
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;

    tab->set_reference_background(first);
    // This pointer reads as null once its item is destroyed, so a copy taken before the second
    // call reveals whether the first picture was deleted. In the two rows whose first source is
    // empty it is null from the start.
    const GraphicsItemPointer<QGraphicsPixmapItem> old = tab->reference_bg_item;
    tab->set_reference_background(second);

    // The former picture is gone in every case, not merely hidden.
    QVERIFY(!old);
    QCOMPARE(tab->reference_bg_offset, offset);
    QCOMPARE(bool(tab->reference_bg_item), shown);
    // Counting in the scene catches a leftover picture that the tab no longer points to.
    int pixmaps = 0;
    for (QGraphicsItem *item : tab->plan_scene->items())
        pixmaps += item->type() == QGraphicsPixmapItem::Type;
    QCOMPARE(pixmaps, shown ? 1 : 0);
    // Without a picture there is no item to inspect, and the row's size is only a placeholder.
    if (!shown)
        return;
    QGraphicsPixmapItem *item = tab->reference_bg_item.get();
    QCOMPARE(item->scene(), tab->plan_scene);
    // Far below the grid's -10, so the grid is drawn over the picture.
    QCOMPARE(item->zValue(), -1000.0);
    QCOMPARE(item->pos(), offset);
    QCOMPARE(item->pixmap().size(), size);
    QVERIFY(!(item->flags() & (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable)));
}

void TestPlanDrawerTab::reference_item_reads_none_after_the_scene_is_cleared()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    tab->set_reference_background(filled_image(200, 100));
    QVERIFY(tab->reference_bg_item);

    // Clearing deletes the items behind the tab's back. The tracked pointer must turn null by
    // itself, while the offset stays at (4000 - 200) / 2 = 1900 and (4000 - 100) / 2 = 1950.
    tab->plan_scene->clear();
    QVERIFY(!tab->reference_bg_item);
    QCOMPARE(tab->reference_bg_offset, QPointF(1900, 1950));

    // Setting it again after the rebuild does not touch the destroyed item.
    tab->set_reference_background(filled_image(400, 400));
    QVERIFY(tab->reference_bg_item);
    QCOMPARE(tab->reference_bg_offset, QPointF(1800, 1800));
}

void TestPlanDrawerTab::reference_comes_back_after_a_rebuild()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    tab->set_reference_background(filled_image(200, 100));
    // The cache key identifies the pixmap's contents, so an equal key after the rebuild means the
    // same picture was kept rather than loaded or converted again.
    const qint64 picture = tab->reference_bg_item.get()->pixmap().cacheKey();

    tab->sync_project_and_rebuild_scene();
    QGraphicsPixmapItem *item = tab->reference_bg_item.get();
    QVERIFY(item);
    QCOMPARE(item->scene(), tab->plan_scene);
    QCOMPARE(item->pixmap().cacheKey(), picture);
    QCOMPARE(item->pos(), QPointF(1900, 1950));
    QCOMPARE(item->zValue(), PlanDrawerTab::REFERENCE_DEPTH);
    QCOMPARE(tab->reference_bg_offset, QPointF(1900, 1950));

    // Until it is taken away.
    tab->set_reference_background(ImageSource());
    // A second rebuild shows that removal also drops whatever the first rebuild restored from, so
    // the picture does not return.
    tab->sync_project_and_rebuild_scene();
    QVERIFY(!tab->reference_bg_item);
    QCOMPARE(tab->reference_bg_offset, QPointF(0, 0));
}

void TestPlanDrawerTab::selection_follows_the_scene()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    auto *item = new TrackedGraphicsItem<QGraphicsRectItem>(0, 0, 40, 40);
    // Qt ignores setSelected(true) on an item without this flag, and no signal would follow.
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    tab->plan_scene->addItem(item);
    QSignalSpy changed(tab, &PlanDrawerTab::selection_or_tool_changed);

    item->setSelected(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tab->selection, QList<QGraphicsItem *>({ item }));

    // The same selection again announces nothing.
    tab->on_selection_changed();
    QCOMPARE(changed.count(), 1);

    // Items going away with the scene leave no selection behind.
    tab->plan_scene->clear();
    QVERIFY(tab->selection.isEmpty());
    QCOMPARE(changed.count(), 2);
}

void TestPlanDrawerTab::context_relays_set_path_and_saved_flag()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;

    emit f.signals_.plan_tab_path_changed(QStringLiteral("/tmp/maison.plan"));
    QCOMPARE(tab->current_plan_path, QStringLiteral("/tmp/maison.plan"));
    // An empty path must overwrite the former one, not be ignored.
    emit f.signals_.plan_tab_path_changed(QString());
    QVERIFY(tab->current_plan_path.isEmpty());

    // False comes first because a new tab starts as saved; sending true first would show no
    // change.
    emit f.signals_.plan_tab_saved_state_changed(false);
    QVERIFY(!tab->work_is_saved);
    emit f.signals_.plan_tab_saved_state_changed(true);
    QVERIFY(tab->work_is_saved);
}

void TestPlanDrawerTab::mark_as_unsaved_flags_tab_and_project()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    // One call changes the flag on both the tab and the project, yet the context must announce the
    // dirty state once only.
    QSignalSpy dirty(&f.context, &AppContext::project_dirty_state_changed);
    tab->mark_as_unsaved();
    QVERIFY(!tab->work_is_saved);
    QVERIFY(!f.pm.work_is_saved());
    QCOMPARE(dirty.count(), 1);
    // The title marker shows that the change reached the window as well as the flags.
    QVERIFY(f.window->windowTitle().endsWith(QLatin1Char('*')));
}

// The moc include below is needed because the Q_OBJECT class is declared in a source file; without
// it the meta-object code would be missing at link time.
QUORVIN_TEST_MAIN(TestPlanDrawerTab)
#include "test_plan_drawer_tab.moc"
