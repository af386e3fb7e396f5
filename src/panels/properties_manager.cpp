/*
 * Chooses which properties page the dock shows for the current selection or tool, fills it and
 * switches to it. The constructor creates the pages from a table of makers, then derives lookup
 * maps from item class, tool id and page. From there update_for_context does the routing: it finds
 * the page, has it show the records or the tool's style, refreshes the hint line, and runs the
 * animated switch only if the page changed. A second path follows the dock width and adapts
 * margins, field widths and the pages' compact mode. Calls into pages go mostly through guarded,
 * so a failing page is logged and the others keep working.
 */
#include "panels/properties_manager.h"

#include "annotator/annotator_tab.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_group_item.h"
#include "annotator/items/annotator_highlight_item.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/items/annotator_plomb_item.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_shape_item.h"
#include "annotator/items/annotator_text_item.h"
#include "annotator/items/annotator_zone_item.h"
#include "annotator/items/annotator_zpso_item.h"
#include "editor/custom_spin_box.h"
#include "editor/property_panel.h"
#include "foundation/logger.h"
#include "panels/bulk_properties_panel.h"
#include "panels/door_properties_panel.h"
#include "panels/furniture_properties_panel.h"
#include "panels/highlight_properties_panel.h"
#include "panels/logo_properties_panel.h"
#include "panels/multi_select_panel.h"
#include "panels/panel_history_keys.h"
#include "panels/pending_input.h"
#include "panels/plan_text_properties_panel.h"
#include "panels/probe_properties_panel.h"
#include "panels/room_properties_panel.h"
#include "panels/shape_properties_panel.h"
#include "panels/stairs_properties_panel.h"
#include "panels/text_properties_panel.h"
#include "panels/wall_properties_panel.h"
#include "panels/zone_properties_panel.h"
#include "panels/zpso_properties_panel.h"
#include "plan/items/plan_door_item.h"
#include "plan/items/plan_furniture_item.h"
#include "plan/items/plan_record_item.h"
#include "plan/items/plan_room_item.h"
#include "plan/items/plan_stairs_item.h"
#include "plan/items/plan_text_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/items/plan_window_item.h"
#include "project/annotation_models.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <typeinfo>
#include <utility>

