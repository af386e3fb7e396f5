#include "editor/tools/base_polygon_tool.h"
#include "editor/tools/key_validated_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/constants.h"
#include "foundation/platform_touch.h"
#include "foundation/theme.h"
#include "shell/app_context.h"
#include "shell/tablet_ui_adapter.h"
#include "shell/touch_adaptation.h"
#include "shell/touch_gesture_handler.h"
#include "shell/touch_support.h"
#include "shell/touch_validation_buttons.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/recording_tool.h"
#include "support/test_registry.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// The touch mode, once on, stays on for the process: this program runs the cases with the mode
// off first and switches it on last.

namespace pt = platform_touch;

namespace {

// Stands for the plan's wall tool: Return and Escape end its drawing.
class WallLikeTool : public RecordingTool, public KeyValidatedTool
{
public:
    using RecordingTool::RecordingTool;
};

// Answers as a Windows machine with the given touch screen bits.
pt::StandIn *windows_with(int digitizer, std::optional<quint32> tablet_mode = std::nullopt, int tablet_pc = 0)
{
    pt::StandIn answers;
    answers.is_windows = true;
    answers.digitizer = digitizer;
    answers.tablet_mode = tablet_mode;
    answers.tablet_pc = tablet_pc;
    // Detection keeps its first answers, so those of an earlier call are dropped here; the
    // returned pointer reaches the installed answers, and a case may still change them before its
    // first question.
    TouchSupport::_forget_detection();
    return pt::set_stand_in(answers);
}

void press_at(BaseTool *tool, QPoint pos)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(pos), QPointF(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    tool->on_press(&press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, QPointF(pos), QPointF(pos), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    tool->on_release(&release);
}

} // namespace

// A panel of the properties dock, as its class name tells.
class ProbePanel : public QWidget
{
    Q_OBJECT
};

// QtTest runs the slots in the order they are declared, and a _data slot feeds the one of the same
// name. A new case that needs the mode off therefore belongs above touch_mode_switched_on().
class TestTouchSupport : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    // Touch mode off.
    void off_by_default();
    void detection_data();
    void detection();
    void touch_seen_at_run_time();
    void gesture_block_data();
    void gesture_block();
    void double_tap_data();
    void double_tap();
    void touch_events_make_double_clicks();
    void swipe_data();
    void swipe();
    void adapter_refuses_without_touch();
    void adapter_enlarges_once();
    void info_buttons_data();
    void info_buttons();
    void keyboard_scrolls_the_focused_field_clear();

    // Touch mode on, to the end.
    void touch_mode_switched_on();
    void validation_buttons_follow_the_active_tool();
};

void TestTouchSupport::cleanup()
{
    // Runs after each case and each data row. It resets the detection only: the touch mode
    // switched on by a case stays on.
    pt::set_stand_in(std::nullopt);
    TouchSupport::_forget_detection();
}

void TestTouchSupport::off_by_default()
{
    QVERIFY(!TouchSupport::is_touch_mode_enabled());
    MainWindowFixture f;
    QCOMPARE(f.window->styleSheet(), get_stylesheet(f.context.current_theme, f.window->default_font_family, false));
    QVERIFY(!f.window->styleSheet().contains(QLatin1String("min-height: 40px")));
    // Nothing adapts the window for touch.
    QVERIFY(f.window->findChildren<TabletUIAdapter *>().isEmpty());
    QVERIFY(f.window->findChildren<TouchValidationButtons *>().isEmpty());
    QVERIFY(f.window->findChildren<TouchAdaptation *>().isEmpty());

    QStringList log;
    WallLikeTool wall(f.window.get(), QStringLiteral("wall"), log);
    TouchValidationButtons buttons(f.window.get());
    // The wall tool is key validated and would get the buttons with the mode on, so their staying
    // hidden comes from the mode alone.
    buttons.show_for_tool(&wall);
    QVERIFY(buttons.isHidden());
    QVERIFY(!buttons.is_shown_for_tool());
    // The system's answers are never asked while the mode is off.
    QCOMPARE(TouchSupport::is_touch_mode_enabled(), false);
}

