#pragma once

// Values and vocabulary tables that several units must agree on. The tables are
// constexpr arrays of plain UTF-8 text so that this header stays cheap to include
// everywhere and has no start-up initialisation order to worry about; the text
// fields convert implicitly to QString. Lookups by id live in constants.cpp.

#include <QtCore/qanystringview.h>
#include <QtCore/qglobal.h>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <span>

class QCursor;
class QKeySequence;
class QString;

// --- Program -------------------------------------------------------------------

inline constexpr char APP_TITLE[] = "Quorvin";
// Written into every saved project and compared by the migration and the update check.
inline constexpr char CURRENT_VERSION[] = "2.3.3";

// --- Time intervals --------------------------------------------------------------

inline constexpr int AUTOSAVE_INTERVAL_MS = 60000;
inline constexpr char AUTOSAVE_FILE_NAME[] = "session_recovery.autosave";
// Lifetime of an entry of the edit tool's hit-test cache.
inline constexpr int CACHE_TIMEOUT_MS = 200;
// Longest wait for a finishing export worker before it is released.
inline constexpr int EXPORT_WORKER_WAIT_TIMEOUT_MS = 1000;

// --- Plan scale ------------------------------------------------------------------

inline constexpr double PIXELS_PER_METER = 50.0;
inline constexpr int PLAN_GRID_SIZE = 20;
// Every fifth grid line is drawn as a major line.
inline constexpr int PLAN_MAJOR_GRID_FACTOR = 5;
inline constexpr int PLAN_SNAP_DISTANCE_PIXELS = 10;
inline constexpr int PLAN_ANGLE_SNAP_DEGREES = 10;

// --- Export ----------------------------------------------------------------------

// Scene units added on every side of the content before the export is rendered.
inline constexpr double PROJECT_EXPORT_MARGIN = 100.0;
// Pixels kept around the non-transparent content when the rendered export is cropped.
inline constexpr int PROJECT_EXPORT_ALPHA_PADDING = 100;

// --- Limits ----------------------------------------------------------------------

inline constexpr int MAX_HISTORY_SIZE = 100;
// Largest project document (also autosave and legacy file) accepted, in bytes.
inline constexpr qint64 MAX_PROJECT_JSON_SIZE = 100LL * 1024 * 1024;
// Largest project archive accepted, in bytes.
inline constexpr qint64 MAX_PROJECT_ZIP_SIZE = 500LL * 1024 * 1024;
// Most items in the annotation scene, and in the plan scene.
inline constexpr int MAX_SCENE_ITEMS = 5000;
// 80 % of MAX_SCENE_ITEMS, rounded down: from here on a warning is logged.
inline constexpr int MAX_SCENE_ITEMS_WARNING_THRESHOLD = MAX_SCENE_ITEMS * 80 / 100;
inline constexpr int MAX_IMAGE_WIDTH = 10000;
inline constexpr int MAX_IMAGE_HEIGHT = 10000;
// Image area in pixels above which a background is decoded on a worker thread.
inline constexpr qint64 LAZY_LOAD_THRESHOLD = 50000000;
// Depth of the plan overlay in the annotation scene: over the photo (-100), under the marks
// (-97 and above).
inline constexpr double ANNOTATION_PLAN_OVERLAY_DEPTH = -98.0;
// Largest distance from the origin, in scene units, of anything drawn that the canvas scrolls
// to or the export renders (the bound the tools' coordinate check already applies).
inline constexpr double SCENE_COORDINATE_LIMIT = 1000000.0;

// --- Touch mode ------------------------------------------------------------------

// Sizes and distances in pixels, times in milliseconds; used only while touch mode is on.
inline constexpr int TOUCH_MIN_BUTTON_SIZE = 40;
inline constexpr int TOUCH_MIN_SPACING = 8;
inline constexpr double TOUCH_FONT_SIZE_MULTIPLIER = 1.15;
inline constexpr int TOUCH_SCROLLBAR_SIZE = 25;
inline constexpr int TOUCH_DOUBLE_TAP_THRESHOLD_MS = 300;
inline constexpr int TOUCH_DOUBLE_TAP_DISTANCE_PX = 10;
inline constexpr int SWIPE_THRESHOLD = 50;

// --- Actions ---------------------------------------------------------------------