namespace properties_manager_detail {

using Kind = PropertiesManager::PageKind;
using Maker = QWidget *(*)(PropertiesManager &);

// The panels built so far, in stack order. A panel that lands adds its row here (and its
// include); the titles, item classes and tool ids below already name every kind.
struct PageRow
{
    // Also the key of pages_by_kind_, through which the other tables find their page.
    Kind kind;
    // A plain function pointer, so the makers capture nothing and take all they need from the
    // manager passed in.
    Maker make;
};

// Each maker stores the typed pointer in the manager and returns the same object as a QWidget. If
// a constructor throws, the assignment does not happen and the manager's pointer keeps its former
// value. The row order is the stack order after the placeholder.
const PageRow PAGE_ROWS[] = {
    { Kind::Multi, [](PropertiesManager &m) -> QWidget * { return m.multi_panel = new MultiSelectPanel(&m); } },
    { Kind::Bulk,
        [](PropertiesManager &m) -> QWidget * {
            // The tab may be absent, so its context is read only behind this test.
            return m.bulk_edit_panel
                = new BulkPropertiesPanel(m.annotator_tab ? m.annotator_tab->context : nullptr, &m);
        } },
    { Kind::Probe,
        [](PropertiesManager &m) -> QWidget * {
            return m.probe_panel = new ProbePropertiesPanel(m.settings_manager, m.annotator_tab.data(), &m);
        } },
    { Kind::Text, [](PropertiesManager &m) -> QWidget * { return m.text_panel = new TextPropertiesPanel(&m); } },
    { Kind::Logo, [](PropertiesManager &m) -> QWidget * { return m.logo_panel = new LogoPropertiesPanel(&m); } },
    { Kind::Highlight,
        [](PropertiesManager &m) -> QWidget * {
            return m.highlight_panel = new HighlightPropertiesPanel(m.annotator_tab.data(), &m);
        } },
    { Kind::Zone, [](PropertiesManager &m) -> QWidget * { return m.zone_panel = new ZonePropertiesPanel(&m); } },
    { Kind::Shape, [](PropertiesManager &m) -> QWidget * { return m.shape_panel = new ShapePropertiesPanel(&m); } },
    { Kind::ZPSO, [](PropertiesManager &m) -> QWidget * { return m.zpso_panel = new ZPSOPropertiesPanel(&m); } },
    { Kind::Wall,
        [](PropertiesManager &m) -> QWidget * {
            return m.wall_panel = new WallPropertiesPanel(&m, m.plan_tool_manager);
        } },
    { Kind::Door,
        [](PropertiesManager &m) -> QWidget * {
            return m.door_panel = new DoorPropertiesPanel(&m, m.plan_tool_manager);
        } },
    { Kind::Furniture,
        [](PropertiesManager &m) -> QWidget * {
            return m.furniture_panel = new FurniturePropertiesPanel(m.main_window, m.plan_tool_manager, &m);
        } },
    { Kind::PlanText,
        [](PropertiesManager &m) -> QWidget * {
            return m.plantext_panel = new PlanTextPropertiesPanel(&m, m.plan_tool_manager);
        } },
    { Kind::Stairs,
        [](PropertiesManager &m) -> QWidget * {
            return m.stairs_panel = new StairsPropertiesPanel(&m, m.plan_tool_manager);
        } },
    { Kind::Room,
        [](PropertiesManager &m) -> QWidget * {
            return m.room_panel = new RoomPropertiesPanel(&m, m.plan_tool_manager);
        } },
};

struct TitleRow
{
    Kind kind;
    const char *title;
};

// Dock titles by page kind. Rows whose page was not built are skipped by _build_tables, and
// title_of then falls back to the general title.
const TitleRow TITLE_ROWS[] = {
    { Kind::Placeholder, "Propriétés" },
    { Kind::Multi, "Propriétés - Sélection Multiple" },
    { Kind::Bulk, "Propriétés - Édition en Masse" },
    { Kind::Probe, "Propriétés - Sondage" },
    { Kind::Text, "Propriétés - Texte / Plomb" },
    { Kind::Logo, "Propriétés - Logo" },
    { Kind::Highlight, "Propriétés - Surbrillance" },
    { Kind::Zone, "Propriétés - Zone" },
    { Kind::Shape, "Propriétés - Forme" },
    { Kind::ZPSO, "Propriétés - ZPSO" },
    { Kind::Wall, "Propriétés - Mur" },
    { Kind::Door, "Propriétés - Ouverture" },
    { Kind::Furniture, "Propriétés - Mobilier" },
    { Kind::PlanText, "Propriétés - Texte de Plan" },
    { Kind::Stairs, "Propriétés - Escalier" },
    { Kind::Room, "Propriétés - Pièce" },
};

struct ItemRow
{
    // A reference is enough, since type_info objects cannot be copied and live until the program
    // ends.
    const std::type_info &item_class;
    Kind kind;
};

// The exact class of the one selected item. The ZPSO box's item joins with its class.
const ItemRow ITEM_ROWS[] = {
    { typeid(AnnotationItem), Kind::Probe },
    { typeid(TextItem), Kind::Text },
    { typeid(PlombItem), Kind::Text },
    { typeid(LogoItem), Kind::Logo },
    { typeid(HighlightItem), Kind::Highlight },
    { typeid(ZoneItem), Kind::Zone },
    { typeid(ShapeItem), Kind::Shape },
    { typeid(GroupItem), Kind::Multi },
    { typeid(ZPSOItem), Kind::ZPSO },
    { typeid(WallItem), Kind::Wall },
    { typeid(DoorItem), Kind::Door },
    { typeid(WindowItem), Kind::Door },
    { typeid(FurnitureItem), Kind::Furniture },
    { typeid(PlanTextItem), Kind::PlanText },
    { typeid(StairsItem), Kind::Stairs },
    { typeid(RoomItem), Kind::Room },
};

// Pairs a tool with the page for its next object. Several tools may share a page, as the door and
// window tools do; a tool without a row, such as tool_logo, gets the placeholder.
struct ToolRow
{
    const char *tool_id;
    Kind kind;
};

// Used only when nothing is selected.
const ToolRow TOOL_ROWS[] = {
    { "tool_prelevement", Kind::Probe },
    { "tool_sv", Kind::Probe },
    { "tool_sd", Kind::Probe },
    { "tool_zpso", Kind::ZPSO },
    { "tool_text", Kind::Text },
    { "tool_plomb", Kind::Text },
    { "tool_shape", Kind::Shape },
    { "tool_highlight", Kind::Highlight },
    { "tool_zone", Kind::Zone },
    { "tool_wall", Kind::Wall },
    { "tool_stairs", Kind::Stairs },
    { "tool_door", Kind::Door },
    { "tool_window", Kind::Door },
    { "tool_plan_text", Kind::PlanText },
    { "tool_room", Kind::Room },
    { "tool_toilet", Kind::Furniture },
    { "tool_sink", Kind::Furniture },
    { "tool_bathtub", Kind::Furniture },
    { "tool_shower", Kind::Furniture },
    { "tool_kitchen_sink", Kind::Furniture },
};

struct HintRow
{
    const char *tool_id; // "" is the default entry
    const char *hint;
};

// Hints for the line above the page. A tool missing here, tool_wall for instance, gets the default
// entry, so a new tool works without a row.
const HintRow HINT_ROWS[] = {
    { "", "Sélectionnez un objet ou choisissez un outil pour afficher ses propriétés." },
    { "tool_edit", "Astuce\u00a0: utilisez l'outil Sélection pour déplacer ou modifier les objets existants." },
    { "tool_text", "Outil Texte prêt\u00a0: cliquez sur le plan pour ajouter un bloc texte." },
    { "tool_shape", "Outil Forme prêt\u00a0: cliquez-glissez pour dessiner un rectangle ou une ellipse." },
    { "tool_highlight", "Outil Surbrillance prêt\u00a0: surlignez une zone pour attirer l'attention." },
    { "tool_zone", "Outil Zone prêt\u00a0: définissez des zones nommées pour votre plan." },
    { "tool_logo", "Outil Logo prêt\u00a0: importez et positionnez un logo sur le plan." },
    { "tool_plomb", "Outil Plomb prêt\u00a0: cliquez sur l'image pour placer une lettre Plomb (A, B, C...)." },
    { "tool_prelevement",
        "Outil Prélèvement prêt\u00a0: glissez du point de prélèvement jusqu'à la pointe de sa flèche." },
    { "tool_sv", "Outil Sondage visuel prêt\u00a0: cliquez pour ajouter un nouveau sondage." },
    { "tool_sd", "Outil Sondage destructif prêt\u00a0: cliquez pour ajouter un nouveau sondage." },
};

// The responsive panels, in the order compact mode reaches them.
const Kind COMPACT_ORDER[]
    = { Kind::Probe, Kind::Text, Kind::Zone, Kind::ZPSO, Kind::Shape, Kind::Logo, Kind::Bulk, Kind::Highlight };

// Tells which tools take their style from next_probe_style. tool_zpso belongs here although it has
// a page of its own.
bool is_probe_style_tool(const QString &tool_id)
{
    return tool_id == QLatin1String("tool_prelevement") || tool_id == QLatin1String("tool_sv")
        || tool_id == QLatin1String("tool_sd") || tool_id == QLatin1String("tool_zpso");
}

// Keys that can hold an action of the window: with Ctrl, Alt or Meta, or a function key. A
// modifier pressed alone is none yet.
bool may_be_a_shortcut(const QKeyEvent &key)
{
    // Must come before the modifier test below, which could otherwise take a lone Ctrl press for a
    // combination.
    switch (key.key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return false;
    default:
        break;
    }
    // Function keys count even without a modifier, so F2 gives true; the comparison relies on Qt
    // numbering them consecutively.
    if (key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35)
        return true;
    // Shift is left out of the mask because it is part of ordinary typing: Shift+A gives false,
    // Ctrl+Shift+A true.
    return key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Bridges the two item families: annotation items are looked up first, then plan items are asked
// for their model. The result is null for an item of neither family, and callers test for it.
std::shared_ptr<Record> record_of_selected(const QGraphicsItem *item)
{
    if (std::shared_ptr<AnnotationRecord> record = record_of_item(item))
        return record;
    if (const auto *plan_item = dynamic_cast<const PlanRecordItem *>(item))
        return plan_item->model();
    return nullptr;
}

// An exception_ptr cannot be inspected directly, so the error is thrown again here and caught by
// type. Errors not derived from std::exception carry no readable message and get a fixed text.
QString error_text(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

// Runs one panel call; a failure is logged at debug level and goes no further.
template <class F> bool guarded(const QString &what, F &&call)
{
    // Returns whether the call finished; _build_pages uses the result, while the refresh calls
    // drop it and go on. The catch-all also stops exceptions from travelling up into Qt's event
    // handling.
    try {
        call();
        return true;
    } catch (...) {
        // current_exception must be called inside the handler; after it there is no exception left
        // to describe.
        logger().debug(QStringLiteral("%1: %2").arg(what, error_text(std::current_exception())));
        return false;
    }
}

// The stack as tall as the page it shows: a stack reports the tallest of its pages for a
// width, which gave the short placeholder a scroll bar.
class CurrentPageStack final : public QStackedWidget
{
public:
    using QStackedWidget::QStackedWidget;

    // Uses the page's height for this width, or its size hint if it has none, but never less than
    // its minimum hint: a hint of 120 with a minimum of 150 gives 150.
    int heightForWidth(int width) const override
    {
        // With no page in the stack there is nothing to measure, so the base class answers.
        QWidget *page = currentWidget();
        if (!page)
            return QStackedWidget::heightForWidth(width);
        const int height = page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
        return qMax(height, page->minimumSizeHint().height());
    }
};

} // namespace properties_manager_detail

// The order of these calls matters. The stack must exist before pages are added, the text panel
// before it is connected, and the pages before the tables that point to them. The dock is read
// before apply_layout_tuning, so the first tuning already knows whether the dock is narrow.
PropertiesManager::PropertiesManager(const Parts &parts, QWidget *parent)
    : QWidget(parent)
    , settings_manager(parts.settings)
    , annotator_tab(parts.annotator_tab)
    , plan_tool_manager(parts.plan_tool_manager)
    , main_window(parts.main_window)
    , properties_dock(parts.properties_dock)
{
    _build_layout();
    _build_pages();
    _connect_text_panel();
    _connect_dock();
    _build_tables();
    new PanelHistoryKeys(this);
    current_panel = default_panel;
    apply_layout_tuning();
    _size_stack_to(default_panel);
}

PropertiesManager::~PropertiesManager()
{
    // The animations act on pages and effects that are about to be deleted as children, so they
    // are stopped first.
    if (anim_group)
        anim_group->stop();
}

void PropertiesManager::_build_layout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    context_label = new QLabel(this);
    context_label->setObjectName(QStringLiteral("panelContextLabel"));
    context_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    context_label->setWordWrap(true);
    context_label->hide();
    layout->addWidget(context_label);

    scroll_area = new QScrollArea(this);
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);
    // Pages are not scrolled sideways, so whatever is wider than the dock is cut off; the width
    // tuning further down exists to make them fit.
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    property_stack = new properties_manager_detail::CurrentPageStack(scroll_area);
    scroll_area->setWidget(property_stack);
    layout->addWidget(scroll_area, 1);

