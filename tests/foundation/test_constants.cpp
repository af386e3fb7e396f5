/*
 * Pins the application's constant tables and their lookup functions to hand-written copies, so
 * that a change to a limit, label, key, tool, cursor or tab order fails a test. For actions and
 * tools, a data slot emits one row index per expected entry, and the paired test compares that
 * entry with the real table and with the lookup by id. Further tests tie the tables together by
 * id: tools to actions, cursors and sections, and saved shortcuts to default ones. The cursor
 * tests rely on one shared red cross whose pixels are sampled directly. Tests share only the
 * constant tables and that cursor, and none needs another to run first.
 */
#include "foundation/constants.h"
#include "support/test_registry.h"

#include <QCursor>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QSet>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <iterator>
#include <type_traits>

namespace {

// Reads one text field out of each row, keeping table order. The field is passed as a pointer to
// member, for instance &ToolConfigEntry::id, so one helper serves tables with different row types.
template <typename Table, typename Field> QStringList column(const Table &table, Field field)
{
    QStringList values;
    for (const auto &row : table)
        values << QString::fromUtf8(row.*field);
    return values;
}

// Turns a span of C strings into a list that QCOMPARE can compare and print. Order and duplicates
// are kept, which the tab order test depends on.
QStringList texts(std::span<const char *const> names)
{
    QStringList values;
    for (const char *name : names)
        values << QString::fromUtf8(name);
    return values;
}

// The vocabulary as the program defines it, row by row and in order: a text or a key
// mistyped in the code, a row moved or lost, fails its own row here.
struct ExpectedAction
{
    const char *id;
    const char *text;
    // Portable key text as QKeySequence writes it; an empty string means the action has no default
    // key.
    const char *default_key;
};

const ExpectedAction EXPECTED_ACTIONS[] = {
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
};

struct ExpectedTool
{
    const char *id;
    const char *text;
    const char *icon_name;
    const char *tooltip;
};

// Tool labels are separate from action labels: tool_crop is "Rogner" here but "Rogner Image" among
// the actions. The row order differs too, with tool_shape after tool_plomb here and before
// tool_logo there, so the two tables can be matched by id but not by index.
const ExpectedTool EXPECTED_TOOLS[] = {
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
};

} // namespace

// Qt Test runs the private slots as test functions and pairs a slot named x_data with the slot x
// by name alone. Renaming one of a pair without the other leaves the test without its rows.
class TestConstants : public QObject
{
    Q_OBJECT

private slots:
    void limits_are_whole_numbers_in_bytes_and_items();

    void action_table_data();
    void action_table();
    void default_keys_are_portable_key_sequences();
    void unknown_action_gives_empty_row();

    void effective_shortcut_data();
    void effective_shortcut();
    void effective_key_sequence_parses_portable_text();

    void tool_table_data();
    void tool_table();
    void every_tool_has_an_action_and_a_cursor();
    void tool_config_map_finds_rows_by_id();
    void sections_cover_every_tool_but_edit_once();

    void tool_cursors_data();
    void tool_cursors();
    void red_cross_cursor_is_made_once();
    void red_cross_cursor_shape_data();
    void red_cross_cursor_shape();

    void tab_order_lookup();
};

void TestConstants::limits_are_whole_numbers_in_bytes_and_items()
{
    // Checked at build time: a limit written as a floating-point value, such as 5000.0, would stop
    // compilation rather than fail a run.
    static_assert(std::is_integral_v<std::remove_cv_t<decltype(MAX_SCENE_ITEMS)>>);
    static_assert(std::is_integral_v<std::remove_cv_t<decltype(MAX_SCENE_ITEMS_WARNING_THRESHOLD)>>);
    // Archive and document sizes are compared with 64-bit file sizes.
    static_assert(sizeof(MAX_PROJECT_JSON_SIZE) == 8 && sizeof(MAX_PROJECT_ZIP_SIZE) == 8);

    QCOMPARE(MAX_SCENE_ITEMS, 5000);
    QCOMPARE(MAX_SCENE_ITEMS_WARNING_THRESHOLD, 4000);
    // 104857600 is 100 × 1024 × 1024 and 524288000 is 500 × 1024 × 1024, whereas the lazy load
    // threshold below is a round decimal 50000000.
    QCOMPARE(MAX_PROJECT_JSON_SIZE, qint64(104857600));
    QCOMPARE(MAX_PROJECT_ZIP_SIZE, qint64(524288000));
    QCOMPARE(LAZY_LOAD_THRESHOLD, qint64(50000000));
    // The threshold must stay below the largest allowed pixel count, or no permitted image could
    // ever exceed it. Width is widened to 64 bits before the multiplication so the product cannot
    // overflow an int.
    QVERIFY(qint64(MAX_IMAGE_WIDTH) * MAX_IMAGE_HEIGHT > LAZY_LOAD_THRESHOLD);
    QCOMPARE(QString(CURRENT_VERSION), QStringLiteral("2.3.3"));
    QCOMPARE(QString(AUTOSAVE_FILE_NAME), QStringLiteral("session_recovery.autosave"));
}