// One menu action: its id (also the key in the saved shortcuts), French text and
// default key in QKeySequence::PortableText form ("" for none).
struct ActionEntry
{
    const char *id;
    const char *text;
    const char *default_shortcut;
};

// The plan and annotation undo/redo pairs share their keys; only the pair of the
// shown tab holds them at any time.
inline constexpr std::array<ActionEntry, 36> ACTIONS { {
    { "file_new_blank", "Nouveau Projet (Vierge)", "Ctrl+Shift+N" },
    { "file_open", "Ouvrir un \"Projet\"", "Ctrl+O" },
    { "file_save", "Enregistrer", "" },
    { "file_save_as", "Enregistrer ce \"Projet\"", "Ctrl+S" },
    { "file_export_image", "Enregistrer \"Image\"", "" },
    { "plan_undo", "Annuler (Plan)", "Ctrl+Z" },
    { "plan_redo", "Rétablir (Plan)", "Ctrl+Y" },
    { "ann_undo", "Annuler", "Ctrl+Z" },
    { "ann_redo", "Rétablir", "Ctrl+Y" },
    { "ann_redo_alt", "Rétablir (alternative)", "Ctrl+Shift+Z" },
    { "ann_delete", "Supprimer", "Del" },
    { "ann_copy", "Copier", "Ctrl+C" },
    { "ann_paste", "Coller", "" },
    { "ann_paste_inplace", "Coller sur place", "Ctrl+V" },
    { "ann_duplicate", "Dupliquer", "Ctrl+D" },
    { "ann_duplicate_offset", "Dupliquer avec décalage", "Ctrl+Shift+D" },
    { "ann_deselect_all", "Désélectionner tout", "Ctrl+Shift+A" },
    { "ann_group", "Grouper", "Ctrl+G" },
    { "ann_ungroup", "Dégrouper", "Ctrl+Shift+G" },
    { "ann_select_all", "Tout sélectionner", "Ctrl+A" },
    { "ann_bring_to_front", "Mettre au premier plan", "Ctrl+]" },
    { "ann_send_to_back", "Mettre en arrière-plan", "Ctrl+[" },
    { "ann_rename", "Renommer/Éditer", "F2" },
    { "tool_edit", "Outil\u00a0: Éditer / Sélection", "E" },
    { "tool_prelevement", "Outil\u00a0: Prélèvement", "A" },
    { "tool_sv", "Outil\u00a0: Sondage Visuel (SV)", "S" },
    { "tool_sd", "Outil\u00a0: Sondage Destructif (SD)", "D" },
    { "tool_zpso", "Outil\u00a0: ZPSO", "X" },
    { "tool_text", "Outil\u00a0: Texte", "T" },
    { "tool_zone", "Outil\u00a0: Zone / Pièce", "W" },
    { "tool_shape", "Outil\u00a0: Forme", "F" },
    { "tool_logo", "Outil\u00a0: Logo", "L" },
    { "tool_amiante", "Outil\u00a0: Amiante", "Y" },
    { "tool_plomb", "Outil\u00a0: Plomb", "P" },
    { "tool_highlight", "Outil\u00a0: Surbrillance", "Z" },
    { "tool_crop", "Rogner Image", "C" },
} };

// The row of an action id, or a row of empty texts for an unknown id.
const ActionEntry &find_action(QAnyStringView id);
bool has_action(QAnyStringView id);

// The key of an action: the user's saved key for that id when the saved object
// holds a text for it (an empty text means the user removed the key), else the
// action's default. Empty means no key. A saved value that is not a text counts
// as missing, as does a saved set that is not an object.
QString effective_shortcut(QAnyStringView action_id, const nlohmann::ordered_json &saved_shortcuts);
// The same, parsed from the portable text form; empty when there is no key.
QKeySequence effective_key_sequence(QAnyStringView action_id, const nlohmann::ordered_json &saved_shortcuts);

// --- Annotation tools ------------------------------------------------------------

// One button of the annotation tool palette. `id` is also the tool's action id;
// `icon_name` is the file name without ".png" under the icons' "common" folder.
struct ToolConfigEntry
{
    const char *id;
    const char *text;
    const char *icon_name;
    const char *tooltip;
};