    default_panel = new QWidget(property_stack);
    auto *page_layout = new QVBoxLayout(default_panel);
    page_layout->setContentsMargins(6, 6, 6, 6);
    page_layout->setSpacing(6);
    auto *section = new QFrame(default_panel);
    section->setObjectName(QStringLiteral("panelSection"));
    section->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *section_layout = new QVBoxLayout(section);
    section_layout->setContentsMargins(4, 4, 4, 4);
    section_layout->setSpacing(4);
    default_label = new QLabel(QStringLiteral("Aucun objet\nsélectionné."), section);
    default_label->setObjectName(QStringLiteral("panelSubtitle"));
    default_label->setAlignment(Qt::AlignCenter);
    default_label->setWordWrap(true);
    section_layout->addWidget(default_label);
    page_layout->addWidget(section);
    page_layout->addStretch(1);
    // The first widget added to a stack becomes its current one, so the placeholder shows until a
    // context arrives.
    property_stack->addWidget(default_panel);
    pages_by_kind_[static_cast<int>(PageKind::Placeholder)] = default_panel;
}

// A maker that throws or returns null costs only its own page: the kind gets no entry, the tables
// leave it out, and its items and tools lead to the placeholder.
void PropertiesManager::_build_pages()
{
    using namespace properties_manager_detail;
    for (const PageRow &row : PAGE_ROWS) {
        QWidget *page = nullptr;
        if (!guarded(QStringLiteral("Erreur lors de la création d'un panneau de propriétés"),
                [&] { page = row.make(*this); })
            || !page)
            continue;
        add_page(row.kind, page);
    }
}