void TestTouchSupport::detection_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<int>("digitizer");
    QTest::addColumn<int>("tablet_mode"); // -1: no such registry value
    QTest::addColumn<int>("tablet_pc");
    QTest::addColumn<bool>("touch_device");
    QTest::addColumn<bool>("tablet");

    QTest::newRow("not Windows, even with touch bits") << false << 0x03 << 1 << 1 << false << false;
    QTest::newRow("TabletMode 1, no touch") << true << 0 << 1 << 0 << false << true;
    // In these Windows rows any one of three signs makes a tablet: TabletMode 1, a touch screen or
    // a tablet PC. A TabletMode of 0 therefore does not rule it out, as the touch bit here
    // decides.
    QTest::newRow("TabletMode 0, integrated touch") << true << pt::DIGITIZER_INTEGRATED_TOUCH << 0 << 0 << true << true;
    QTest::newRow("no value, external touch") << true << pt::DIGITIZER_EXTERNAL_TOUCH << -1 << 0 << true << true;
    // A digitizer value other than 0 is not enough for a touch device: 0x04 does not count as
    // touch, and the tablet answer comes from the tablet PC alone.
    QTest::newRow("pen only, a tablet PC") << true << 0x04 << 0 << 1 << false << true;
    QTest::newRow("neither: not a tablet PC") << true << 0 << -1 << 0 << false << false;
    QTest::newRow("neither: a tablet PC") << true << 0 << 0 << 1 << false << true;
}

void TestTouchSupport::detection()
{
    QFETCH(bool, windows);
    QFETCH(int, digitizer);
    QFETCH(int, tablet_mode);
    QFETCH(int, tablet_pc);
    QFETCH(bool, touch_device);
    QFETCH(bool, tablet);

    pt::StandIn *answers = windows_with(
        digitizer, tablet_mode < 0 ? std::nullopt : std::optional<quint32>(quint32(tablet_mode)), tablet_pc);
    // Has to be set before the first question below, since that answer is the one kept.
    answers->is_windows = windows;
    QCOMPARE(TouchSupport::is_touch_device(), touch_device);
    QCOMPARE(TouchSupport::is_tablet_mode(), tablet);
    QVERIFY(answers->queries > 0);

    // Answers are kept: asking again queries nothing, even when the system would now differ.
    const int queries = answers->queries;
    // Turns the touch bits and TabletMode round, so a fresh query would see another machine. In
    // some rows the result would come out the same, as with Windows absent; the unchanged query
    // count covers those.
    answers->digitizer = touch_device ? 0 : 0x03;
    answers->tablet_mode = tablet ? 0u : 1u;
    QCOMPARE(TouchSupport::is_touch_device(), touch_device);
    QCOMPARE(TouchSupport::is_tablet_mode(), tablet);
    QCOMPARE(answers->queries, queries);
}

void TestTouchSupport::touch_seen_at_run_time()
{
    pt::StandIn *answers = windows_with(0);
    TouchSupport::mark_touch_device_detected();
    QVERIFY(TouchSupport::is_touch_device());
    QCOMPARE(answers->queries, 0);
}

void TestTouchSupport::gesture_block_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("system_accepts");
    QTest::addColumn<bool>("result");
    QTest::newRow("not Windows") << false << true << false;
    QTest::newRow("Windows accepts") << true << true << true;
    QTest::newRow("Windows refuses") << true << false << false;
}

