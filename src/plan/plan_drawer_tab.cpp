/*
 * Puts together the plan editor's tab: the scene and its view, the tool palette, the grid and the
 * reference picture. User actions are passed on, tools to the tool manager and selection, property
 * edits, mirroring and keys to the event handler. Grid lines and the reference picture are added
 * to the scene directly, while record items are made through the factory given to the scene sync.
 * A rebuild empties the scene, so the picture and its offset are kept apart from the item that
 * shows them.
 */
#include "plan/plan_drawer_tab.h"

#include "editor/canvas_view.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_scene_sync.h"
#include "plan/plan_tab_clipboard.h"
#include "plan/plan_tab_event_handler.h"
#include "plan/plan_tab_move_owner.h"
#include "plan/plan_tool_manager.h"
#include "project/project_manager.h"
#include "project/property_changes.h"

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPen>
#include <QPixmap>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <variant>

namespace {

struct PaletteButton
{
    const char *text;
    const char *tool_id;
};

struct PaletteGroup
{
    const char *name;
    std::vector<PaletteButton> buttons;
};

// The very first button is the tool the tab starts with, so the first group must not be empty. The
// labels are read as UTF-8, the tool ids as Latin-1.
const std::vector<PaletteGroup> &palette_groups()
{
    static const std::vector<PaletteGroup> groups {
        { "Édition", { { "Sélectionner", "tool_edit" } } },
        { "Structure", { { "Mur", "tool_wall" }, { "Escalier", "tool_stairs" } } },
        { "Ouvertures", { { "Porte", "tool_door" }, { "Fenêtre", "tool_window" } } },
        { "Mobilier",
            { { "WC", "tool_toilet" }, { "Lavabo", "tool_sink" }, { "Baignoire", "tool_bathtub" },
                { "Douche", "tool_shower" }, { "Évier Cuisine", "tool_kitchen_sink" } } },
        { "Annotation", { { "Texte", "tool_plan_text" }, { "Cotation", "tool_dimension" }, { "Pièce", "tool_room" } } },
    };
    return groups;
}

// The window's tab bar shows this tab at index 0.
constexpr int PLAN_TAB_INDEX = 0;

QString default_grid_color(const QString &theme)
{
    return theme == QLatin1String("dark") ? QStringLiteral("#4F4F4F") : QStringLiteral("#DCDCDC");
}

// The picture of a source; null when it gives none. Throws when the conversion itself fails.
QPixmap pixmap_from(const ImageSource &source)
{
    if (const auto *path = std::get_if<QString>(&source))
        return QPixmap(*path);
    if (const auto *image = std::get_if<QImage>(&source))
        return QPixmap::fromImage(*image);
    return QPixmap();
}

bool is_empty_source(const ImageSource &source)
{
    if (image_source_is_empty(source))
        return true;
    // An empty path counts as no picture at all, which resets the offset; tried as a file it would
    // fail to load and leave the offset as it was.
    const auto *path = std::get_if<QString>(&source);
    return path && path->isEmpty();
}

} // namespace

// The context must not be null, as the initialiser list already calls through it. The tool manager
// has to exist before the view, which is handed it, and before the palette, which activates the
// first tool.
PlanDrawerTab::PlanDrawerTab(EditorContext *app_context, QWidget *parent)
    : QWidget(parent)
    , context(app_context)
    , main_window(app_context->editor_window())
    , grid_size(PLAN_GRID_SIZE)
    , work_is_saved(true)
    , plan_scene(new QGraphicsScene(this))
    , reference_bg_offset(0.0, 0.0)
    , history_manager(app_context->editor_history_manager())
    , history_service(app_context->editor_plan_history())
{
    scene_sync = std::make_unique<PlanSceneSync>(plan_scene, &app_context->editor_project_manager()->document(),
        [](const std::shared_ptr<PlanRecord> &record) { return create_plan_item(record); });
    event_handler = std::make_unique<PlanTabEventHandler>(this);
    move_owner = std::make_unique<PlanTabMoveOwner>(this);
    clipboard_target = std::make_unique<PlanTabClipboard>(this);
    tool_manager = std::make_unique<PlanToolManager>(this);
    // Before the first activation, which sets this view's cursor.
    plan_view = new InteractiveGraphicsView(plan_scene, tool_manager.get(), this);
    // "Clic Droit ou Échap pour terminer": a right click reaches the plan tools.
    plan_view->set_right_click_to_tool(true);

    build_tool_palette();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plan_view);

    draw_grid();

    // Connected last, so that selection changes during the set-up do not reach the event handler.
    connect(plan_scene, &QGraphicsScene::selectionChanged, this, &PlanDrawerTab::on_selection_changed);
}