void TestConstants::action_table_data()
{
    QTest::addColumn<int>("row");
    // The id becomes the row's tag, so a failure names the action rather than a number.
    for (int row = 0; row < int(std::size(EXPECTED_ACTIONS)); ++row)
        QTest::newRow(EXPECTED_ACTIONS[row].id) << row;
}

void TestConstants::action_table()
{
    QFETCH(int, row);
    // Repeated for each row because an extra entry in ACTIONS has no row of its own to fail. It
    // also guards the indexing below: QCOMPARE leaves the function on a mismatch, so a shorter
    // table is not read past its end.
    QCOMPARE(ACTIONS.size(), std::size(EXPECTED_ACTIONS));
    const ExpectedAction &expected = EXPECTED_ACTIONS[row];
    const ActionEntry &entry = ACTIONS[size_t(row)];
    QCOMPARE(QString::fromUtf8(entry.id), QString::fromUtf8(expected.id));
    QCOMPARE(QString::fromUtf8(entry.text), QString::fromUtf8(expected.text));
    QCOMPARE(QString::fromUtf8(entry.default_shortcut), QString::fromUtf8(expected.default_key));
    QVERIFY(has_action(QString::fromUtf8(expected.id)));
    // Compares addresses, not contents: find_action must return a reference into ACTIONS itself. A
    // duplicated id fails here as well, since one lookup cannot yield both rows.
    QCOMPARE(&find_action(QString::fromUtf8(expected.id)), &entry);
}

void TestConstants::default_keys_are_portable_key_sequences()
{
    QStringList without_key;
    for (const ActionEntry &entry : ACTIONS) {
        const QString text = QString::fromUtf8(entry.default_shortcut);
        // Keyless actions are collected instead of skipped silently, so the list at the end
        // catches a default key that was lost or gained.
        if (text.isEmpty()) {
            without_key << entry.id;
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        // A QKeySequence can hold several chords, as in "Ctrl+K, Ctrl+C"; defaults must be a
        // single one. This check comes first because the next line reads element 0.
        QVERIFY2(sequence.count() == 1, entry.id);
        QVERIFY2(sequence[0].key() != Qt::Key_unknown, entry.id);
        // A round trip catches names Qt half-understands ("Delete" vs "Del" is fine,
        // "Ctrl+Shft+N" is not).
        QCOMPARE(sequence.toString(QKeySequence::PortableText), text);
    }
    // The expected ids stand in table order, since the loop above appends them as it meets them.
    QCOMPARE(without_key, QStringList({ "file_save", "file_export_image", "ann_paste" }));
}

void TestConstants::unknown_action_gives_empty_row()
{
    QVERIFY(!has_action(u"file_print"));
    const ActionEntry &entry = find_action(u"file_print");
    // The fallback row must hold real strings, not null pointers, so callers can build text from
    // it without a check. The comparisons below then hold for an empty string, because QString
    // treats null and empty as equal.
    QVERIFY(entry.id && entry.text && entry.default_shortcut);
    QCOMPARE(QString(entry.text), QString());
    QCOMPARE(QString(entry.default_shortcut), QString());
    QVERIFY(!has_action(u""));
}

// Each row gives the saved shortcuts as raw JSON text, so the set itself can be something other
// than an object. The rule being pinned: a saved string wins, even an empty one, and anything else
// falls back to the default key.
void TestConstants::effective_shortcut_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no saved keys") << QByteArray("{}") << "ann_copy"
                                   << "Ctrl+C";
    QTest::newRow("saved key wins") << QByteArray(R"({"ann_copy": "Ctrl+K"})") << "ann_copy"
                                    << "Ctrl+K";
    // An empty saved string is a choice, not a gap: the result is no key, and Ctrl+C does not come
    // back.
    QTest::newRow("saved empty removes key") << QByteArray(R"({"ann_copy": ""})") << "ann_copy"
                                             << "";
    QTest::newRow("missing id falls back") << QByteArray(R"({"ann_copy": "Ctrl+K"})") << "file_open"
                                           << "Ctrl+O";
    QTest::newRow("empty default is no key") << QByteArray(R"({"ann_copy": "Ctrl+K"})") << "ann_paste"
                                             << "";
    QTest::newRow("saved key on keyless action") << QByteArray(R"({"file_save": "Ctrl+Shift+S"})") << "file_save"
                                                 << "Ctrl+Shift+S";
    // A value of the wrong type counts as not saved, so 5 yields the default Ctrl+C instead of an
    // error.
    QTest::newRow("non-text value ignored") << QByteArray(R"({"ann_copy": 5})") << "ann_copy"
                                            << "Ctrl+C";
    QTest::newRow("null value ignored") << QByteArray(R"({"ann_copy": null})") << "ann_copy"
                                        << "Ctrl+C";
    QTest::newRow("saved set is null") << QByteArray("null") << "tool_sv"
                                       << "S";
    QTest::newRow("saved set is a list") << QByteArray(R"(["ann_copy"])") << "ann_copy"
                                         << "Ctrl+C";
    QTest::newRow("unknown id") << QByteArray("{}") << "file_print"
                                << "";
    // The saved set is honoured even for an id missing from ACTIONS, where there is no default to
    // fall back on.
    QTest::newRow("unknown id kept by user") << QByteArray(R"({"file_print": "Ctrl+P"})") << "file_print"
                                             << "Ctrl+P";
}