void TestTouchSupport::gesture_block()
{
    QFETCH(bool, windows);
    QFETCH(bool, system_accepts);
    QFETCH(bool, result);
    pt::StandIn *answers = windows_with(0);
    answers->is_windows = windows;
    answers->gesture_config_succeeds = system_accepts;
    answers->gesture_config_error = 87;

    QCOMPARE(TouchSupport::disable_windows_gestures_for_window(0x1234), result);
    if (!windows) {
        QCOMPARE(answers->last_gesture_count, 0);
        return;
    }
    QCOMPARE(answers->last_window, quintptr(0x1234));
    QCOMPARE(answers->last_gesture_count, 5);
    QCOMPARE(answers->last_entry_size, quint32(sizeof(pt::GESTURECONFIG)));
    const quint32 ids[] = { pt::GESTURE_PAN, pt::GESTURE_ZOOM, pt::GESTURE_ROTATE, pt::GESTURE_TWO_FINGER_TAP,
        pt::GESTURE_PRESS_AND_TAP };
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(answers->last_gestures[i].dwID, ids[i]);
        QCOMPARE(answers->last_gestures[i].dwWant, 0u);
        QCOMPARE(answers->last_gestures[i].dwBlock, 1u);
    }
}

void TestTouchSupport::double_tap_data()
{
    QTest::addColumn<int>("gap_ms");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("double_tap");
    QTest::newRow("200 ms, 4 + 5 px") << 200 << QPointF(4, 5) << true;
    // Both limits are inclusive: 300 ms with 5 + 5 = 10 px still pairs, while 400 ms in the next
    // row or 6 + 5 = 11 px in the last does not.
    QTest::newRow("300 ms, 5 + 5 px: both limits") << 300 << QPointF(-5, 5) << true;
    QTest::newRow("400 ms, 4 + 5 px") << 400 << QPointF(4, 5) << false;
    QTest::newRow("200 ms, 6 + 5 px") << 200 << QPointF(6, 5) << false;
}

void TestTouchSupport::double_tap()
{
    QFETCH(int, gap_ms);
    QFETCH(QPointF, offset);
    QFETCH(bool, double_tap);
    TouchGestureHandler handler;
    QSignalSpy taps(&handler, &TouchGestureHandler::double_tap);
    const QPointF first(100, 100);
    // The times are passed in, so no waiting is needed. The first tap is only remembered; for a
    // gap of 200 the second comes at 10200 and its click lies at the second point, (104, 105), not
    // at the first.
    QVERIFY(!handler._handle_double_tap(first, 10000));
    const std::unique_ptr<QMouseEvent> click = handler._handle_double_tap(first + offset, 10000 + gap_ms);
    QCOMPARE(bool(click), double_tap);
    QCOMPARE(taps.size(), double_tap ? 1 : 0);
    if (!double_tap)
        return;
    QCOMPARE(click->type(), QEvent::MouseButtonDblClick);
    QCOMPARE(click->button(), Qt::LeftButton);
    QCOMPARE(click->position(), first + offset);
    // The pair is used up: a third tap right after starts a new pair.
    QVERIFY(!handler._handle_double_tap(first + offset, 10000 + gap_ms + 10));
}

void TestTouchSupport::touch_events_make_double_clicks()
{
    const QPointingDevice *device = QPointingDevice::primaryPointingDevice();
    QEventPoint point(1, QEventPoint::Pressed, QPointF(20, 30), QPointF(20, 30));
    QTouchEvent begin(QEvent::TouchBegin, device, Qt::NoModifier, { point });
    QTouchEvent update(QEvent::TouchUpdate, device, Qt::NoModifier, { point });

    TouchGestureHandler handler;
    QWidget widget;
    handler.attach_to_widget(&widget); // no touch screen here: the handler stays off
    QVERIFY(!handler.is_touch_mode());
    // Two begins in a row would be a double tap with the mode on. Here they are not even
    // remembered: the first begin after the switch below still yields no click.
    QVERIFY(!handler.handle_touch_event(&begin));
    QVERIFY(!handler.handle_touch_event(&begin));

    handler._set_touch_mode(true);
    QVERIFY(!handler.handle_touch_event(&begin));
    // An update between the two begins neither counts as a tap nor breaks the pair.
    QVERIFY(!handler.handle_touch_event(&update));
    const std::unique_ptr<QMouseEvent> click = handler.handle_touch_event(&begin);
    QVERIFY(click);
    QCOMPARE(click->position(), point.position());
    // The remembered tap is forgotten after the threshold.
    QVERIFY(!handler.handle_touch_event(&begin));
    QTest::qWait(TOUCH_DOUBLE_TAP_THRESHOLD_MS + 100);
    QVERIFY(!handler.handle_touch_event(&begin));
}