// Selection signals are cut before anything is deleted; otherwise an item leaving the scene during
// the teardown could call into an event handler that is already gone.
PlanDrawerTab::~PlanDrawerTab()
{
    // The view asks the tool manager for every event: it goes first. The tools may still tidy
    // their items away in the scene, which dies with the tab afterwards.
    disconnect(plan_scene, nullptr, this, nullptr);
    delete plan_view;
    plan_view = nullptr;
    tool_manager.reset();
    event_handler.reset();
    scene_sync.reset();
    // A palette that has been given a parent belongs to that parent, which deletes it; the tab
    // deletes it only while it has none.
    if (left_toolbar_content && !left_toolbar_content->parent())
        delete left_toolbar_content.data();
}

const PlanObjectList &PlanDrawerTab::project_items() const
{
    return context->editor_project_manager()->plan_objects();
}

ToolOwner *PlanDrawerTab::tool_main_window()
{
    return context ? context->editor_window() : nullptr;
}

QGraphicsView *PlanDrawerTab::tool_plan_view()
{
    return plan_view;
}

void PlanDrawerTab::build_tool_palette()
{
    // Made without a parent, so it is the tab's to delete until one takes it in; the destructor
    // tells the two cases apart.
    left_toolbar_content = new QWidget;
    left_toolbar_content->setObjectName(QStringLiteral("PlanToolPalette"));
    tool_button_group = new QButtonGroup(this);
    tool_button_group->setExclusive(true);

    auto *column = new QVBoxLayout(left_toolbar_content);
    QAbstractButton *first = nullptr;
    for (const PaletteGroup &group : palette_groups()) {
        auto *frame = new QFrame(left_toolbar_content);
        auto *frame_layout = new QVBoxLayout(frame);
        frame_layout->setContentsMargins(0, 0, 0, 5);
        frame_layout->setSpacing(3);
        auto *label = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(group.name)), frame);
        label->setTextFormat(Qt::RichText);
        frame_layout->addWidget(label);
        for (const PaletteButton &entry : group.buttons) {
            auto *button = new QToolButton(frame);
            const QString tool_id = QString::fromLatin1(entry.tool_id);
            button->setText(QString::fromUtf8(entry.text));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setCheckable(true);
            // One column of equal buttons, whatever their texts.
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            button->setProperty("tool_id", tool_id);
            tool_button_group->addButton(button);
            // Bound to clicked rather than toggled: the exclusive group also toggles the button it
            // releases, and one press must activate one tool.
            connect(button, &QToolButton::clicked, this, [this, tool_id] { on_tool_changed(tool_id); });
            frame_layout->addWidget(button);
            if (!first)
                first = button;
        }
        column->addWidget(frame);
    }
    column->addStretch();

    // Checking a button from code does not emit clicked, so the tool is activated by hand to match
    // what the palette shows.
    first->setChecked(true);
    on_tool_changed(first->property("tool_id").toString());
}

QGraphicsItem *PlanDrawerTab::_create_graphic_item_from_model(const std::shared_ptr<PlanRecord> &model) const
{
    return create_plan_item(model);
}

void PlanDrawerTab::on_tool_changed(const QString &tool_id)
{
    // The tool is switched before the signal goes out, so listeners that ask for the active tool
    // find the new one.
    tool_manager->activate_tool(tool_id);
    emit selection_or_tool_changed();
}

