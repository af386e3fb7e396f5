/*
 * Checks how ToolManager switches tools and what each switch does to the canvas cursor, the status
 * bar and mouse tracking. Some tests use the manager wired into a MainWindowFixture with its real
 * tools. The others put a second manager over RecordingTool objects on the same window, so the
 * calls made to the tools can be read from a log in order. In those tests the fixture is declared
 * first, so the window outlives the manager that drives it.
 */
#include "editor/canvas_view.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/constants.h"
#include "support/main_window_fixture.h"
#include "support/recording_tool.h"
#include "support/test_registry.h"

#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>

#include <list>
#include <memory>

namespace {

// A manager over recording tools, on a real main window.
struct RecordingManager
{
    // The recipes capture this, so the object must not be moved or copied while its manager may
    // still use them.
    explicit RecordingManager(MainWindow &window, const QStringList &ids)
    {
        std::vector<ToolManager::ToolRecipe> recipes;
        for (const QString &id : ids) {
            names.push_back(id.toStdString());
            // The recipe keeps a bare pointer to the characters. A std::list never relocates its
            // elements, whereas a growing vector would move its strings, and short ones keep their
            // characters inside the string object.
            recipes.push_back({ names.back().c_str(),
                [this, id](ToolOwner *owner) { return std::make_unique<RecordingTool>(owner, id, log); } });
        }
        manager = std::make_unique<ToolManager>(&window, recipes);
    }
    // The cast is valid because every recipe given to this manager creates a RecordingTool.
    RecordingTool *tool(const QString &id) const { return static_cast<RecordingTool *>(manager->tool(id)); }

    // Members are destroyed in reverse order: the manager and its tools go first, while the log
    // and the names they refer to still exist.
    QStringList log;
    std::list<std::string> names; // the recipes' ids point into these
    std::unique_ptr<ToolManager> manager;
};

QString tooltip_of(const QString &id)
{
    return QString::fromUtf8(TOOL_CONFIG_MAP.value(id).tooltip);
}

} // namespace

class TestToolManager : public QObject
{
    Q_OBJECT

private slots:
    void wired_into_the_window();
    void table_holds_the_thirteen_tools();
    void cursor_and_status_text_data();
    void cursor_and_status_text();
    void activation_order();
    void same_or_unknown_id_changes_nothing_data();
    void same_or_unknown_id_changes_nothing();
    void activation_that_switches_on_keeps_the_inner_cursor_and_text();
    void mouse_tracking_survives_tools();
};

void TestToolManager::wired_into_the_window()
{
    MainWindowFixture f;
    QVERIFY(f.context.tool_manager);
    auto *canvas = f.window->canvas_view;
    QVERIFY(canvas);
    QCOMPARE(f.window->view_stack->widget(1), canvas);
    QCOMPARE(canvas->tool_manager(), f.context.tool_manager.get());
    QCOMPARE(canvas->scene(), f.context.scene);
    // With this policy Qt emits customContextMenuRequested instead of calling the canvas's own
    // context menu handler.
    QCOMPARE(canvas->contextMenuPolicy(), Qt::CustomContextMenu);
    // The annotation tab starts on the edit tool.
    QCOMPARE(f.context.tool_manager->get_active_tool_id().value_or(QString()), QStringLiteral("tool_edit"));
}

void TestToolManager::table_holds_the_thirteen_tools()
{
    MainWindowFixture f;
    const auto &tools = f.context.tool_manager->tools();
    // A failed QCOMPARE returns from the test, so the loop below never indexes past the thirteen
    // expected ids.
    QCOMPARE(tools.size(), std::size_t(13));
    const QStringList expected { "tool_edit", "tool_prelevement", "tool_sv", "tool_sd", "tool_zpso", "tool_text",
        "tool_plomb", "tool_zone", "tool_shape", "tool_logo", "tool_amiante", "tool_highlight", "tool_crop" };
    // The order counts as well as the set of ids: each position must hold its expected id.
    for (std::size_t i = 0; i < tools.size(); ++i) {
        QCOMPARE(tools[i].id, expected.at(int(i)));
        QVERIFY(tools[i].tool);
        // The cast turns the window into the type owner() returns, so both pointers refer to the
        // same base.
        QCOMPARE(tools[i].tool->owner(), static_cast<ToolOwner *>(f.window.get()));
    }
}

void TestToolManager::cursor_and_status_text_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("shape");
    // Rows come from the cursor table itself, so an entry added there is tested without any change
    // here.
    for (const ToolCursorEntry &entry : TOOL_CURSORS) {
        int shape = Qt::ArrowCursor;
        switch (entry.kind) {
        case ToolCursorKind::Arrow:
            shape = Qt::ArrowCursor;
            break;
        case ToolCursorKind::PointingHand:
            shape = Qt::PointingHandCursor;
            break;
        case ToolCursorKind::TextBeam:
            shape = Qt::IBeamCursor;
            break;
        case ToolCursorKind::RedCross:
            // Qt reports this shape for any cursor made from a pixmap, so it cannot tell one
            // picture from another; the test compares the pixmaps as well.
            shape = Qt::BitmapCursor;
            break;
        }
        QTest::newRow(entry.tool_id) << QString::fromLatin1(entry.tool_id) << shape;
    }
}