void TestTouchSupport::swipe_data()
{
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<bool>("swipe");
    QTest::newRow("(30, 20)") << QPointF(30, 20) << true;
    // One pixel less than the row above and the move is no swipe; the row below has both signs
    // turned and still passes, so moving left and up counts too.
    QTest::newRow("(30, 19)") << QPointF(30, 19) << false;
    QTest::newRow("(-30, -20)") << QPointF(-30, -20) << true;
}

void TestTouchSupport::swipe()
{
    QFETCH(QPointF, end);
    QFETCH(bool, swipe);
    TouchGestureHandler handler;
    QSignalSpy swipes(&handler, &TouchGestureHandler::swipe);
    QCOMPARE(handler.handle_swipe(QPointF(0, 0), end), swipe);
    QCOMPARE(swipes.size(), swipe ? 1 : 0);
}

void TestTouchSupport::adapter_refuses_without_touch()
{
    TabletUIAdapter adapter;
    QVERIFY(!adapter.enable_touch_mode());
    QVERIFY(!adapter.is_touch_mode());
    QPushButton button(QStringLiteral("Ouvrir"));
    adapter.adapt_widget(&button);
    QCOMPARE(button.minimumSize(), QSize(0, 0));
    QVERIFY(button.styleSheet().isEmpty());
}

void TestTouchSupport::adapter_enlarges_once()
{
    windows_with(pt::DIGITIZER_INTEGRATED_TOUCH);
    TabletUIAdapter adapter;
    QVERIFY(adapter.enable_touch_mode());

    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *plain = new QPushButton(QStringLiteral("Ouvrir"));
    // Each dimension is raised on its own: the width of 60 stays and the height of 10 grows to
    // TOUCH_MIN_BUTTON_SIZE.
    plain->setMinimumSize(60, 10);
    QFont font = plain->font();
    font.setPointSizeF(10.0);
    plain->setFont(font);
    auto *padded = new QPushButton(QStringLiteral("Fermer"));
    // The property name is matched whatever its case, so padding already given is kept as it is.
    padded->setStyleSheet(QStringLiteral("PADDING: 2px"));
    auto *ruled = new QPushButton(QStringLiteral("Aide"));
    // A sheet made of rules cannot take a bare declaration at its end, so the padding is added as
    // a rule with a selector of its own.
    ruled->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
    auto *field = new QLineEdit;
    auto *area = new QScrollArea;
    auto *frame = new QFrame;
    auto *frame_layout = new QHBoxLayout(frame);
    frame_layout->setSpacing(2);
    // Margins are raised side by side: each 1 becomes 8 and the 20, large enough already, is kept.
    frame_layout->setContentsMargins(1, 20, 1, 1);
    for (QWidget *w : { static_cast<QWidget *>(plain), static_cast<QWidget *>(padded), static_cast<QWidget *>(ruled),
             static_cast<QWidget *>(field), static_cast<QWidget *>(area), static_cast<QWidget *>(frame) })
        layout->addWidget(w);

    adapter.adapt_all_widgets(&root);
    QCOMPARE(plain->minimumSize(), QSize(60, TOUCH_MIN_BUTTON_SIZE));
    QCOMPARE(plain->styleSheet(), QStringLiteral("padding: 8px;"));
    QCOMPARE(plain->font().pointSizeF(), 10.0 * TOUCH_FONT_SIZE_MULTIPLIER);
    QCOMPARE(padded->styleSheet(), QStringLiteral("PADDING: 2px"));
    QCOMPARE(ruled->styleSheet(), QStringLiteral("QPushButton { color: red; }\nQAbstractButton { padding: 8px; }"));
    QCOMPARE(field->minimumHeight(), TOUCH_MIN_BUTTON_SIZE);
    QCOMPARE(field->styleSheet(), QStringLiteral("padding: 16px;"));
    QVERIFY(area->verticalScrollBar()->minimumWidth() >= TOUCH_SCROLLBAR_SIZE);
    QVERIFY(area->horizontalScrollBar()->minimumHeight() >= TOUCH_SCROLLBAR_SIZE);
    QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(frame_layout->spacing(), TOUCH_MIN_SPACING);
    QCOMPARE(frame_layout->contentsMargins(), QMargins(8, 20, 8, 8));

    // A second pass finds everything adapted already.
    adapter.adapt_all_widgets(&root);
    // The font is the value a repeated pass would spoil: multiplied once more, it would be 10.0
    // times the square of TOUCH_FONT_SIZE_MULTIPLIER.
    QCOMPARE(plain->font().pointSizeF(), 10.0 * TOUCH_FONT_SIZE_MULTIPLIER);
    QCOMPARE(plain->styleSheet(), QStringLiteral("padding: 8px;"));
    QCOMPARE(field->styleSheet(), QStringLiteral("padding: 16px;"));
}