void TestConstants::effective_shortcut()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, id);
    QFETCH(QString, expected);

    const nlohmann::ordered_json shortcuts = nlohmann::ordered_json::parse(saved.toStdString());
    // The leading :: is required: inside the class, the plain name would find this test method
    // instead of the function under test.
    QCOMPARE(::effective_shortcut(id, shortcuts), expected);
}

void TestConstants::effective_key_sequence_parses_portable_text()
{
    const nlohmann::ordered_json saved = nlohmann::ordered_json::parse(R"({"ann_copy": "Ctrl+Shift+K"})");
    // Only ann_copy is saved, so this line proves the override, and the following ones parse table
    // defaults: "Del" becomes Key_Delete and "Ctrl+[" becomes Ctrl with BracketLeft.
    QCOMPARE(::effective_key_sequence(u"ann_copy", saved), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    QCOMPARE(::effective_key_sequence(u"ann_delete", saved), QKeySequence(Qt::Key_Delete));
    QCOMPARE(::effective_key_sequence(u"ann_send_to_back", saved), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    QVERIFY(::effective_key_sequence(u"ann_paste", saved).isEmpty());
}

void TestConstants::tool_table_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(EXPECTED_TOOLS)); ++row)
        QTest::newRow(EXPECTED_TOOLS[row].id) << row;
}

void TestConstants::tool_table()
{
    QFETCH(int, row);
    // As for the actions, the size check comes before the indexing and catches surplus tools that
    // have no expected row.
    QCOMPARE(TOOL_CONFIG.size(), std::size(EXPECTED_TOOLS));
    const ExpectedTool &expected = EXPECTED_TOOLS[row];
    const ToolConfigEntry &tool = TOOL_CONFIG[size_t(row)];
    QCOMPARE(QString::fromUtf8(tool.id), QString::fromUtf8(expected.id));
    QCOMPARE(QString::fromUtf8(tool.text), QString::fromUtf8(expected.text));
    QCOMPARE(QString::fromUtf8(tool.icon_name), QString::fromUtf8(expected.icon_name));
    QCOMPARE(QString::fromUtf8(tool.tooltip), QString::fromUtf8(expected.tooltip));
    // The map must hand out the TOOL_CONFIG row itself, not a copy, hence the comparison of
    // addresses.
    QCOMPARE(&TOOL_CONFIG_MAP.value(QString::fromUtf8(expected.id)), &tool);
}

void TestConstants::every_tool_has_an_action_and_a_cursor()
{
    QStringList tool_ids = column(TOOL_CONFIG, &ToolConfigEntry::id);
    for (const QString &id : std::as_const(tool_ids))
        QVERIFY2(has_action(id), qPrintable(id));
    QStringList cursor_ids = column(TOOL_CURSORS, &ToolCursorEntry::tool_id);
    // Both lists are sorted because only membership matters here. They stay lists rather than
    // sets, so a tool with two cursor rows still fails.
    cursor_ids.sort();
    tool_ids.sort();
    QCOMPARE(cursor_ids, tool_ids);
}

