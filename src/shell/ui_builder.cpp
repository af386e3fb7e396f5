/*
 * Builds the main window's interface and restyles it when the theme changes. setup_ui runs its
 * steps in the order they depend on: the canvas and the plan tab, then the annotation tab and the
 * side panels, then the docks that take their widgets, then the properties manager, which needs
 * both the tabs and its dock. Menu, signals, theme and shortcuts follow. The steps find each
 * other's work through MainWindow's pointers, so a step moved earlier would read one not yet set.
 * The properties width is read from the settings here and written back as the user drags the dock.
 */
#include "shell/ui_builder.h"

#include "annotator/annotator_tab.h"
#include "annotator/canvas_marks_painter.h"
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/theme.h"
#include "panels/furniture_properties_panel.h"
#include "panels/image_adjustment_panel.h"
#include "panels/pending_input.h"
#include "panels/properties_manager.h"
#include "plan/plan_drawer_tab.h"
#include "shell/app_context.h"
#include "shell/dock_wheel_guard.h"
#include "shell/dock_widgets.h"
#include "shell/layer_manager_widget.h"
#include "shell/main_menu.h"
#include "shell/navigator_view.h"
#include "shell/resource_path.h"
#include "shell/signal_wiring.h"
#include "shell/touch_support.h"
#include "shell/ui_main_window.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

UIBuilder::UIBuilder(MainWindow *window, AppContext *app_context)
    : main_win(window)
    , context(app_context)
{ }

void UIBuilder::setup_ui()
{
    _build_central_area();
    _build_tabs_and_panels();
    _build_docks();
    _build_properties_manager();
    setup_main_menu(main_win, context);
    connect_all_signals(main_win);
    apply_theme();
    main_win->apply_shortcuts();
    // Must follow apply_shortcuts, which gives each action its key whatever the tab: this call
    // then takes the keys away from the actions that do not hold them on the shown tab.
    main_win->update_unified_undo_redo_actions();
}

void UIBuilder::_build_properties_manager()
{
    PropertiesManager::Parts parts;
    parts.settings = context->settings_manager.get();
    parts.annotator_tab = main_win->annotator_tab_widget;
    if (main_win->plan_drawer_tab_widget)
        parts.plan_tool_manager = main_win->plan_drawer_tab_widget->tool_manager.get();
    parts.main_window = main_win;
    parts.properties_dock = main_win->properties_dock;
    main_win->properties_manager = new PropertiesManager(parts);
    main_win->properties_dock->set_content_widget(main_win->properties_manager);
    if (AnnotatorTab *tab = main_win->annotator_tab_widget) {
        // The annotation edits read the dock's pages at every request: the page shown is the
        // one whose values they apply.
        tab->event_handler->set_panel_source([manager = QPointer<PropertiesManager>(main_win->properties_manager)] {
            // The tab may ask after the properties manager is deleted; the guarded pointer is then
            // null and the answer is an empty set of panels.
            AnnotationPanels panels;
            if (!manager)
                return panels;
            using Kind = PropertiesManager::PageKind;
            panels.shown = manager->property_stack->currentWidget();
            panels.probe_panel = manager->page_of(Kind::Probe);
            panels.zpso_panel = manager->page_of(Kind::ZPSO);
            panels.text_panel = manager->page_of(Kind::Text);
            panels.shape_panel = manager->page_of(Kind::Shape);
            panels.bulk_edit_panel = manager->page_of(Kind::Bulk);
            // The callback keeps the page shown when the panels were asked for, not the one shown
            // when it runs. If that page is deleted in between, the guarded pointer hands on null
            // instead of a dangling address.
            panels.end_shown_input
                = [page = QPointer<QWidget>(panels.shown)](bool report) { end_pending_input(page.data(), report); };
            return panels;
        });
    }
}