// Registers a page under its kind, taking over the kind if it already has one. It serves both
// construction and later additions.
void PropertiesManager::add_page(PageKind kind, QWidget *page)
{
    if (!page)
        return;
    property_stack->addWidget(page);
    pages_by_kind_[static_cast<int>(kind)] = page;
    // False during construction, where the constructor builds the tables once after the last page.
    // For a later page the maps are rebuilt and the stack resized, so the hidden newcomer does not
    // stretch the page on show.
    if (tables_built_) {
        _build_tables();
        _size_stack_to(property_stack->currentWidget());
    }
}

// Turns the static tables into maps holding only pages that exist. It starts by clearing them
// because add_page may run it again, and emplace would keep an older page for an item class.
void PropertiesManager::_build_tables()
{
    using namespace properties_manager_detail;
    tool_hint_map.clear();
    panel_title_map.clear();
    item_panel_map.clear();
    tool_panel_map.clear();
    for (const HintRow &row : HINT_ROWS)
        tool_hint_map.insert(QString::fromUtf8(row.tool_id), QString::fromUtf8(row.hint));
    for (const TitleRow &row : TITLE_ROWS) {
        if (QWidget *page = page_of(row.kind))
            panel_title_map.insert(page, QString::fromUtf8(row.title));
    }
    for (const ItemRow &row : ITEM_ROWS) {
        // An absent page is not stored as null: the lookups then miss and fall back to the
        // placeholder.
        if (QWidget *page = page_of(row.kind))
            item_panel_map.emplace(std::type_index(row.item_class), page);
    }
    for (const ToolRow &row : TOOL_ROWS) {
        if (QWidget *page = page_of(row.kind))
            tool_panel_map.insert(QString::fromLatin1(row.tool_id), page);
    }
    tables_built_ = true;
}