void TestConstants::tool_config_map_finds_rows_by_id()
{
    for (const ToolConfigEntry &tool : TOOL_CONFIG) {
        QVERIFY(TOOL_CONFIG_MAP.contains(QString::fromUtf8(tool.id)));
        QCOMPARE(&TOOL_CONFIG_MAP.value(QString::fromUtf8(tool.id)), &tool);
    }
    // Plan tools and action ids that are not palette tools are not in the map.
    for (const char *id : { "tool_room", "ann_copy", "", "TOOL_EDIT" }) {
        QVERIFY2(!TOOL_CONFIG_MAP.contains(id), id);
        QCOMPARE(QString(TOOL_CONFIG_MAP.value(id).icon_name), QString());
    }
}

void TestConstants::sections_cover_every_tool_but_edit_once()
{
    // Fixes the number and order of the sections first, so index 1 below is certain to exist and
    // to be the text and zone section.
    QCOMPARE(column(TOOL_SECTIONS, &ToolSection::id), QStringList({ "prelevements", "textes_zones", "mise_en_forme" }));
    QCOMPARE(column(TOOL_SECTIONS, &ToolSection::title),
        QStringList({ QString::fromUtf8("Pr\u00e9l\u00e8vements"), "Texte & zones", "Mise en forme" }));
    QCOMPARE(texts(TOOL_SECTIONS[1].tool_ids),
        QStringList({ "tool_text", "tool_zone", "tool_logo", "tool_amiante", "tool_plomb" }));

    // Ids are gathered with repeats kept: a tool placed in two sections makes this list longer
    // than the expected one. With 13 tools and tool_edit left out, 12 placements must remain.
    QStringList placed;
    for (const ToolSection &section : TOOL_SECTIONS) {
        for (const char *id : section.tool_ids) {
            QVERIFY2(TOOL_CONFIG_MAP.contains(id), id);
            placed << id;
        }
    }
    QStringList expected = column(TOOL_CONFIG, &ToolConfigEntry::id);
    expected.removeOne("tool_edit");
    expected.sort();
    placed.sort();
    QCOMPARE(placed, expected);
}

// The rows cover the 13 tools plus an unknown and an empty id, which must fall back to the arrow
// just as tool_edit does. Shapes travel as int, matching the column type.
void TestConstants::tool_cursors_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("shape");

    // The empty id gets a readable tag, since its own text would leave the row unnamed in the
    // output.
    for (const char *id : { "tool_edit", "tool_unknown", "" })
        QTest::newRow(id[0] ? id : "empty id") << QString(id) << int(Qt::ArrowCursor);
    for (const char *id : { "tool_zpso", "tool_logo", "tool_amiante" })
        QTest::newRow(id) << QString(id) << int(Qt::PointingHandCursor);
    QTest::newRow("tool_text") << "tool_text" << int(Qt::IBeamCursor);
    for (const char *id : { "tool_prelevement", "tool_sv", "tool_sd", "tool_zone", "tool_shape", "tool_plomb",
             "tool_highlight", "tool_crop" })
        QTest::newRow(id) << QString(id) << int(Qt::BitmapCursor);
}

void TestConstants::tool_cursors()
{
    QFETCH(QString, id);
    QFETCH(int, shape);

    const QCursor cursor = tool_cursor(id);
    QCOMPARE(int(cursor.shape()), shape);
    if (shape == Qt::BitmapCursor) {
        QCOMPARE(tool_cursor_kind(id), ToolCursorKind::RedCross);
        // Copies of a pixmap keep its cache key while a redrawn one gets a new key, so equality
        // proves that the tool reuses the shared cross instead of painting another.
        QCOMPARE(cursor.pixmap().cacheKey(), get_red_cross_cursor().pixmap().cacheKey());
        QCOMPARE(cursor.hotSpot(), QPoint(16, 16));
    }
}