void UIBuilder::_build_central_area()
{
    auto *central = new QWidget(main_win);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);

    main_win->tab_bar = new QTabBar(central);
    main_win->tab_bar->addTab(QStringLiteral("1. Dessin de Plan"));
    main_win->tab_bar->addTab(QStringLiteral("2. Annotation sur Image"));
    layout->addWidget(main_win->tab_bar);

    main_win->view_stack = new QStackedWidget(central);
    main_win->canvas_view = new InteractiveGraphicsView(context->scene, context->tool_manager.get(), main_win);
    // Nothing answers the custom request: a right click on the canvas opens no menu.
    main_win->canvas_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click that panned nothing finishes a zone outline, as it ends a room on the plan.
    main_win->canvas_view->set_right_click_to_tool(true);
    // The marks draw their shadows a few screen pixels past their bounds, which Qt's dirty
    // regions do not reach; they show from kept pictures, so a whole frame is cheap (the canvas
    // benchmark) and never leaves a shadow behind where a mark was.
    main_win->canvas_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    main_win->canvas_view->set_paint_layer(std::make_unique<CanvasMarksPainter>(*main_win->canvas_view));
    main_win->plan_drawer_tab_widget = new PlanDrawerTab(context, main_win->view_stack);
    // The pages go in the order of the tab bar's entries, plan at 0 and annotation at 1.
    // MainWindow compares and sets these indexes as plain numbers, so bar, stack and those numbers
    // must change together.
    main_win->view_stack->addWidget(main_win->plan_drawer_tab_widget);
    main_win->view_stack->addWidget(main_win->canvas_view);
    layout->addWidget(main_win->view_stack, 1);
    main_win->setCentralWidget(central);
}

void UIBuilder::_build_tabs_and_panels()
{
    main_win->image_adj_panel = new ImageAdjustmentPanel(main_win);
    QObject::connect(main_win->image_adj_panel, &ImageAdjustmentPanel::adjustment_changed, main_win,
        &MainWindow::on_image_adjustment_changed);
    main_win->annotator_tab_widget = new AnnotatorTab(context);
    // The constructor takes no parent, so ownership is given to the window here. MainWindow's
    // destructor still deletes the tab by hand, earlier than Qt would.
    main_win->annotator_tab_widget->setParent(main_win);
    main_win->annotator_navigator_view = new NavigatorView(main_win->canvas_view, main_win);
    main_win->annotator_layer_manager = new LayerManagerWidget(context, main_win);
}

// Each kind of value is brought to a whole number, with 0 standing for no usable width. The text "
// 300 " is trimmed and gives 300, while "300px" does not parse and gives the default 230. A float
// loses its fraction: 250.9 gives 250, and 0.5 becomes 0 and so the default.
int UIBuilder::preferred_properties_width(const Json &stored)
{
    long long width = 0;
    if (stored.is_number_integer() || stored.is_number_unsigned()) {
        width = stored.get<long long>();
    } else if (stored.is_number_float()) {
        const double value = stored.get<double>();
        // Bounded before the cast, because converting a double that long long cannot hold is
        // undefined behaviour. NaN and the infinities become 0.
        width = std::isfinite(value) ? static_cast<long long>(std::clamp(value, -1e9, 1e9)) : 0;
    } else if (stored.is_string()) {
        bool ok = false;
        width = QString::fromStdString(stored.get<std::string>()).trimmed().toLongLong(&ok);
        if (!ok)
            width = 0;
    }
    if (width == 0)
        return PROPERTIES_DEFAULT_WIDTH;
    // Clamped while still a long long, then narrowed: 5000000000 gives 360 rather than whatever
    // its low bits hold, and 100 or a negative width gives 190.
    return static_cast<int>(std::clamp<long long>(width, PROPERTIES_MIN_WIDTH, PROPERTIES_MAX_WIDTH));
}