inline constexpr std::array<ToolConfigEntry, 13> TOOL_CONFIG { {
    { "tool_edit", "Éditer / Sélection", "cursor", "Sélectionner et modifier des objets" },
    { "tool_prelevement", "Prélèvement", "add-circle",
        "Ajouter un prélèvement\u00a0: glissez du point jusqu'à la pointe de sa flèche" },
    { "tool_sv", "Sondage Visuel (SV)", "search", "Ajouter un point de sondage visuel" },
    { "tool_sd", "Sondage Destructif (SD)", "hammer", "Ajouter un point de sondage destructif" },
    { "tool_zpso", "ZPSO", "checkbox-checked", "Créer une Zone à Similitude d'Ouvrage" },
    { "tool_text", "Texte", "text-font", "Ajouter du texte" },
    { "tool_zone", "Zone / Pièce", "checkbox-checked", "Définir une pièce pour les rapports" },
    { "tool_logo", "Logo", "image", "Ajouter un logo personnalisé" },
    { "tool_amiante", "Amiante", "logo-amiante", "Ajouter le logo amiante" },
    { "tool_plomb", "Plomb", "text-font", "Ajouter une lettre Plomb (A, B, C...)" },
    { "tool_shape", "Forme", "star", "Ajouter une forme géométrique" },
    { "tool_highlight", "Surbrillance", "highlight", "Ajouter une surbrillance" },
    { "tool_crop", "Rogner", "crop", "Rogner l'image" },
} };

// TOOL_CONFIG keyed by id, keeping the table itself the one source of the rows.
struct ToolConfigMap
{
    bool contains(QAnyStringView id) const;
    // The row of the id, or a row of empty texts for an unknown id.
    const ToolConfigEntry &value(QAnyStringView id) const;
};
inline constexpr ToolConfigMap TOOL_CONFIG_MAP {};

namespace constants_detail {
inline constexpr const char *PRELEVEMENTS_TOOLS[] = { "tool_prelevement", "tool_sv", "tool_sd", "tool_zpso" };
inline constexpr const char *TEXTES_ZONES_TOOLS[]
    = { "tool_text", "tool_zone", "tool_logo", "tool_amiante", "tool_plomb" };
inline constexpr const char *MISE_EN_FORME_TOOLS[] = { "tool_shape", "tool_highlight", "tool_crop" };
} // namespace constants_detail

// One collapsible section of the tool palette; "tool_edit" stands alone above them.
struct ToolSection
{
    const char *id;
    const char *title;
    std::span<const char *const> tool_ids;
};

inline constexpr std::array<ToolSection, 3> TOOL_SECTIONS { {
    { "prelevements", "Prélèvements", constants_detail::PRELEVEMENTS_TOOLS },
    { "textes_zones", "Texte & zones", constants_detail::TEXTES_ZONES_TOOLS },
    { "mise_en_forme", "Mise en forme", constants_detail::MISE_EN_FORME_TOOLS },
} };

// --- Tool cursors ----------------------------------------------------------------

enum class ToolCursorKind { Arrow, PointingHand, TextBeam, RedCross };

struct ToolCursorEntry
{
    const char *tool_id;
    ToolCursorKind kind;
};

// The canvas cursor of each annotation tool; ids not listed get the arrow.
inline constexpr std::array<ToolCursorEntry, 13> TOOL_CURSORS { {
    { "tool_edit", ToolCursorKind::Arrow },
    { "tool_zpso", ToolCursorKind::PointingHand },
    { "tool_logo", ToolCursorKind::PointingHand },
    { "tool_amiante", ToolCursorKind::PointingHand },
    { "tool_text", ToolCursorKind::TextBeam },
    { "tool_prelevement", ToolCursorKind::RedCross },
    { "tool_sv", ToolCursorKind::RedCross },
    { "tool_sd", ToolCursorKind::RedCross },
    { "tool_zone", ToolCursorKind::RedCross },
    { "tool_shape", ToolCursorKind::RedCross },
    { "tool_plomb", ToolCursorKind::RedCross },
    { "tool_highlight", ToolCursorKind::RedCross },
    { "tool_crop", ToolCursorKind::RedCross },
} };

ToolCursorKind tool_cursor_kind(QAnyStringView tool_id);
// The cursor to set on the canvas when the tool becomes active. Interface thread,
// after the application object exists.
QCursor tool_cursor(QAnyStringView tool_id);