void TestTouchSupport::info_buttons_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("horizontal layout") << false;
    QTest::newRow("vertical layout") << true;
}

void TestTouchSupport::info_buttons()
{
    QFETCH(bool, vertical);
    windows_with(pt::DIGITIZER_INTEGRATED_TOUCH);
    TabletUIAdapter adapter;
    QVERIFY(adapter.enable_touch_mode());

    QWidget root;
    // The cast gives both branches a common type, as pointers to the two sibling layout classes do
    // not convert to each other.
    QBoxLayout *layout = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(&root)) : new QHBoxLayout(&root);
    // Puts the helped button at index 1, so an info button added at the wrong end would be
    // noticed.
    auto *first = new QPushButton(QStringLiteral("Premier"));
    auto *helped = new QPushButton(QStringLiteral("Exporter"));
    helped->setToolTip(QStringLiteral("Exporter en PNG"));
    auto *blank = new QPushButton(QStringLiteral("Vide"));
    // Of the three tooltips one leads to an info button: spaces alone count as no tooltip, and the
    // object name keeps the last button out.
    blank->setToolTip(QStringLiteral("   "));
    auto *named = new QPushButton(QStringLiteral("Nommé"));
    named->setObjectName(QStringLiteral("PropertiesApply"));
    named->setToolTip(QStringLiteral("Appliquer"));
    layout->addWidget(first);
    layout->addWidget(helped);
    layout->addWidget(blank);
    layout->addWidget(named);

    adapter.replace_tooltips_with_info_buttons(&root);
    adapter.replace_tooltips_with_info_buttons(&root); // at most one per widget
    const QList<QPushButton *> infos = root.findChildren<QPushButton *>(QStringLiteral("touchInfoButton"));
    QCOMPARE(infos.size(), 1);
    QPushButton *info = infos.first();
    QCOMPARE(info->text(), QStringLiteral("i"));
    QCOMPARE(info->toolTip(), QStringLiteral("Exporter en PNG"));
    QCOMPARE(info->size(), QSize(40, 40));
    // A second button in a vertical layout would land below the first, so both move into a row
    // that takes index 1 and blank stays at 2. A horizontal layout takes the info button directly,
    // at index 2.
    if (vertical) {
        // The button and its info button share a row at the button's former place.
        auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(1)->layout());
        QVERIFY(row);
        QCOMPARE(row->itemAt(0)->widget(), helped);
        QCOMPARE(row->itemAt(1)->widget(), info);
        QCOMPARE(row->spacing(), 8);
        QCOMPARE(layout->itemAt(2)->widget(), blank);
    } else {
        QCOMPARE(layout->indexOf(info), layout->indexOf(helped) + 1);
    }

    // Inside a panel nothing gets an info button.
    ProbePanel panel;
    auto *panel_layout = new QHBoxLayout(&panel);
    auto *in_panel = new QPushButton(QStringLiteral("Couleur"));
    in_panel->setToolTip(QStringLiteral("Choisir"));
    panel_layout->addWidget(in_panel);
    adapter.replace_tooltips_with_info_buttons(&panel);
    QVERIFY(panel.findChildren<QPushButton *>(QStringLiteral("touchInfoButton")).isEmpty());
}