void PlanDrawerTab::on_selection_changed()
{
    event_handler->on_selection_changed();
}

void PlanDrawerTab::on_property_value_changed(const QString &key, const QVariant &value)
{
    event_handler->on_property_value_changed(key, property_value_to_json(value));
}

void PlanDrawerTab::on_horizontal_mirror_door()
{
    event_handler->on_horizontal_mirror_door();
}

void PlanDrawerTab::on_vertical_mirror_door()
{
    event_handler->on_vertical_mirror_door();
}

void PlanDrawerTab::change_item_color()
{
    event_handler->change_item_color();
}

void PlanDrawerTab::sync_project_and_rebuild_scene()
{
    // The rebuild clears the whole scene, the reference item with it; the picture itself did
    // not change, so it comes back at its place.
    event_handler->sync_project_and_rebuild_scene();
    _lay_reference_item();
}

bool PlanDrawerTab::plan_is_shown()
{
    ToolOwner *window = tool_main_window();
    const int shown = window ? window->tool_shown_tab_index() : -1;
    // A negative index, which also stands for having no window, counts as shown: the plan is taken
    // as hidden only when another tab is known to be in front.
    return shown < 0 || shown == PLAN_TAB_INDEX;
}

void PlanDrawerTab::keyPressEvent(QKeyEvent *event)
{
    // A key the handler does not take goes to QWidget, which ignores it and so lets it travel on
    // to the parent widget.
    if (!event_handler->handle_key_press(event))
        QWidget::keyPressEvent(event);
}

void PlanDrawerTab::mark_as_unsaved()
{
    // Edits should come through here rather than clear the flag alone, because the context's
    // unsaved mark and the plan overlay's dirty mark have to be set with it.
    work_is_saved = false;
    context->mark_as_unsaved();
    context->editor_mark_plan_overlay_dirty();
}

QColor PlanDrawerTab::grid_color() const
{
    const QString theme = context->editor_theme();
    const QString fallback = default_grid_color(theme);
    // Each theme has its own key: "dark" reads preferences.general.grid_color_dark, with #4F4F4F
    // passed as the default.
    const QString stored
        = context->editor_settings()->get_string(QStringLiteral("preferences.general.grid_color_") + theme, fallback);
    QColor color(stored);
    if (!color.isValid()) {
        // A hand-edited settings file must not turn the grid black.
        logger().warning(QStringLiteral("Couleur de grille invalide ignorée : %1").arg(stored));
        color = QColor(fallback);
    }
    return color;
}

void PlanDrawerTab::draw_grid()
{
    // Former grid lines are known by their type and a depth below zero, so line items at zero or
    // above survive. GRID_DEPTH must stay negative, or each redraw would pile a new grid on the
    // old one.
    const QList<QGraphicsItem *> old_lines = safe_iterate_scene_items(
        plan_scene, [](QGraphicsItem *item) { return item->type() == QGraphicsLineItem::Type && item->zValue() < 0; });
    for (QGraphicsItem *line : old_lines) {
        plan_scene->removeItem(line);
        delete line;
    }

    plan_scene->setSceneRect(0, 0, SCENE_SIZE, SCENE_SIZE);

    const QColor color = grid_color();
    const QPen minor(color, MINOR_GRID_WIDTH);
    const QPen major(color, MAJOR_GRID_WIDTH);
    const int major_step = grid_size * PLAN_MAJOR_GRID_FACTOR;
    const int end = int(SCENE_SIZE);
    const auto add_line = [&](int coordinate, const QLineF &line) {
        auto *item = new TrackedGraphicsItem<QGraphicsLineItem>(line);
        // With a size of 10 and a factor of 5, say, the lines at 0, 50 and 100 get the wide pen
        // and those at 10 to 40 the thin one.
        item->setPen(coordinate % major_step == 0 ? major : minor);
        item->setZValue(GRID_DEPTH);
        plan_scene->addItem(item);
    };
    // Zero or a negative size would keep the loops below from advancing, and zero would also make
    // the remainder in add_line divide by zero. The old lines are gone by now, so such a size
    // leaves the plan without a grid.
    if (grid_size <= 0)
        return;
    // The end is excluded, so no line is drawn on the scene's right edge, nor on the bottom one in
    // the next loop.
    for (int x = 0; x < end; x += grid_size)
        add_line(x, QLineF(x, 0, x, SCENE_SIZE));
    for (int y = 0; y < end; y += grid_size)
        add_line(y, QLineF(0, y, SCENE_SIZE, y));
}