// The getter must return a reference to one lasting cursor, so both the object's address and its
// pixmap key are compared across two calls.
void TestConstants::red_cross_cursor_is_made_once()
{
    const QCursor &first = get_red_cross_cursor();
    const QCursor &second = get_red_cross_cursor();
    QCOMPARE(&first, &second);
    QCOMPARE(first.pixmap().cacheKey(), second.pixmap().cacheKey());
    QCOMPARE(first.shape(), Qt::BitmapCursor);
    QCOMPARE(first.hotSpot(), QPoint(16, 16));
    // The size and the hot spot belong together: (16, 16) is the middle of a 32 by 32 image, so
    // changing one calls for changing the other.
    QCOMPARE(first.pixmap().size(), QSize(32, 32));
}

void TestConstants::red_cross_cursor_shape_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<bool>("red");

    // Strokes 2 pixels wide on rows/columns 15 and 16, from 4 to 28.
    QTest::newRow("centre") << QPoint(16, 16) << true;
    QTest::newRow("left arm") << QPoint(6, 16) << true;
    QTest::newRow("right arm") << QPoint(26, 15) << true;
    QTest::newRow("top arm") << QPoint(15, 6) << true;
    QTest::newRow("bottom arm") << QPoint(16, 26) << true;
    QTest::newRow("corner") << QPoint(0, 0) << false;
    // A diagonal cross would paint (8, 8), so this point tells a plus from an X.
    QTest::newRow("between arms") << QPoint(8, 8) << false;
    // Row 13 is two above the stroke's first row, 15, so a stroke that grew too thick upwards
    // would show here.
    QTest::newRow("above horizontal stroke") << QPoint(8, 13) << false;
    QTest::newRow("beside vertical stroke") << QPoint(19, 24) << false;
    // Column 1 lies outside the 4 to 28 extent although row 16 is on the stroke, so an arm running
    // to the image edge fails.
    QTest::newRow("past left end") << QPoint(1, 16) << false;
    QTest::newRow("past bottom end") << QPoint(16, 31) << false;
}

void TestConstants::red_cross_cursor_shape()
{
    QFETCH(QPoint, pixel);
    QFETCH(bool, red);

    const QImage image = get_red_cross_cursor().pixmap().toImage();
    // Checked before sampling so that coordinates up to 31 are known to lie inside the image.
    QCOMPARE(image.size(), QSize(32, 32));
    const QColor colour = image.pixelColor(pixel);
    if (red) {
        // Full opacity and pure red are exact matches, so a blended, anti-aliased edge on a
        // sampled pixel would fail.
        QCOMPARE(colour.alpha(), 255);
        QCOMPARE(colour.red(), 255);
        QCOMPARE(colour.green(), 0);
        QCOMPARE(colour.blue(), 0);
    } else {
        // Outside the strokes only transparency counts; the colour stored under a fully
        // transparent pixel is not visible.
        QCOMPARE(colour.alpha(), 0);
    }
}

void TestConstants::tab_order_lookup()
{
    // Fixes which panels are listed and in what order; a new panel has to be added here too.
    QCOMPARE(column(ACCESSIBILITY_TAB_ORDER, &TabOrderEntry::panel_key),
        QStringList({ "annotator_text_panel", "annotator_probe_panel", "annotator_highlight_panel",
            "annotator_shape_panel", "annotator_zone_panel", "annotator_bulk_panel", "annotator_multi_panel",
            "annotator_zpso_panel", "plan_wall_panel", "plan_door_panel", "plan_furniture_panel", "plan_text_panel",
            "plan_stairs_panel", "plan_room_panel" }));
    // A name listed twice would make a panel's focus chain loop.
    for (const TabOrderEntry &entry : ACCESSIBILITY_TAB_ORDER) {
        const QStringList names = texts(entry.widget_names);
        QVERIFY2(!names.isEmpty(), entry.panel_key);
        // A set drops repeats, so the names a, b, a give a set of 2 against a list of 3 and fail.
        QVERIFY2(QSet<QString>(names.begin(), names.end()).size() == names.size(), entry.panel_key);
    }
    QCOMPARE(texts(tab_order_for(u"annotator_zone_panel")),
        QStringList({ "name_edit", "color_button", "opacity_slider", "contour_toggle_button", "showname_check",
            "delete_button" }));
    QCOMPARE(texts(tab_order_for(QStringLiteral("plan_door_panel"))).first(), QStringLiteral("style_combo"));
    // An unlisted panel gives an empty span, so callers can loop over the result without a
    // separate check.
    QVERIFY(tab_order_for(u"plan_window_panel").empty());
}

// The class carries Q_OBJECT inside a .cpp, so its moc output has to be included here, after the
// class definition.
QUORVIN_TEST_MAIN(TestConstants)
#include "test_constants.moc"