void TestTouchSupport::keyboard_scrolls_the_focused_field_clear()
{
    windows_with(pt::DIGITIZER_INTEGRATED_TOUCH);
    TabletUIAdapter adapter;
    QVERIFY(adapter.enable_touch_mode());
    QSignalSpy rects(&adapter, &TabletUIAdapter::keyboard_rect_changed);

    QScrollArea area;
    auto *content = new QWidget;
    content->setFixedSize(200, 1000);
    auto *field = new QLineEdit(content);
    field->setGeometry(0, 150, 200, 30);
    area.setWidget(content);
    area.resize(220, 200);
    area.move(0, 0);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    // Taken once the window is exposed, as the global position depends on where it was placed. The
    // field ends at 150 + 30 = 180 in the content; the keyboard starts 40 px higher, at 140, so
    // the view has to move by these 40 px plus the margin to clear it.
    const int field_bottom = field->mapToGlobal(QPoint(0, field->height())).y();
    const QRect keyboard(0, field_bottom - 40, 800, 300);
    adapter.handle_keyboard_opened(field, keyboard);
    QCOMPARE(rects.size(), 1);
    QCOMPARE(rects.last().at(0).toRect(), keyboard);
    QCOMPARE(area.verticalScrollBar()->value(), 40 + TabletUIAdapter::KEYBOARD_MARGIN_PX);

    // A field already above the keyboard stays where it is.
    const int value = area.verticalScrollBar()->value();
    adapter.handle_keyboard_opened(field, QRect(0, 5000, 800, 300));
    QCOMPARE(area.verticalScrollBar()->value(), value);
}

void TestTouchSupport::touch_mode_switched_on()
{
    QVERIFY(TouchSupport::enable_touch_mode(qApp));
    QVERIFY(TouchSupport::is_touch_mode_enabled());
    QVERIFY(!QCoreApplication::testAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents));
    QVERIFY(TouchSupport::enable_touch_mode(qApp));

    // The style sheet now ends with the enlarged context-menu rules.
    MainWindowFixture f;
    QCOMPARE(f.window->styleSheet(), get_stylesheet(f.context.current_theme, f.window->default_font_family, true));
    QVERIFY(f.window->styleSheet().contains(QLatin1String("min-height: 40px")));
}