// Colour requests of the text page are answered by the annotation tab; without either of them
// there is nothing to connect.
void PropertiesManager::_connect_text_panel()
{
    if (!text_panel || !annotator_tab)
        return;
    // The tab is also the context object of both connections, so Qt drops them when it is
    // destroyed and the captured raw pointer is not used afterwards.
    AnnotatorTab *tab = annotator_tab.data();
    connect(text_panel, &TextPropertiesPanel::color_requested, tab, [tab] { tab->change_selected_color(); });
    connect(text_panel, &TextPropertiesPanel::extra_color_requested, tab,
        [tab](const QString &kind) { tab->change_text_extra_color(kind); });
}

void PropertiesManager::_connect_dock()
{
    if (!properties_dock)
        return;
    // The dock class belongs to the shell; its width signal is found by its signature.
    if (properties_dock->metaObject()->indexOfSignal("widthChanged(int)") >= 0)
        connect(properties_dock, SIGNAL(widthChanged(int)), this, SLOT(on_dock_width_changed(int)));
    // The signal reports only later changes, so the present width is applied once by hand.
    on_dock_width_changed(properties_dock->width());
}

// Gives null for a kind whose page was not built; callers either test for it or only compare the
// result.
QWidget *PropertiesManager::page_of(PageKind kind) const
{
    const auto found = pages_by_kind_.find(static_cast<int>(kind));
    return found == pages_by_kind_.end() ? nullptr : found->second;
}

QString PropertiesManager::title_of(QWidget *page) const
{
    // One page serves samples and probes: its title says which it shows.
    if (probe_panel && page == probe_panel && probe_panel->shows_sample())
        return QStringLiteral("Propriétés - Prélèvement");
    return panel_title_map.value(page, QStringLiteral("Propriétés"));
}

// Entry point for a change of selection or tool. Several items go to the bulk page, a single one
// to the page of its exact class, and no item to the tool's page; whatever finds no page ends at
// the placeholder. The page is filled before it is shown, so its old content does not flash up.
void PropertiesManager::update_for_context(
    const QList<QGraphicsItem *> &selection, const std::optional<QString> &tool_id)
{
    using namespace properties_manager_detail;
    QWidget *page = default_panel;
    if (selection.size() > 1) {
        page = page_of(PageKind::Bulk);
        if (!page)
            page = default_panel;
        if (PropertyPanel *panel = as_property_panel(page);
            panel && panel->offers(PropertyPanel::Operation::UpdateDisplayList)) {
            RecordList records;
            for (const QGraphicsItem *item : selection) {
                // Items without a record are left out, so the list can be shorter than the
                // selection: of five items with three records, the page gets three while the
                // context line still says five.
                if (std::shared_ptr<Record> record = record_of_selected(item))
                    records.push_back(std::move(record));
            }
            guarded(QStringLiteral("Erreur d'affichage de la sélection"), [&] { panel->update_display_list(records); });
        }
    } else if (selection.size() == 1) {
        QGraphicsItem *item = selection.front();
        if (item) {
            // typeid on the dereferenced pointer gives the item's real class, so a subclass
            // without its own row is not matched. The null test above is needed because typeid of
            // a null dereference throws.
            const auto found = item_panel_map.find(std::type_index(typeid(*item)));
            if (found != item_panel_map.end())
                page = found->second;
        }
        PropertyPanel *panel = as_property_panel(page);
        // A group has its own page, which is told a count instead of being given a record.
        if (panel && page == page_of(PageKind::Multi)) {
            if (panel->offers(PropertyPanel::Operation::UpdateDisplayCount))
                guarded(QStringLiteral("Erreur d'affichage du groupe"),
                    [&] { panel->update_display_count(int(selection.size())); });
        } else if (panel && panel->offers(PropertyPanel::Operation::UpdateDisplay)) {
            // The shared pointer keeps the record alive while the page reads it.
            if (const std::shared_ptr<Record> record = record_of_selected(item))
                guarded(QStringLiteral("Erreur d'affichage de l'objet"), [&] { panel->update_display(*record); });
        }
    } else {
        page = tool_id ? tool_panel_map.value(*tool_id, default_panel) : default_panel;
    }

    // A tool's style is shown only when nothing is selected, so it cannot overwrite the values of
    // a selected object. It comes before the title is read below, because it may turn the probe
    // page from probe to sample.
    if (selection.isEmpty())
        _show_tool_defaults(page, tool_id);
    _update_context_line(selection, tool_id);

    // Staying on the same page skips the switch, so clicking from one wall to the next neither
    // replays the animation nor moves the focus.
    if (page != current_panel) {
        _switch_to(page);
        return;
    }
    // The same page may now show another kind (a sample after a probe).
    if (properties_dock && title_of(page) != shown_title_) {
        shown_title_ = title_of(page);
        properties_dock->setWindowTitle(shown_title_);
    }
    // Brings the stack back in line if it shows something other than current_panel says.
    if (property_stack->currentWidget() != page) {
        property_stack->setCurrentWidget(page);
        _size_stack_to(page);
    }
    page->update();
}