// Takes away the item alone. The stored picture and its offset stay, so callers that mean to drop
// the picture must clear it themselves.
void PlanDrawerTab::_remove_reference_item()
{
    if (QGraphicsPixmapItem *old = reference_bg_item.get()) {
        if (QGraphicsScene *holder = old->scene())
            holder->removeItem(old);
        delete old;
    }
    reference_bg_item = {};
}

QPointF PlanDrawerTab::reference_offset_for(const QSizeF &picture_size) const
{
    // Centres the picture on the scene rectangle. In one of 1000 by 1000 starting at the origin, a
    // picture of 400 by 200 lands at (300, 400); one 1200 wide starts at -100, hanging over
    // equally on both sides.
    const QRectF rect = plan_scene->sceneRect();
    return QPointF(rect.left() + (rect.width() - picture_size.width()) / 2.0,
        rect.top() + (rect.height() - picture_size.height()) / 2.0);
}

QRectF PlanDrawerTab::drawing_bounds() const
{
    // Starts null, and uniting with a null rectangle gives the other one back, so the origin is
    // not drawn in by mistake. The result stays null when there is neither picture nor record
    // item; grid lines are passed over, as they would stretch it across the scene.
    QRectF bounds;
    if (const QGraphicsPixmapItem *reference = reference_bg_item.get())
        bounds = reference->sceneBoundingRect();
    for (const QGraphicsItem *item : plan_scene->items()) {
        if (plan_record_item(item))
            bounds = bounds.united(item->sceneBoundingRect());
    }
    return bounds;
}

// Any former item must be gone before this runs, either removed or cleared with the scene: a
// second call would leave the old one in the scene with reference_bg_item no longer pointing to
// it.
void PlanDrawerTab::_lay_reference_item()
{
    if (reference_picture_.isNull())
        return;
    auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(reference_picture_);
    item->setZValue(REFERENCE_DEPTH);
    item->setPos(reference_bg_offset);
    reference_bg_item = item;
    plan_scene->addItem(item);
}

// Whatever the source, the former picture goes. An empty source also resets the offset to zero, a
// failed load keeps it, and a picture that loads gets a new offset that centres it.
void PlanDrawerTab::set_reference_background(const ImageSource &source)
{
    if (is_empty_source(source)) {
        set_reference_picture(QPixmap());
        return;
    }
    QPixmap pixmap;
    try {
        pixmap = pixmap_from(source);
    } catch (const std::exception &e) {
        // The item and the picture are dropped together; with the picture left behind, the next
        // scene rebuild would lay it again.
        _remove_reference_item();
        reference_picture_ = QPixmap();
        logger().warning(
            QStringLiteral("Chargement de l'image de référence impossible: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (pixmap.isNull()) {
        // An unreadable file: the former picture goes, its offset stays.
        _remove_reference_item();
        reference_picture_ = QPixmap();
        return;
    }
    set_reference_picture(pixmap);
}

void PlanDrawerTab::set_reference_picture(const QPixmap &picture)
{
    _remove_reference_item();
    reference_picture_ = picture;
    if (picture.isNull()) {
        reference_bg_offset = QPointF(0.0, 0.0);
        return;
    }
    // Set before the item is laid, which takes its position from this offset. Later rebuilds reuse
    // the stored value instead of centring again.
    reference_bg_offset = reference_offset_for(picture.size());
    _lay_reference_item();
}

#include "moc_plan_drawer_tab.cpp"