void TestTouchSupport::validation_buttons_follow_the_active_tool()
{
    // Depends on the case before it: run alone, this one stops here.
    QVERIFY(TouchSupport::is_touch_mode_enabled());
    windows_with(pt::DIGITIZER_INTEGRATED_TOUCH);
    MainWindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    // The recipes hold log and rooms by reference, so both are declared ahead of the manager that
    // uses the recipes and outlive it.
    QStringList log;
    std::vector<PointList> rooms;
    const std::vector<ToolManager::ToolRecipe> recipes {
        { "edit",
            [&](ToolOwner *owner) { return std::make_unique<RecordingTool>(owner, QStringLiteral("edit"), log); } },
        { "wall",
            [&](ToolOwner *owner) { return std::make_unique<WallLikeTool>(owner, QStringLiteral("wall"), log); } },
        { "room",
            [&](ToolOwner *owner) {
                BasePolygonTool::Options options;
                options.model_builder = [&](BasePolygonTool &, const PointList &vertices) -> std::shared_ptr<Record> {
                    rooms.push_back(vertices);
                    return nullptr;
                };
                return std::make_unique<BasePolygonTool>(owner, options);
            } },
    };
    ToolManager plan_tools(f.window.get(), recipes);
    plan_tools.activate_tool(QStringLiteral("edit"));
    f.window->tab_bar->setCurrentIndex(0);

    auto *adaptation = new TouchAdaptation(f.window.get(), [&] { return &plan_tools; });
    QVERIFY(adaptation->apply_touch_adaptations());
    QVERIFY(adaptation->touch_ui_adapter->is_touch_mode());
    TouchValidationButtons *buttons = adaptation->touch_validation_buttons;
    QVERIFY(buttons);
    // The active tool is polled at this interval, hence the QTRY macros after the tool changes
    // below.
    QCOMPARE(adaptation->_tool_check_timer->interval(), 100);
    QVERIFY(adaptation->_tool_check_timer->isActive());
    QVERIFY(buttons->isHidden());

    plan_tools.activate_tool(QStringLiteral("room"));
    QTRY_VERIFY(buttons->is_shown_for_tool());
    QVERIFY(buttons->isVisible());
    const QRect window = f.window->geometry();
    // Centred, 30 px above the lower edge. For a window at (0, 0) of 1000 by 800, bottom() is 799,
    // the last pixel row, so x = (1000 - 115) / 2 = 442 and y = 799 - 60 - 30 = 709.
    QCOMPARE(
        buttons->geometry(), QRect(window.left() + (window.width() - 115) / 2, window.bottom() - 60 - 30, 115, 60));
    QCOMPARE(buttons->cancel_button->text(), QStringLiteral("✕"));
    QCOMPARE(buttons->validate_button->text(), QStringLiteral("✓"));

    // "✓" finishes the room as Return does.
    BaseTool *room = plan_tools.tool(QStringLiteral("room"));
    auto *polygon = static_cast<BasePolygonTool *>(room);
    QSignalSpy validated(buttons, &TouchValidationButtons::validate_clicked);
    QSignalSpy cancelled(buttons, &TouchValidationButtons::cancel_clicked);
    for (const QPoint pos : { QPoint(10, 10), QPoint(200, 20), QPoint(100, 150) })
        press_at(room, pos);
    QCOMPARE(polygon->points().size(), 4); // three vertices and the rubber point
    buttons->validate_button->click();
    QCOMPARE(rooms.size(), size_t(1));
    // The rubber point is left out of the finished room: 4 points become 3 vertices.
    QCOMPARE(rooms.front().size(), 3);
    QCOMPARE(validated.size(), 1);

    // "✕" drops it as Escape does.
    for (const QPoint pos : { QPoint(10, 10), QPoint(200, 20), QPoint(100, 150) })
        press_at(room, pos);
    buttons->cancel_button->click();
    // Still the one room from before: cancelling empties the polygon without calling the model
    // builder.
    QCOMPARE(rooms.size(), size_t(1));
    QVERIFY(polygon->points().isEmpty());
    QCOMPARE(cancelled.size(), 1);

    // The wall tool gets the same two keys.
    plan_tools.activate_tool(QStringLiteral("wall"));
    // The buttons are already up for the room, so is_shown_for_tool() would be true at once;
    // waiting for the tool itself catches the check that switches them over.
    QTRY_COMPARE(buttons->current_tool(), plan_tools.tool(QStringLiteral("wall")));
    log.clear();
    buttons->validate_button->click();
    buttons->cancel_button->click();
    QCOMPARE(log, QStringList({ "wall.key", "wall.key" }));

    // The edit tool needs no validation: the next check hides the buttons.
    plan_tools.activate_tool(QStringLiteral("edit"));
    QTRY_VERIFY_WITH_TIMEOUT(buttons->isHidden(), 1000);
    QVERIFY(!buttons->is_shown_for_tool());
    log.clear();
    // click() works on a hidden button too, so the empty log shows that no tool is attached any
    // more.
    buttons->validate_button->click();
    QVERIFY(log.isEmpty());

    // The annotation tab asks the annotation tools: none of them is active yet.
    plan_tools.activate_tool(QStringLiteral("room"));
    QTRY_VERIFY(buttons->is_shown_for_tool());
    // The room tool stays active in plan_tools, so the hiding can come only from the tab change.
    f.window->tab_bar->setCurrentIndex(1);
    QTRY_VERIFY(buttons->isHidden());
    // Goes before plan_tools, which its timer reaches through the lambda by reference: a check
    // running after that manager was destroyed would use a dead object.
    delete adaptation;
}

QUORVIN_TEST_MAIN(TestTouchSupport)
#include "test_touch_support.moc"