void UIBuilder::_build_docks()
{
    MainWindow *w = main_win;
    auto *tools = new ToolsDockWidget(QStringLiteral("Outils"), w);
    w->tools_dock = tools;
    w->addDockWidget(Qt::LeftDockWidgetArea, tools);
    // Each palette widens the dock to its labels once the UI manager first shows it there.
    for (QWidget *palette :
        { w->annotator_tab_widget->get_tools_widget(), w->plan_drawer_tab_widget->get_tools_widget() }) {
        // A tab may have no palette to offer; a null one is passed over.
        if (palette)
            tools->set_content_widget(palette);
    }
    tools->set_content_widget(nullptr);

    const int preferred
        = preferred_properties_width(context->settings_manager->get(QString::fromLatin1(PROPERTIES_WIDTH_KEY)));
    // Set before the width signal is connected, so a dock that opens at the stored width is not
    // taken for a change and written back.
    last_saved_properties_width = preferred;

    auto *properties = new PropertiesDockWidget(QStringLiteral("Propriétés"), w);
    w->properties_dock = properties;
    properties->setMinimumWidth(PROPERTIES_MIN_WIDTH);
    w->addDockWidget(Qt::RightDockWidgetArea, properties);
    QObject::connect(properties, &PropertiesDockWidget::widthChanged, w,
        [this](int width) { _on_properties_dock_width_changed(width); });

    w->adjustment_dock = new TitledDock(QStringLiteral("Ajustement de l'Image"), w);
    // Qt's saved window states find a dock by its object name; a renamed dock no longer matches
    // its entry in a state stored earlier.
    w->adjustment_dock->setObjectName(QStringLiteral("AdjustmentDock"));
    w->adjustment_dock->setWidget(w->image_adj_panel);
    w->addDockWidget(Qt::RightDockWidgetArea, w->adjustment_dock);
    w->adjustment_dock->hide();
    w->tabifyDockWidget(properties, w->adjustment_dock);
    // Tabifying puts the second dock on top of the first, so the properties dock is brought back
    // to the front.
    properties->raise();

    w->left_tab_dock = new TitledDock(QStringLiteral("Gestion"), w);
    w->left_tab_dock->setObjectName(QStringLiteral("LeftTabDock"));
    w->left_tabs_widget = new QTabWidget(w->left_tab_dock);
    w->left_tab_dock->setWidget(w->left_tabs_widget);
    w->addDockWidget(Qt::LeftDockWidgetArea, w->left_tab_dock);
    w->tabifyDockWidget(tools, w->left_tab_dock);
    tools->raise();

    // These two are tabified as well and share one width; both ask for 200, so they do not
    // compete.
    w->resizeDocks({ tools, w->left_tab_dock }, { TOOLS_DOCK_WIDTH, GESTION_DOCK_WIDTH }, Qt::Horizontal);
    // The adjustment dock is tabified with the properties dock: the two share one width, and the
    // last size asked for would win. It is the user's width, taken again once the window shows.
    w->resizeDocks({ properties }, { preferred }, Qt::Horizontal);
    properties->set_opening_width(preferred);
    new DockWheelGuard(w); // owned by the window
}

void UIBuilder::_on_properties_dock_width_changed(int width)
{
    // A width the window's layout gave before the dock took its own is nobody's preference.
    if (main_win->properties_dock && main_win->properties_dock->opening_width_pending())
        return;
    const int clamped = std::clamp(width, PROPERTIES_MIN_WIDTH, PROPERTIES_MAX_WIDTH);
    // Compared with the last saved width, not the last one seen, so a slow drag still adds up:
    // from 230, the widths 231 to 233 are skipped and 234 is saved. Because the clamped width is
    // compared, dragging from 380 to 400 counts as 360 both times and writes nothing more.
    if (std::abs(clamped - last_saved_properties_width) < PROPERTIES_WIDTH_STEP)
        return;
    last_saved_properties_width = clamped;
    context->settings_manager->set(QString::fromLatin1(PROPERTIES_WIDTH_KEY), clamped);
}

// Reads the theme's name from the context, so whoever changes the theme must store it there first,
// as MainWindow::apply_theme does.
void UIBuilder::apply_theme()
{
    main_win->setStyleSheet(
        get_stylesheet(context->current_theme, main_win->default_font_family, TouchSupport::is_touch_mode_enabled()));
    main_win->current_theme_palette = THEMES.value(context->current_theme);
    if (main_win->annotator_tab_widget)
        main_win->annotator_tab_widget->update_tool_icons();
    if (main_win->plan_drawer_tab_widget)
        main_win->plan_drawer_tab_widget->draw_grid();
}

QString UIBuilder::get_icon_path(const QString &icon_name) const
{
    // The name comes without folder or extension: "undo" gives resources/icons/common/undo.png.
    // MainWindow::get_icon_path repeats this pattern for when it has no builder, so the two must
    // change together.
    return resource_path(QStringLiteral("resources/icons/common/%1.png").arg(icon_name));
}