// The one drawn cursor: a red cross of 32 by 32 pixels, hot spot at its centre.
// Made on the first call and the same cursor for the rest of the process; call it
// on the interface thread once the application object exists (before that, a plain
// cross is returned and nothing is cached).
const QCursor &get_red_cross_cursor();

// --- Keyboard focus order of the property panels --------------------------------

namespace constants_detail {
inline constexpr const char *ANNOTATOR_TEXT_PANEL[] = { "content_edit", "font_family_combo", "font_size_spin",
    "bold_check", "italic_check", "color_button", "bg_check", "bgcolor_button", "border_check", "bordercolor_button" };
inline constexpr const char *ANNOTATOR_PROBE_PANEL[] = { "number_edit", "font_family_combo", "box_size_spin",
    "line_width_spin", "linestyle_combo", "arrowhead_combo", "bg_check", "shownum_check", "color_button" };
inline constexpr const char *ANNOTATOR_HIGHLIGHT_PANEL[]
    = { "poly_rb", "rect_rb", "ellipse_rb", "color_button", "opacity_slider" };
inline constexpr const char *ANNOTATOR_SHAPE_PANEL[]
    = { "size_spin", "linewidth_spin", "angle_spin", "color_button", "filled_check" };
inline constexpr const char *ANNOTATOR_ZONE_PANEL[]
    = { "name_edit", "color_button", "opacity_slider", "contour_toggle_button", "showname_check", "delete_button" };
inline constexpr const char *ANNOTATOR_BULK_PANEL[]
    = { "apply_color_check", "color_button", "apply_linewidth_check", "linewidth_spin" };
inline constexpr const char *ANNOTATOR_MULTI_PANEL[] = { "scale_slider" };
inline constexpr const char *ANNOTATOR_ZPSO_PANEL[]
    = { "text_edit", "font_family_combo", "box_size_spin", "angle_spin", "bg_check" };
inline constexpr const char *PLAN_WALL_PANEL[] = { "thickness_spin", "color_button" };
inline constexpr const char *PLAN_DOOR_PANEL[]
    = { "style_combo", "width_spin", "color_button", "h_mirror_button", "v_mirror_button" };
inline constexpr const char *PLAN_FURNITURE_PANEL[] = { "width_spin", "height_spin", "color_button" };
inline constexpr const char *PLAN_TEXT_PANEL[] = { "content_edit", "size_spin", "color_button" };
inline constexpr const char *PLAN_STAIRS_PANEL[] = { "width_spin", "color_button" };
inline constexpr const char *PLAN_ROOM_PANEL[] = { "name_edit", "color_button" };
} // namespace constants_detail

// The input widgets of one property panel in keyboard focus order. A panel chains
// the listed widgets it has and skips the names it lacks.
struct TabOrderEntry
{
    const char *panel_key;
    std::span<const char *const> widget_names;
};

inline constexpr std::array<TabOrderEntry, 14> ACCESSIBILITY_TAB_ORDER { {
    { "annotator_text_panel", constants_detail::ANNOTATOR_TEXT_PANEL },
    { "annotator_probe_panel", constants_detail::ANNOTATOR_PROBE_PANEL },
    { "annotator_highlight_panel", constants_detail::ANNOTATOR_HIGHLIGHT_PANEL },
    { "annotator_shape_panel", constants_detail::ANNOTATOR_SHAPE_PANEL },
    { "annotator_zone_panel", constants_detail::ANNOTATOR_ZONE_PANEL },
    { "annotator_bulk_panel", constants_detail::ANNOTATOR_BULK_PANEL },
    { "annotator_multi_panel", constants_detail::ANNOTATOR_MULTI_PANEL },
    { "annotator_zpso_panel", constants_detail::ANNOTATOR_ZPSO_PANEL },
    { "plan_wall_panel", constants_detail::PLAN_WALL_PANEL },
    { "plan_door_panel", constants_detail::PLAN_DOOR_PANEL },
    { "plan_furniture_panel", constants_detail::PLAN_FURNITURE_PANEL },
    { "plan_text_panel", constants_detail::PLAN_TEXT_PANEL },
    { "plan_stairs_panel", constants_detail::PLAN_STAIRS_PANEL },
    { "plan_room_panel", constants_detail::PLAN_ROOM_PANEL },
} };

// The focus order of a panel key; empty for an unknown key.
std::span<const char *const> tab_order_for(QAnyStringView panel_key);