// ShortcutOverride climbs from the focused field to its parents when the field does not accept it,
// which is how it arrives here. The event is only observed: it still goes to QWidget::event, so
// the shortcut runs after the typed text has been reported.
bool PropertiesManager::event(QEvent *event)
{
    using namespace properties_manager_detail;
    // A key the focused field leaves (Ctrl+D, Ctrl+Shift+A, F2...) goes to the window's shortcuts
    // next, which may change the selection or rebuild the scene under the field: what was typed
    // goes to its objects first, as a click on the canvas sends it.
    if (event->type() == QEvent::ShortcutOverride && may_be_a_shortcut(*static_cast<QKeyEvent *>(event)))
        guarded(QStringLiteral("Erreur lors de la saisie en cours"), [&] { report_typed_input(current_panel); });
    return QWidget::event(event);
}

// Makes the given page the only one that counts for the stack's size. Call it after changing the
// current page or adding one, or the stack keeps the measure of the previous page.
void PropertiesManager::_size_stack_to(QWidget *page)
{
    // A stack is as large as its largest page; hidden pages are ignored so that the short
    // placeholder shows no scroll bar and the widest panel does not widen the others.
    for (int i = 0; i < property_stack->count(); ++i) {
        QWidget *widget = property_stack->widget(i);
        // The page's own policy is saved the first time it is seen, before it is overwritten.
        // Without this test a second pass would save Ignored as the original, and the page could
        // not get its policy back.
        if (!page_policies_.contains(widget))
            page_policies_.insert(widget, widget->sizePolicy());
        widget->setSizePolicy(
            widget == page ? page_policies_.value(widget) : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    property_stack->updateGeometry();
}

// Writes the line above the page: "3 objets sélectionnés" for three items, "Propriétés - Mur —
// sélection active" for one wall, or the tool's hint when nothing is selected.
void PropertiesManager::_update_context_line(
    const QList<QGraphicsItem *> &selection, const std::optional<QString> &tool_id)
{
    QString text;
    if (selection.size() > 1) {
        text = QStringLiteral("%1 objets sélectionnés").arg(selection.size());
    } else if (selection.size() == 1) {
        QWidget *page = default_panel;
        if (QGraphicsItem *item = selection.front()) {
            const auto found = item_panel_map.find(std::type_index(typeid(*item)));
            if (found != item_panel_map.end())
                page = found->second;
        }
        text = QStringLiteral("%1 — sélection active").arg(title_of(page));
    } else {
        // Both no tool and a tool without a hint give an empty text here and end at the default
        // entry.
        const QString hint = tool_id ? tool_hint_map.value(*tool_id) : QString();
        text = hint.isEmpty() ? tool_hint_map.value(QString()) : hint;
    }
    context_label->setText(text);
    context_label->setVisible(!text.isEmpty());
}

// Pages take tool settings through one of two operations. The first receives the style of the next
// probe, lead mark or text; the second receives the last shape style, or null for other tools. A
// page offering neither is left alone.
void PropertiesManager::_show_tool_defaults(QWidget *page, const std::optional<QString> &tool_id)
{
    using namespace properties_manager_detail;
    PropertyPanel *panel = as_property_panel(page);
    if (!panel)
        return;
    const QString id = tool_id.value_or(QString());
    const QString what = QStringLiteral("Erreur d'affichage des réglages de l'outil");
    if (panel->offers(PropertyPanel::Operation::UpdateDisplayForTool)) {
        // The page shows the style the next object takes, sizes included.
        std::optional<StyleMap> style;
        if (annotator_tab && is_probe_style_tool(id))
            style = annotator_tab->next_probe_style();
        else if (annotator_tab && id == QLatin1String("tool_plomb"))
            style = annotator_tab->next_plomb_style();
        else if (annotator_tab && id == QLatin1String("tool_text"))
            style = annotator_tab->next_text_style();
        // The page gets a pointer to a local copy, valid only during this call; null means that no
        // style applies to the tool.
        guarded(what, [&] { panel->update_display_for_tool(style ? &*style : nullptr); });
        // Needed because update_display_for_tool leaves the title alone; title_of reads the result
        // when the dock title is set.
        if (probe_panel && page == probe_panel)
            probe_panel->show_sample_kind(id == QLatin1String("tool_prelevement"));
    } else if (panel->offers(PropertyPanel::Operation::UpdateForTool)) {
        const StyleMap *style
            = annotator_tab && id == QLatin1String("tool_shape") ? &annotator_tab->last_used_shape_style : nullptr;
        guarded(what, [&] { panel->update_for_tool(style); });
    }
}

// Tells whether the keyboard focus is in the dock, title bar and other children included. Without
// a dock the manager itself is the root. The root is compared separately because isAncestorOf does
// not count a widget as its own ancestor.
bool PropertiesManager::_focus_is_inside() const
{
    const QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return false;
    const QWidget *dock_root = properties_dock ? static_cast<const QWidget *>(properties_dock.data()) : this;
    return dock_root == focused || dock_root->isAncestorOf(focused);
}

void PropertiesManager::_switch_to(QWidget *page)
{
    using namespace properties_manager_detail;
    // Taken before the switch: hiding the old page may move the focus out of it.
    const bool focus_inside = _focus_is_inside();
    property_stack->setCurrentWidget(page);
    _size_stack_to(page);
    _animate_switch(page);
    current_panel = page;
    // Remembered so that update_for_context can tell when the same page needs another title, as
    // when a sample is selected after a probe.
    shown_title_ = title_of(page);
    if (properties_dock)
        properties_dock->setWindowTitle(shown_title_);
    // A click on the canvas keeps its focus (Delete, tool letters and pasting stay there);
    // only a focus already in the dock follows the new page.
    if (!focus_inside)
        return;
    if (PropertyPanel *panel = as_property_panel(page);
        panel && panel->offers(PropertyPanel::Operation::FocusFirstField))
        guarded(QStringLiteral("Erreur lors du placement du focus"), [&] { panel->focus_first_field(); });
}

// Fades and slides the new page in. Quick changes of selection can start this while the last run
// is going, so that run is stopped before its page or effect is touched again.
void PropertiesManager::_animate_switch(QWidget *page)
{
    if (anim_group) {
        anim_group->stop();
        // Deleted later rather than at once, because this call may come while the group is still
        // on the call stack.
        anim_group->deleteLater();
    }
    auto *effect = new QGraphicsOpacityEffect(page);
    // Starts invisible, so the page is not painted at full strength for a moment before the first
    // animation step.
    effect->setOpacity(0.0);
    page->setGraphicsEffect(effect); // replaces (and deletes) any earlier effect of the page

    auto *group = new QParallelAnimationGroup(this);
    auto *fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(FADE_MS);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InQuad);
    auto *slide = new QPropertyAnimation(page, "pos", group);
    slide->setDuration(SLIDE_MS);
    // Positions are relative to the stack; the end value must be its origin, or the page would
    // stay shifted after the slide.
    slide->setStartValue(QPoint(0, SLIDE_OFFSET));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(fade);
    group->addAnimation(slide);
    anim_group = group;
    // With KeepWhenStopped a finished group is not deleted, so anim_group stays valid for the stop
    // and deleteLater of the next switch.
    group->start(QAbstractAnimation::KeepWhenStopped);
}

// Runs for each width change while the dock is dragged. The margins and field widths are redone
// only when the compact limit is crossed or nothing has been applied yet, while the pages are told
// their mode each time.
void PropertiesManager::on_dock_width_changed(int width)
{
    using namespace properties_manager_detail;
    const bool compact = width < COMPACT_WIDTH;
    if (compact != compact_ || !tuned_widths_applied_) {
        compact_ = compact;
        _apply_tuned_widths();
    }
    for (const Kind kind : COMPACT_ORDER) {
        QWidget *page = page_of(kind);
        PropertyPanel *panel = as_property_panel(page);
        // Pages that were not built or have no compact form are passed over.
        if (!panel || !panel->offers(PropertyPanel::Operation::SetCompactMode))
            continue;
        const QString what = QStringLiteral("Erreur lors de l'adaptation du panneau %1")
                                 .arg(QString::fromLatin1(page->metaObject()->className()));
        guarded(what, [&] { panel->set_compact_mode(compact); });
    }
}

// Walks over the manager and all widgets below it once, overriding spacing and size policies set
// by the panels, and collects in the tuned_ lists what _apply_tuned_widths changes again with the
// dock width. It needs the pages to exist already.
void PropertiesManager::apply_layout_tuning()
{
    using namespace properties_manager_detail;
    // Each adjustment is guarded separately, so one failing widget does not end the walk.
    const auto each = [](QWidget *widget, auto &&adjust) {
        guarded(QStringLiteral("Réglage de mise en page ignoré"), [&] { adjust(widget); });
    };
    QList<QWidget *> widgets = findChildren<QWidget *>();
    // findChildren does not return the widget it is called on, so the manager is added by hand.
    widgets.prepend(this);
    for (QWidget *widget : widgets) {
        each(widget, [this](QWidget *w) {
            // Only a widget's own layout is reached. The probe page's main layout goes from a
            // spacing of 8 to 4, while the style grid nested inside another layout keeps its
            // values.
            if (auto *box = qobject_cast<QVBoxLayout *>(w->layout())) {
                box->setSpacing(4);
                tuned_boxes_ << w;
            }
            if (auto *form = qobject_cast<QFormLayout *>(w->layout())) {
                form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
                form->setRowWrapPolicy(QFormLayout::WrapLongRows);
                form->setFormAlignment(Qt::AlignTop);
                form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
                form->setHorizontalSpacing(6);
                form->setVerticalSpacing(4);
            }
            if (auto *grid = qobject_cast<QGridLayout *>(w->layout())) {
                // Equal stretch shares the width evenly among the columns.
                for (int column = 0; column < grid->columnCount(); ++column)
                    grid->setColumnStretch(column, 1);
                grid->setHorizontalSpacing(6);
                grid->setVerticalSpacing(4);
            }
        });
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Expanding rather than MinimumExpanding: the latter makes a wrapped label's
            // preferred width its minimum, and the dock cut its pages off at 230 px.
            each(widget, [label](QWidget *) {
                label->setWordWrap(true);
                label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            });
        }
        const bool text_edit = qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget);
        // A spin box's own line edit is part of the box, not a field of its own.
        const bool field = (qobject_cast<QLineEdit *>(widget) && !qobject_cast<QAbstractSpinBox *>(widget->parent())
                               && !qobject_cast<QComboBox *>(widget->parent()))
            || text_edit || qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget);
        if (field) {
            // The vertical policy is Fixed, so spare height goes to the page's stretch and not
            // into the fields. Text edits get at least 72 px, enough to show several lines; one
            // with a greater minimum keeps it.
            each(widget, [this, text_edit](QWidget *w) {
                QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                policy.setHorizontalStretch(1);
                w->setSizePolicy(policy);
                tuned_fields_ << w;
                if (text_edit && w->minimumHeight() < 72)
                    w->setMinimumHeight(72);
            });
        }
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
            each(widget, [this, spin](QWidget *) {
                spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
                spin->setAccelerated(true);
                // Measured before the tuned widths are first applied. A box whose minimum already
                // reaches the tuned width is left out, so compact mode does not give it the spin
                // box widths.
                if (spin->minimumWidth() < TUNED_SPIN_WIDTH)
                    tuned_spins_ << spin;
            });
        }
    }
    _apply_tuned_widths();
}

