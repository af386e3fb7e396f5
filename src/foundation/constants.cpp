/*
 * Answers lookups by text id from the header's constexpr tables and turns the rows into shortcuts,
 * cursors and focus orders. The lookups share one linear search that yields a pointer into the
 * table or null, and each public function chooses its own answer for null, so an unknown id is
 * never an error. Shortcuts consult the saved JSON object before the table's default. Cursor
 * requests go from id to kind and from kind to cursor.
 */
#include "foundation/constants.h"

#include "foundation/logger.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

#ifdef QUORVIN_VERSION
// The build's version and the version written into projects must never drift apart.
static_assert(std::string_view(QUORVIN_VERSION) == std::string_view(CURRENT_VERSION));
#endif

namespace {

// Static storage keeps references to these rows valid after a failed lookup, and their fields are
// "" rather than null, so they convert to text without a check.
constexpr ActionEntry EMPTY_ACTION { "", "", "" };
constexpr ToolConfigEntry EMPTY_TOOL_CONFIG { "", "", "", "" };

// Compares text, not pointers, and is case-sensitive; the first match wins, so a duplicate id
// lower in a table would never be reached. The result points into the table, which must outlive
// it.
template <typename Table, typename Key>
auto find_row(const Table &table, QAnyStringView id, Key key) -> decltype(&*table.begin())
{
    for (const auto &row : table) {
        if (QAnyStringView::equal(id, QAnyStringView(key(row))))
            return &row;
    }
    return nullptr;
}

const ActionEntry *find_action_row(QAnyStringView id)
{
    return find_row(ACTIONS, id, [](const ActionEntry &row) { return row.id; });
}

const ToolConfigEntry *find_tool_row(QAnyStringView id)
{
    return find_row(TOOL_CONFIG, id, [](const ToolConfigEntry &row) { return row.id; });
}

} // namespace

const ActionEntry &find_action(QAnyStringView id)
{
    const ActionEntry *row = find_action_row(id);
    return row ? *row : EMPTY_ACTION;
}

bool has_action(QAnyStringView id)
{
    return find_action_row(id) != nullptr;
}

QString effective_shortcut(QAnyStringView action_id, const nlohmann::ordered_json &saved_shortcuts)
{
    if (saved_shortcuts.is_object()) {
        const auto saved = saved_shortcuts.find(action_id.toString().toStdString());
        // The type test must precede get, which throws on a value that is not a string. For
        // "tool_text", a saved "" is returned as is, while a saved 5 falls through to the default
        // "T".
        if (saved != saved_shortcuts.end() && saved->is_string())
            return QString::fromStdString(saved->get<std::string>());
    }
    return QString::fromUtf8(find_action(action_id).default_shortcut);
}

QKeySequence effective_key_sequence(QAnyStringView action_id, const nlohmann::ordered_json &saved_shortcuts)
{
    // Portable text parses the same whatever the interface language, unlike native key names.
    return QKeySequence::fromString(effective_shortcut(action_id, saved_shortcuts), QKeySequence::PortableText);
}

bool ToolConfigMap::contains(QAnyStringView id) const
{
    return find_tool_row(id) != nullptr;
}

const ToolConfigEntry &ToolConfigMap::value(QAnyStringView id) const
{
    const ToolConfigEntry *row = find_tool_row(id);
    return row ? *row : EMPTY_TOOL_CONFIG;
}

ToolCursorKind tool_cursor_kind(QAnyStringView tool_id)
{
    const ToolCursorEntry *row = find_row(TOOL_CURSORS, tool_id, [](const ToolCursorEntry &r) { return r.tool_id; });
    return row ? row->kind : ToolCursorKind::Arrow;
}

QCursor tool_cursor(QAnyStringView tool_id)
{
    switch (tool_cursor_kind(tool_id)) {
    case ToolCursorKind::Arrow:
        return QCursor(Qt::ArrowCursor);
    case ToolCursorKind::PointingHand:
        return QCursor(Qt::PointingHandCursor);
    case ToolCursorKind::TextBeam:
        return QCursor(Qt::IBeamCursor);
    case ToolCursorKind::RedCross:
        return get_red_cross_cursor();
    }
    return QCursor(Qt::ArrowCursor);
}

namespace {

QCursor make_red_cross_cursor()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted to a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 0, 0), 2));
        // Each arm runs from 4 to 28, and both cross at (16, 16), the hot spot given to the cursor
        // below.
        painter.drawLine(4, 16, 28, 16);
        painter.drawLine(16, 4, 16, 28);
    }
    return QCursor(QPixmap::fromImage(image), 16, 16);
}

} // namespace

const QCursor &get_red_cross_cursor()
{
    // A pixmap made without a GUI application aborts the process, so an early
    // caller gets a plain cross and the red one is still made on a later call.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        static const QCursor fallback(Qt::CrossCursor);
        logger().warning(QStringLiteral("Curseur croix rouge demandé avant la création de l'application."));
        return fallback;
    }
    static const QCursor cursor = make_red_cross_cursor();
    return cursor;
}

std::span<const char *const> tab_order_for(QAnyStringView panel_key)
{
    const TabOrderEntry *row
        = find_row(ACCESSIBILITY_TAB_ORDER, panel_key, [](const TabOrderEntry &r) { return r.panel_key; });
    return row ? row->widget_names : std::span<const char *const>();
}