void TestToolManager::cursor_and_status_text()
{
    QFETCH(QString, id);
    QFETCH(int, shape);
    MainWindowFixture f;
    ToolManager &manager = *f.context.tool_manager;
    // Start from another tool so every id is a real switch.
    manager.activate_tool(id == QLatin1String("tool_edit") ? QStringLiteral("tool_sv") : QStringLiteral("tool_edit"));
    manager.activate_tool(id);
    // The ZPSO tool is one-shot: its activation (here on a project without samples) hands
    // over to the edit tool, whose cursor and text then show.
    const bool one_shot = id == QLatin1String("tool_zpso");
    const QString expected = one_shot ? QStringLiteral("tool_edit") : id;
    QCOMPARE(manager.get_active_tool_id().value_or(QString()), expected);
    QCOMPARE(manager.get_active_tool(), manager.tool(expected));
    QCOMPARE(int(f.window->canvas_view->cursor().shape()), one_shot ? int(Qt::ArrowCursor) : shape);
    // Equal cache keys mean the same shared pixmap data, not merely a picture that looks alike.
    if (shape == Qt::BitmapCursor)
        QCOMPARE(f.window->canvas_view->cursor().pixmap().cacheKey(), get_red_cross_cursor().pixmap().cacheKey());
    QCOMPARE(f.window->statusBar()->currentMessage(), tooltip_of(expected));
}

void TestToolManager::activation_order()
{
    MainWindowFixture f;
    RecordingManager r(*f.window, { "tool_a", "tool_b" });
    r.manager->activate_tool("tool_a");
    // No tool was active in this manager before, so nothing is finalized or deactivated on the
    // first switch.
    QCOMPARE(r.log, QStringList { "tool_a.activate" });
    r.log.clear();
    r.manager->activate_tool("tool_b");
    // The drawing in progress is finished before the tool is put away.
    QCOMPARE(r.log, (QStringList { "tool_a.finalize", "tool_a.deactivate", "tool_b.activate" }));
    QCOMPARE(r.manager->get_active_tool(), r.tool("tool_b"));
    QCOMPARE(r.manager->get_active_tool_id().value_or(QString()), QStringLiteral("tool_b"));
    // Ids without a row get the arrow and an empty text.
    QCOMPARE(f.window->canvas_view->cursor().shape(), Qt::ArrowCursor);
    // The window began with the edit tool's text, so an empty message shows that the switch
    // cleared it.
    QCOMPARE(f.window->statusBar()->currentMessage(), QString());
}

void TestToolManager::same_or_unknown_id_changes_nothing_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("the active tool") << QStringLiteral("tool_sv");
    // This manager holds only tool_edit and tool_sv, so the id is unknown to it, just like the
    // empty one.
    QTest::newRow("a plan tool") << QStringLiteral("tool_wall");
    QTest::newRow("empty") << QString();
}

void TestToolManager::same_or_unknown_id_changes_nothing()
{
    QFETCH(QString, id);
    MainWindowFixture f;
    RecordingManager r(*f.window, { "tool_edit", "tool_sv" });
    r.manager->activate_tool("tool_sv");
    r.log.clear();
    // The message and the wait cursor are markers that no tool sets. Had the call gone as far as
    // applying a cursor or text, one of them would be overwritten.
    f.window->statusBar()->showMessage(QStringLiteral("autre texte"));
    f.window->canvas_view->setCursor(Qt::WaitCursor);

    r.manager->activate_tool(id);
    QVERIFY2(r.log.isEmpty(), qPrintable(r.log.join(u' ')));
    QCOMPARE(r.manager->get_active_tool(), r.tool("tool_sv"));
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("autre texte"));
    QCOMPARE(f.window->canvas_view->cursor().shape(), Qt::WaitCursor);
}

void TestToolManager::activation_that_switches_on_keeps_the_inner_cursor_and_text()
{
    MainWindowFixture f;
    RecordingManager r(*f.window, { "tool_edit", "tool_zpso", "tool_text" });
    r.manager->activate_tool("tool_text");
    // As the ZPSO tool does once its dialog closes.
    r.tool("tool_zpso")->on_activate = [&] { r.manager->activate_tool("tool_edit"); };
    // Drops the calls logged while tool_text was activated, so the expected list starts with the
    // switch under test.
    r.log.clear();
    r.manager->activate_tool("tool_zpso");

    // The inner switch runs while tool_zpso is still being activated, so that tool is finalized
    // and deactivated before the outer call returns.
    QCOMPARE(r.log,
        (QStringList { "tool_text.finalize", "tool_text.deactivate", "tool_zpso.activate", "tool_zpso.finalize",
            "tool_zpso.deactivate", "tool_edit.activate" }));
    QCOMPARE(r.manager->get_active_tool_id().value_or(QString()), QStringLiteral("tool_edit"));
    // When the outer call resumes, it must notice that another tool is active by now. Applying the
    // cursor and text of tool_zpso at that point would replace those of the edit tool.
    QCOMPARE(f.window->canvas_view->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.window->statusBar()->currentMessage(), tooltip_of("tool_edit"));
}

void TestToolManager::mouse_tracking_survives_tools()
{
    MainWindowFixture f;
    RecordingManager r(*f.window, { "tool_zone", "tool_edit" });
    auto *canvas = f.window->canvas_view;
    // A tool that switches tracking off as it leaves, and one that does so as it comes.
    r.tool("tool_zone")->on_deactivate = [canvas] {
        // The canvas and its viewport each have a tracking flag, and both must be on at the end.
        // Without tracking, Qt sends move events only while a button is held.
        canvas->setMouseTracking(false);
        canvas->viewport()->setMouseTracking(false);
    };
    r.tool("tool_edit")->on_activate = [canvas] { canvas->viewport()->setMouseTracking(false); };
    r.manager->activate_tool("tool_zone");
    // The manager has to restore tracking after the new tool's activate(), because that call
    // switches it off on the viewport again.
    r.manager->activate_tool("tool_edit");
    QVERIFY(canvas->hasMouseTracking());
    QVERIFY(canvas->viewport()->hasMouseTracking());
}

QUORVIN_TEST_MAIN(TestToolManager)
#include "test_tool_manager.moc"