// Applies the margins and minimum widths for the present compact_ value. It can run any number of
// times, since it sets fixed values from the collected lists and does not build on the previous
// state.
void PropertiesManager::_apply_tuned_widths()
{
    using namespace properties_manager_detail;
    // Under 230 px the dock, its scroll bar and the nested margins leave too little for the
    // fields at their normal widths: margins and minimum widths shrink in compact mode.
    // The sections pad their content themselves; inside the manager's own margins the pages
    // and sections give their width to the fields.
    const int page_side = compact_ ? 0 : INNER_SIDE_MARGIN;
    const int own_side = compact_ ? 0 : 4;
    const int field_width = compact_ ? COMPACT_FIELD_WIDTH : TUNED_FIELD_WIDTH;
    const int spin_width = compact_ ? COMPACT_SPIN_WIDTH : TUNED_SPIN_WIDTH;
    const QString what = QStringLiteral("Réglage de mise en page ignoré");
    for (const QPointer<QWidget> &owner : std::as_const(tuned_boxes_)) {
        // The lists hold QPointers because a page may be deleted after the tuning; such entries
        // read as null and are skipped.
        if (owner && owner->layout())
            guarded(what, [&] {
                const int side = owner == this ? own_side : page_side;
                owner->layout()->setContentsMargins(side, 4, side, 4);
            });
    }
    // Must run before the spin box loop: spin boxes are in both lists, and the width set last is
    // the one that stays.
    for (const QPointer<QWidget> &field : std::as_const(tuned_fields_)) {
        if (field)
            guarded(what, [&] { field->setMinimumWidth(field_width); });
    }
    for (const QPointer<QAbstractSpinBox> &spin : std::as_const(tuned_spins_)) {
        if (!spin)
            continue;
        // Null for a plain spin box, which only gets a new minimum width. Inside a CustomSpinBox
        // the inner box shares the row with the step buttons and needs the narrower values below.
        auto *step = qobject_cast<CustomSpinBox *>(spin->parentWidget());
        guarded(what, [&] {
            if (!step) {
                spin->setMinimumWidth(spin_width);
                return;
            }
            // Beside the "−" and "+" a 100 px box does not fit the dock; under 230 px not even
            // the native arrows do, and the buttons alone step the value.
            spin->setButtonSymbols(compact_ ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
            spin->setMinimumWidth(compact_ ? COMPACT_STEP_FIELD_WIDTH : STEP_FIELD_WIDTH);
            // The step box as wide as its field and buttons need, never squeezed over them.
            step->setMinimumWidth(0);
        });
    }
    // From now on on_dock_width_changed redoes the widths only when the compact state flips.
    tuned_widths_applied_ = true;
}

#include "moc_properties_manager.cpp"
