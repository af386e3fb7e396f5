/*
 * Checks a JSON settings store against real files in a temporary folder: defaults, damaged files,
 * dotted keys, saving, two stores on one file, and the font list. QtTest calls init() before each
 * test function and again before each data row, so every run starts with an empty folder and
 * builds its own store there. A function ending in _data fills the table that the function without
 * that ending reads with QFETCH. A set changes only memory until flush or save, so tests check the
 * store and the bytes on disk separately. Where a message box is expected, a scripted provider is
 * installed before the store is built.
 */
#include "foundation/app_settings_manager.h"
#include "foundation/message_box_provider.h"
#include "foundation/system_font_scan.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <stdexcept>

namespace {

// A file that cannot be opened gives the same empty result as an empty file. Tests that depend on
// a file being there ask QFile::exists as well.
QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// QVERIFY and QCOMPARE return from this helper only: a failure is recorded, but the calling test
// goes on. The file is closed when the helper ends, so a store built next reads the full content.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Parsing throws on malformed text and on no text at all, so a file that was not written ends the
// test with an exception instead of passing as an empty object.
Json parse_file(const QString &path)
{
    const QByteArray bytes = read_bytes(path);
    return Json::parse(bytes.cbegin(), bytes.cend());
}

// Keys come in iteration order, which lets a test check the order of the settings and not only
// their values.
std::vector<std::string> keys_of(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Gives valid JSON with exactly depth levels: 3 gives "[[[]]]".
QByteArray nested_arrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

// QtTest runs the private slots in the order they are declared here, leaving out init and the
// _data slots, which it calls around the tests. Adding a test needs a slot here, and one that
// takes rows needs its _data slot beside it.
class TestAppSettingsManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void first_start_gives_defaults_and_every_shortcut();
    void unusable_file_is_kept_as_backup_data();
    void unusable_file_is_kept_as_backup();
    void two_stores_keep_each_others_changes_data();
    void two_stores_keep_each_others_changes();
    void nesting_at_the_bound_is_accepted();
    void partial_file_is_merged_with_defaults();
    void user_shortcuts_are_kept_and_completed();
    void complete_file_is_not_marked_changed();

    void get_walks_dotted_keys_data();
    void get_walks_dotted_keys();
    void typed_reads_check_the_type_data();
    void typed_reads_check_the_type();
    void set_creates_missing_groups();
    void set_below_a_non_object_changes_nothing_data();
    void set_below_a_non_object_changes_nothing();
    void reads_follow_every_set_data();
    void reads_follow_every_set();

    void flush_writes_only_when_changed();
    void failed_save_is_reported_and_clears_the_mark();
    void file_form_is_indented_ordered_and_ascii();

    void clean_font_families_filters_and_sorts_data();
    void clean_font_families_filters_and_sorts();
    void font_scan_fills_the_list_once();
    void font_scan_skips_a_stored_list_data();
    void font_scan_skips_a_stored_list();
    void failed_font_scan_stores_basic_fonts_and_warns();

#ifdef Q_OS_LINUX
    void default_location_is_the_organisation_config_folder();
#endif

private:
    // Where a store built on the temporary folder must keep its file. It is worked out here
    // instead of being asked from the store, so a changed file name shows up as a failure.
    QString file_path() const
    {
        return QDir(m_dir->path()).filePath(QStringLiteral("settings.json"));
    }

    // Owns the folder of the current run; replacing or destroying it deletes the folder with all
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The new folder is made before the assignment deletes the previous one, so files of an earlier
// row cannot reach the next. If the folder is not valid, QtTest skips the test body for that run.
void TestAppSettingsManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// With no file, the store holds the defaults plus the full shortcut table and counts them as
// unsaved. One flush must be enough: a second store on the same folder then reads the same tree
// and has nothing left to write.
void TestAppSettingsManager::first_start_gives_defaults_and_every_shortcut()
{
    const Json shortcuts = AppSettingsManager::default_shortcuts();
    QVERIFY(!shortcuts.empty());
    // Pins the start of the table, since the order of the shortcuts is part of what gets written.
    QCOMPARE(shortcuts.begin().key(), std::string("file_new_blank"));
    QCOMPARE(shortcuts.value("ann_copy", ""), std::string("Ctrl+C"));
    // The fallback "missing" tells an action stored with an empty shortcut from one that is not in
    // the table; here the entry exists and is empty.
    QCOMPARE(shortcuts.value("file_save", "missing"), std::string());

    AppSettingsManager store(m_dir->path());
    Json expected = AppSettingsManager::_get_default_settings();
    expected["preferences"]["shortcuts"] = shortcuts;
    QCOMPARE(store.settings(), expected);
    QCOMPARE(keys_of(store.settings()),
        (std::vector<std::string> { "theme", "quick_colors", "system_fonts", "ui", "preferences" }));
    // Nothing was set, yet the store is marked changed because its content is not on disk.
    // Building a store must not create the file by itself.
    QVERIFY(store.is_dirty());
    QVERIFY(!QFile::exists(file_path()));

    store.flush();
    QVERIFY(!store.is_dirty());
    QCOMPARE(parse_file(file_path()), expected);

    AppSettingsManager reloaded(m_dir->path());
    QCOMPARE(reloaded.settings(), expected);
    QVERIFY(!reloaded.is_dirty());
}

// Each row is content the store must refuse as a whole. Most rows carry the theme "light" while
// the default is "dark", so anything taken over from refused content would show in the theme.
void TestAppSettingsManager::unusable_file_is_kept_as_backup_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("broken json") << QByteArray("{\"theme\": \"light\", ");
    QTest::newRow("top-level list") << QByteArray("[{\"theme\": \"light\"}]");
    QTest::newRow("top-level text") << QByteArray("\"light\"");
    QTest::newRow("empty file") << QByteArray();
    // The bytes 0xFF and 0xFE cannot occur in UTF-8. The second escape ends before "g", which is
    // not a hexadecimal digit.
    QTest::newRow("invalid utf-8") << QByteArray("{\"theme\": \"l\xff\xfeght\"}");
    // The root object is a level of its own, so MAX_SETTINGS_DEPTH arrays inside it make one level
    // more than the bound. The JSON is otherwise valid, so only the depth can be the reason for
    // refusal.
    QTest::newRow("nested too deep") << (QByteArray("{\"theme\": \"light\", \"deep\": ")
        + nested_arrays(AppSettingsManager::MAX_SETTINGS_DEPTH) + "}");
    // The padding alone is as long as the size limit, so the text around it pushes the file over.
    // This is valid JSON too, refused for its size only.
    const qint64 padding = AppSettingsManager::MAX_SETTINGS_FILE_SIZE;
    QTest::newRow("too large") << (QByteArray("{\"theme\": \"light\", \"pad\": \"") + QByteArray(padding, 'x') + "\"}");
}

// Follows a refused file from loading to the message: it is copied byte for byte under a free
// name, defaults take its place, and the later flush leaves both backups untouched.
void TestAppSettingsManager::unusable_file_is_kept_as_backup()
{
    QFETCH(QByteArray, content);
    // A copy kept at an earlier start stays; this one goes beside it.
    const QString earlier = file_path() + QStringLiteral(".broken");
    // The name ending in ".broken" is taken by the earlier copy, so the next one gets the number
    // 2.
    const QString kept = file_path() + QStringLiteral(".broken.2");
    write_bytes(file_path(), content);
    write_bytes(earlier, "older backup");

    // Declared before the scope object, so it is destroyed after it and outlives its use as the
    // current provider.
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    AppSettingsManager store(m_dir->path());
    QCOMPARE(store.get(QStringLiteral("theme")), Json("dark"));
    QCOMPARE(store.kept_unusable_file(), kept);
    // Checked before any flush: the copy must exist as soon as the store is built, because the
    // flush below writes defaults to the original path.
    QCOMPARE(read_bytes(kept), content);
    QCOMPARE(read_bytes(earlier), QByteArray("older backup"));

    store.flush();
    QCOMPARE(read_bytes(kept), content);
    const Json written = parse_file(file_path());
    QCOMPARE(written.at("theme"), Json("dark"));
    QCOMPARE(written.at("preferences").at("shortcuts"), AppSettingsManager::default_shortcuts());

    // Told once, with where the old file is.
    store.tell_kept_unusable_file(nullptr);
    // The second call must add no request, which the count of one below confirms.
    store.tell_kept_unusable_file(nullptr);
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().front().title, QStringLiteral("Paramètres réinitialisés"));
    // The message shows the path with the separators of the platform, so the expected path is
    // converted the same way before the search. The text is printed on failure.
    QVERIFY2(boxes.requests().front().text.contains(QDir::toNativeSeparators(kept)),
        qPrintable(boxes.requests().front().text));
}

void TestAppSettingsManager::two_stores_keep_each_others_changes_data()
{
    // Steps of two stores on one file, in order: "<store> set <key> <json>", "<store> update
    // <key> <text>" (appends the text to the list stored there, as the recent projects do),
    // "<store> flush". Then what the file holds at the keys checked.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected"); // "<key> <json>"
    // When a flushes last, its memory still holds the old grid colour. It must write only the
    // theme it changed and keep the colour b wrote.
    QTest::newRow("different keys, flushed in turn")
        << QStringList { "a set theme \"light\"", "b set preferences.general.grid_color_dark \"#000001\"", "b flush",
               "a flush" }
        << QStringList { "theme \"light\"", "preferences.general.grid_color_dark \"#000001\"" };
    // Both stores really changed this key, so the value of the last flush stays.
    QTest::newRow("same key: the later write wins")
        << QStringList { "a set preferences.general.grid_color_dark \"#000001\"", "a flush",
               "b set preferences.general.grid_color_dark \"#000002\"", "b flush" }
        << QStringList { "preferences.general.grid_color_dark \"#000002\"" };
    // Setting "dark" over "dark" is no change. The flush of b must therefore not put "dark" back
    // over the "light" that a wrote in between.
    QTest::newRow("an unchanged key is not written back")
        << QStringList { "b set theme \"dark\"", "a set theme \"light\"", "a flush", "b flush" }
        << QStringList { "theme \"light\"" };
    // b has not seen the colour a wrote and passes the default #4F4F4F, equal to what it holds. Of
    // the three members only grid_color_light differs for b, so only that one is written and
    // #000001 survives.
    QTest::newRow("a whole group set changes only the members that differ")
        << QStringList { "a set preferences.general.grid_color_dark \"#000001\"", "a flush",
               "b set preferences.general {\"grid_color_dark\": \"#4F4F4F\", \"grid_color_light\": \"#000002\", "
               "\"properties_dock_width\": 230}",
               "b flush" }
        << QStringList { "preferences.general.grid_color_dark \"#000001\"",
               "preferences.general.grid_color_light \"#000002\"" };
    // The first flush of b brings both sections into its memory, so leaving out "formes"
    // afterwards is a removal made by b. The flush of a in between still has "formes" on its side,
    // and the last flush must take it out without losing the colours a wrote.
    QTest::newRow("a member removed here stays removed")
        << QStringList { "a set ui.annotator_sections_state {\"formes\": true, \"plan\": true}", "a flush",
               "b set theme \"light\"", "b flush", "b set ui.annotator_sections_state {\"plan\": true}",
               "a set quick_colors [\"#FFFFFF\"]", "a flush", "b flush" }
        << QStringList { "ui.annotator_sections_state {\"plan\": true}", "quick_colors [\"#FFFFFF\"]",
               "theme \"light\"" };
    // Each store adds to a list it sees as missing. The flush of b must add "y" to the ["x"] that
    // a has written by then, not replace it with ["y"].
    QTest::newRow("a list both add to keeps both")
        << QStringList { "a update recent_projects x", "b update recent_projects y", "a flush", "b flush" }
        << QStringList { "recent_projects [\"x\", \"y\"]" };
    // Neither store knows the group of the other, so both create "plugins"; the result must join
    // them by member instead of keeping the last group whole.
    QTest::newRow("a new group here, a member of it there")
        << QStringList { "a set plugins.one 1", "b set plugins.two 2", "a flush", "b flush" }
        << QStringList { "plugins {\"one\": 1, \"two\": 2}" };
}

// Plays the steps of a row on two live stores, then compares the file with the expected values key
// by key. Keys that a row does not list are not checked against the table.
void TestAppSettingsManager::two_stores_keep_each_others_changes()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    AppSettingsManager a(m_dir->path());
    AppSettingsManager b(m_dir->path());
    // Both stores were built before any file existed, so both hold unsaved defaults. Flushing them
    // first gives a common starting point, and only the steps of the row count as changes
    // afterwards.
    a.flush();
    b.flush();
    // The pointers refer to the two locals above. A step naming any other store makes at() throw,
    // so a mistyped row fails instead of being skipped.
    const std::map<QString, AppSettingsManager *> stores { { QStringLiteral("a"), &a }, { QStringLiteral("b"), &b } };
    for (const QString &step : steps) {
        // Word 0 is the store, word 1 the action, word 2 the key; what follows belongs to the
        // value.
        const QStringList words = step.split(QLatin1Char(' '));
        AppSettingsManager &store = *stores.at(words.at(0));
        if (words.at(1) == QLatin1String("flush")) {
            store.flush();
        } else if (words.at(1) == QLatin1String("set")) {
            // The value may contain spaces and be cut into several words. {"formes": true, "plan":
            // true} becomes words 3 to 6, and joining them with one space restores the text
            // exactly.
            store.set(words.at(2), Json::parse(words.mid(3).join(QLatin1Char(' ')).toStdString()));
        } else {
            const std::string text = words.at(3).toStdString();
            // The text is captured by value, so the function stays usable after this turn of the
            // loop, up to a later flush.
            store.update(words.at(2), [text](const Json &current) {
                // The defaults have no recent_projects, so the first update finds no array and
                // starts from an empty one.
                Json list = current.is_array() ? current : Json::array();
                list.push_back(text);
                return list;
            });
        }
    }
    const Json written = parse_file(file_path());
    for (const QString &line : expected) {
        // Keys contain no space, so the first one separates the key from its JSON; later spaces
        // belong to the value.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        Json value = written;
        for (const QString &part : line.left(space).split(QLatin1Char('.')))
            value = value.at(part.toStdString());
        QCOMPARE(value, Json::parse(line.mid(space + 1).toStdString()));
    }
    // The store written last reads the file as it is.
    AppSettingsManager &last = *stores.at(steps.last().left(1));
    // Every row ends with a flush, and the first letter of that step names the store. Its memory
    // must equal the whole file, including what the other store wrote.
    QCOMPARE(last.settings(), written);
    // The lock file beside the settings must be gone once the flushes are over.
    QVERIFY(!QFileInfo::exists(file_path() + QStringLiteral(".lock")));
}

// Counterpart of the "nested too deep" row: one array fewer makes exactly MAX_SETTINGS_DEPTH
// levels, which must still load.
void TestAppSettingsManager::nesting_at_the_bound_is_accepted()
{
    // The root object is one level, the arrays below it the rest.
    const int arrays = AppSettingsManager::MAX_SETTINGS_DEPTH - 1;
    write_bytes(file_path(), QByteArray("{\"theme\": \"light\", \"deep\": ") + nested_arrays(arrays) + "}");

    AppSettingsManager store(m_dir->path());
    QCOMPARE(store.get(QStringLiteral("theme")), Json("light"));
    // A refused file would have been copied to this name, so its absence shows that the content
    // was accepted.
    QVERIFY(!QFile::exists(file_path() + QStringLiteral(".broken")));
}

// The file lacks some defaults and gives two groups another type: "defaults" is a number and "ui"
// a list. Merging must fill the gaps at each level without replacing anything that is stored.
void TestAppSettingsManager::partial_file_is_merged_with_defaults()
{
    write_bytes(file_path(), R"({
        "probe_last_color": "#123456",
        "preferences": {"general": {"properties_dock_width": 300}, "defaults": 5},
        "theme": "light",
        "ui": [1, 2]
    })");

    AppSettingsManager store(m_dir->path());
    const Json &tree = store.settings();
    // Stored keys first in their order, missing defaults appended after them.
    QCOMPARE(keys_of(tree),
        (std::vector<std::string> {
            "probe_last_color", "preferences", "theme", "ui", "quick_colors", "system_fonts" }));
    QCOMPARE(keys_of(tree.at("preferences")), (std::vector<std::string> { "general", "defaults", "shortcuts" }));
    // The rule holds inside groups too: the stored width comes first, then the two colours filled
    // in from the defaults.
    QCOMPARE(keys_of(tree.at("preferences").at("general")),
        (std::vector<std::string> { "properties_dock_width", "grid_color_dark", "grid_color_light" }));
    QCOMPARE(store.get(QStringLiteral("preferences.general.properties_dock_width")), Json(300));
    QCOMPARE(store.get(QStringLiteral("preferences.general.grid_color_dark")), Json("#4F4F4F"));
    QCOMPARE(store.get(QStringLiteral("theme")), Json("light"));
    QCOMPARE(store.get(QStringLiteral("probe_last_color")), Json("#123456"));
    // Values of another shape than their default stay as stored.
    QCOMPARE(store.get(QStringLiteral("preferences.defaults")), Json(5));
    QCOMPARE(store.get(QStringLiteral("ui")), Json::array({ 1, 2 }));
    // Below the stored 5 there is nothing to read, so the caller gets its own 9.5 and not the 8.0
    // of the default settings.
    QCOMPARE(store.get(QStringLiteral("preferences.defaults.wall_thickness"), 9.5), Json(9.5));
    QVERIFY(!QFile::exists(file_path() + QStringLiteral(".broken")));
}

// The three stored entries cover three cases: an action the table does not know is kept, a changed
// shortcut wins over the default, and a value that is not text (7) is replaced by the default.
void TestAppSettingsManager::user_shortcuts_are_kept_and_completed()
{
    write_bytes(file_path(),
        R"({"preferences": {"shortcuts": {"retired_action": "Ctrl+K", "ann_copy": "Ctrl+Shift+C",
                                                  "ann_paste": 7}}})");

    AppSettingsManager store(m_dir->path());
    Json expected = AppSettingsManager::default_shortcuts();
    // Assigning to an existing key keeps its place, while a new key goes to the end. The expected
    // order is therefore the default one with "retired_action" last, although the file lists it
    // first.
    expected["ann_copy"] = "Ctrl+Shift+C";
    expected["retired_action"] = "Ctrl+K";
    const Json shortcuts = store.get(QStringLiteral("preferences.shortcuts"));
    QCOMPARE(shortcuts, expected);
    QCOMPARE(keys_of(shortcuts), keys_of(expected));
    // Completing the table changed the content, so it has to be written at the next flush.
    QVERIFY(store.is_dirty());

    store.flush();
    QCOMPARE(parse_file(file_path()).at("preferences").at("shortcuts"), expected);
}

// An empty text is a valid stored shortcut: it must not be taken for a missing one and filled with
// "Ctrl+C" again. With nothing to complete, loading leaves the store unmarked.
void TestAppSettingsManager::complete_file_is_not_marked_changed()
{
    {
        AppSettingsManager first(m_dir->path());
        first.set(QStringLiteral("preferences.shortcuts.ann_copy"), "");
        first.flush();
    }
    AppSettingsManager store(m_dir->path());
    QVERIFY(!store.is_dirty());
    QCOMPARE(store.get(QStringLiteral("preferences.shortcuts.ann_copy")), Json(""));
}

// Defaults and results are given as JSON text so that one table can hold every type. The rows run
// against default settings, as no file exists.
void TestAppSettingsManager::get_walks_dotted_keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("default_json");
    QTest::addColumn<QString>("expected_json");
    QTest::newRow("top level") << "theme"
                               << "null"
                               << "\"dark\"";
    QTest::newRow("nested") << "preferences.general.grid_color_light"
                            << "null"
                            << "\"#DCDCDC\"";
    QTest::newRow("group") << "preferences.defaults"
                           << "null"
                           << R"({"wall_thickness": 8.0, "door_width": 80.0, "window_width": 100.0})";
    // A stored null counts as found: the caller gets null, not its fallback.
    QTest::newRow("stored null") << "system_fonts"
                                 << "[\"x\"]"
                                 << "null";
    QTest::newRow("missing key") << "no_such_key"
                                 << "42"
                                 << "42";
    QTest::newRow("missing leaf") << "preferences.general.nothing"
                                  << "\"d\""
                                  << "\"d\"";
    QTest::newRow("below text") << "theme.colour"
                                << "\"d\""
                                << "\"d\"";
    // A number in a key is a member name, not a position, so lists cannot be entered this way.
    QTest::newRow("below list") << "quick_colors.0"
                                << "0"
                                << "0";
    QTest::newRow("empty key") << ""
                               << "1"
                               << "1";
    // Two dots in a row make an empty part. It is not skipped, so this does not lead to
    // preferences.general.
    QTest::newRow("empty part") << "preferences..general"
                                << "1"
                                << "1";
}

void TestAppSettingsManager::get_walks_dotted_keys()
{
    QFETCH(QString, key);
    QFETCH(QString, default_json);
    QFETCH(QString, expected_json);
    AppSettingsManager store(m_dir->path());
    const Json fallback = Json::parse(default_json.toStdString());
    const Json expected = Json::parse(expected_json.toStdString());
    QCOMPARE(store.get(key, fallback), expected);
    // Served a second time, from the cache or not, the answer is the same.
    QCOMPARE(store.get(key, fallback), expected);
}

// Each row stores one value and reads it with all five typed getters. "?", -1, -1.0, false and
// ["fallback"] are the fallbacks, so seeing one of them means that the type was refused.
void TestAppSettingsManager::typed_reads_check_the_type_data()
{
    QTest::addColumn<QString>("stored_json");
    QTest::addColumn<QString>("as_string");
    QTest::addColumn<int>("as_int");
    QTest::addColumn<double>("as_double");
    QTest::addColumn<bool>("as_bool");
    QTest::addColumn<QStringList>("as_list");
    const QStringList fallback_list { QStringLiteral("fallback") };
    QTest::newRow("text") << "\"abc\""
                          << "abc" << -1 << -1.0 << false << fallback_list;
    QTest::newRow("integer") << "230"
                             << "?" << 230 << 230.0 << false << fallback_list;
    // Read as an integer, the fraction is dropped: 12.75 gives 12, where rounding would give 13.
    QTest::newRow("real") << "12.75"
                          << "?" << 12 << 12.75 << false << fallback_list;
    QTest::newRow("negative") << "-3"
                              << "?" << -3 << -3.0 << false << fallback_list;
    // 1e12 is beyond the int range, which ends at 2147483647 for 32 bits. The integer read falls
    // back instead of wrapping, while the double read still works.
    QTest::newRow("too big for int") << "1e12"
                                     << "?" << -1 << 1e12 << false << fallback_list;
    // This is the largest unsigned 64-bit value. Treated as signed it would turn into -1, so only
    // the double column shows that it is read as a large positive number.
    QTest::newRow("huge unsigned") << "18446744073709551615"
                                   << "?" << -1 << 18446744073709551615.0 << false << fallback_list;
    // A flag is not turned into 1 for the number reads. Only this row expects true, and so shows a
    // flag being read and not the fallback.
    QTest::newRow("flag") << "true"
                          << "?" << -1 << -1.0 << true << fallback_list;
    // Entries that are not text are left out one by one; they do not make the whole list fall
    // back.
    QTest::newRow("list") << R"(["a", 1, "b", null])"
                          << "?" << -1 << -1.0 << false << QStringList { "a", "b" };
    QTest::newRow("object") << R"({"a": 1})"
                            << "?" << -1 << -1.0 << false << fallback_list;
    QTest::newRow("null") << "null"
                          << "?" << -1 << -1.0 << false << fallback_list;
}

void TestAppSettingsManager::typed_reads_check_the_type()
{
    QFETCH(QString, stored_json);
    QFETCH(QString, as_string);
    QFETCH(int, as_int);
    QFETCH(double, as_double);
    QFETCH(bool, as_bool);
    QFETCH(QStringList, as_list);
    AppSettingsManager store(m_dir->path());
    // The defaults have no such group, so the stored type is not influenced by a default of
    // another shape.
    const QString key = QStringLiteral("group.value");
    store.set(key, Json::parse(stored_json.toStdString()));
    QCOMPARE(store.get_string(key, QStringLiteral("?")), as_string);
    QCOMPARE(store.get_int(key, -1), as_int);
    QCOMPARE(store.get_double(key, -1.0), as_double);
    QCOMPARE(store.get_bool(key, false), as_bool);
    QCOMPARE(store.get_string_list(key, { QStringLiteral("fallback") }), as_list);
}

// A dotted key may name groups that do not exist yet; each missing one is created as an object.
// The file is written first, so that the unchanged bytes at the end prove that set stays in
// memory.
void TestAppSettingsManager::set_creates_missing_groups()
{
    AppSettingsManager store(m_dir->path());
    store.flush();
    const QByteArray before = read_bytes(file_path());

    store.set(QStringLiteral("ui.annotator_sections_state.prelevements"), false);
    // Creates two nested groups for one value; the new top-level key goes after the existing ones.
    store.set(QStringLiteral("a.b.c"), "deep");
    QVERIFY(store.is_dirty());
    QCOMPARE(store.get(QStringLiteral("ui.annotator_sections_state")), Json({ { "prelevements", false } }));
    QCOMPARE(store.get(QStringLiteral("a")), Json::parse(R"({"b": {"c": "deep"}})"));
    QCOMPARE(keys_of(store.settings()).back(), std::string("a"));
    QCOMPARE(read_bytes(file_path()), before);
}

// These keys cannot be stored without replacing a value that is not a group, or without an empty
// name. In both cases the set must be dropped whole, with no half-built path left behind.
void TestAppSettingsManager::set_below_a_non_object_changes_nothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("below text") << "theme.colour";
    QTest::newRow("deep below text") << "theme.a.b";
    QTest::newRow("below list") << "quick_colors.first";
    // Null is a value like the others here: it is not turned into a group to make room for the
    // member.
    QTest::newRow("below null") << "system_fonts.x";
    QTest::newRow("below number deeper") << "preferences.general.properties_dock_width.x.y";
    QTest::newRow("empty key") << "";
    QTest::newRow("empty part") << "preferences..general";
    // A dot at the end leaves an empty last part, which is refused even though "theme" itself
    // exists.
    QTest::newRow("trailing dot") << "theme.";
}

void TestAppSettingsManager::set_below_a_non_object_changes_nothing()
{
    QFETCH(QString, key);
    AppSettingsManager store(m_dir->path());
    // The defaults of a new store count as unsaved. Flushing clears that mark, so a mark seen at
    // the end could only come from the set.
    store.flush();
    const Json before = store.settings();

    store.set(key, "value");
    QCOMPARE(store.settings(), before);
    QVERIFY(!store.is_dirty());
}

void TestAppSettingsManager::reads_follow_every_set_data()
{
    // read_key is read (and cached) first, then set_key is set; probe is a JSON
    // pointer into the second read of read_key.
    QTest::addColumn<QString>("read_key");
    QTest::addColumn<QString>("set_key");
    QTest::addColumn<QString>("set_json");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("expected_json");
    QTest::newRow("same key") << "theme"
                              << "theme"
                              << "\"light\""
                              << ""
                              << "\"light\"";
    // The set goes to the parent of the key already read, so an answer remembered for the leaf
    // must not survive it.
    QTest::newRow("group replaced") << "preferences.general.grid_color_dark"
                                    << "preferences.general"
                                    << R"({"grid_color_dark": "#101010"})"
                                    << ""
                                    << "\"#101010\"";
    // The new group is empty and the leaf no longer exists: the second read must give the fallback
    // "gone", not the old colour.
    QTest::newRow("top replaced") << "preferences.general.grid_color_dark"
                                  << "preferences"
                                  << "{}"
                                  << ""
                                  << "\"gone\"";
    // The opposite direction: the group was read before and one leaf below it changes, so the
    // group read again must contain 250.
    QTest::newRow("leaf below a read group") << "preferences.general"
                                             << "preferences.general.properties_dock_width"
                                             << "250"
                                             << "/properties_dock_width"
                                             << "250";
    QTest::newRow("leaf two levels below") << "preferences"
                                           << "preferences.defaults.door_width"
                                           << "90.0"
                                           << "/defaults/door_width"
                                           << "90.0";
}

void TestAppSettingsManager::reads_follow_every_set()
{
    QFETCH(QString, read_key);
    QFETCH(QString, set_key);
    QFETCH(QString, set_json);
    QFETCH(QString, probe);
    QFETCH(QString, expected_json);
    AppSettingsManager store(m_dir->path());
    const Json fallback = "gone";
    // Makes sure the key has a real value first. Without this, a mistyped key would give the
    // fallback twice, and the "top replaced" row would pass for the wrong reason.
    QVERIFY(store.get(read_key, fallback) != fallback);
    store.set(set_key, Json::parse(set_json.toStdString()));

    const Json now = store.get(read_key, fallback);
    // An empty pointer means the whole value, which suits the rows that read a single leaf; the
    // others point inside the group.
    const Json::json_pointer pointer(probe.toStdString());
    QCOMPARE(now.at(pointer), Json::parse(expected_json.toStdString()));
}

void TestAppSettingsManager::flush_writes_only_when_changed()
{
    AppSettingsManager store(m_dir->path());
    store.flush();
    QVERIFY(QFile::exists(file_path()));

    // A file touched from outside is left alone while nothing changed in memory.
    write_bytes(file_path(), "{\"theme\": \"outside\"}");
    store.flush();
    QCOMPARE(read_bytes(file_path()), QByteArray("{\"theme\": \"outside\"}"));

    store.set(QStringLiteral("theme"), "light");
    // The set alone has not touched the disk yet.
    QCOMPARE(read_bytes(file_path()), QByteArray("{\"theme\": \"outside\"}"));
    store.flush();
    // The outside text held nothing but a theme, so agreement here means that the flush wrote the
    // full tree again.
    QCOMPARE(parse_file(file_path()), store.settings());
    QVERIFY(!store.is_dirty());

    // save writes even when nothing changed.
    write_bytes(file_path(), "{}");
    QVERIFY(store.save());
    QCOMPARE(parse_file(file_path()), store.settings());
}

void TestAppSettingsManager::failed_save_is_reported_and_clears_the_mark()
{
    // A folder where the file should be makes every write fail.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("settings.json")));
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    AppSettingsManager store(m_dir->path());
    QVERIFY(store.is_dirty());
    // save reports the failure to its caller by returning false.
    QVERIFY(!store.save());
    store.flush();
    // The mark is cleared although the write failed, so flushing again does nothing until another
    // set marks the store.
    QVERIFY(!store.is_dirty());
    QVERIFY(QFileInfo(file_path()).isDir());
    // A failed write must leave no file behind in the folder, and the folder in the way must still
    // be there.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    // Told once for the session, whatever the number of failures: the session's settings will
    // be lost, which the user must know, and once is enough.
    store.set(QStringLiteral("theme"), "light");
    // The set marked the store again, so this flush fails once more. The single request below
    // covers all three attempts.
    store.flush();
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().front().title, QStringLiteral("Paramètres non enregistrés"));
    QVERIFY2(boxes.requests().front().text.startsWith(QStringLiteral("Vos paramètres n'ont pas pu être enregistrés.")),
        qPrintable(boxes.requests().front().text));
}

// Compares the bytes of the file, so indentation, key order, escapes, the missing line break at
// the end and "\n" line endings on every platform are all fixed.
void TestAppSettingsManager::file_form_is_indented_ordered_and_ascii()
{
    AppSettingsManager store(m_dir->path());
    // Emptied to keep the expected text short; the empty object must be written as it is.
    store.set(QStringLiteral("preferences.shortcuts"), Json::object());
    store.set(QStringLiteral("probe_last_color"), "bleu clair é – 😀");
    store.flush();

    const QByteArray expected = R"({
    "theme": "dark",
    "quick_colors": [
        "#000000",
        "#FF0000",
        "#00FF00",
        "#0000FF",
        "#FFFF00",
        "#FFA500",
        "#FFFFFF"
    ],
    "system_fonts": null,
    "ui": {
        "annotator_sections_state": {}
    },
    "preferences": {
        "general": {
            "grid_color_dark": "#4F4F4F",
            "grid_color_light": "#DCDCDC",
            "properties_dock_width": 230
        },
        "defaults": {
            "wall_thickness": 8.0,
            "door_width": 80.0,
            "window_width": 100.0
        },
        "shortcuts": {}
    },
    "probe_last_color": "bleu clair \u00e9 \u2013 \ud83d\ude00"
})";
    QCOMPARE(read_bytes(file_path()), expected);

    AppSettingsManager reloaded(m_dir->path());
    QCOMPARE(reloaded.get_string(QStringLiteral("probe_last_color")), QStringLiteral("bleu clair é – 😀"));
}

void TestAppSettingsManager::clean_font_families_filters_and_sorts_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QStringList>("expected");
    // Comparison is by character code and respects case: "A" (65), "V" (86), "a" (97). The second
    // "Verdana" goes, but "arial" is not a duplicate of "Arial".
    QTest::newRow("duplicates and order")
        << QStringList { "Verdana", "Arial", "Verdana", "arial" } << QStringList { "Arial", "Verdana", "arial" };
    // Dropped are the empty name, names starting with "@", and a few symbol fonts whatever their
    // case. Those must match the whole name, so "Symbola" and "Wingdings 2" stay.
    QTest::newRow("unwanted names") << QStringList { "", "@MS Gothic", "Symbol", "MARLETT", "Webdings", "wingdings",
        "Symbola", "Wingdings 2" } << QStringList { "Symbola", "Wingdings 2" };
    // Order follows whole code points: U+FF21 comes before U+1F600. Comparing UTF-16 units would
    // put the emoji first, as its first unit D83D is below FF21.
    QTest::newRow("character codes") << QStringList { "Émile", "zeta", "Zeta", "😀 Emoji", "\uFF21 Wide" }
                                     << QStringList { "Zeta", "zeta", "Émile", "\uFF21 Wide", "😀 Emoji" };
    QTest::newRow("nothing") << QStringList {} << QStringList {};
}

void TestAppSettingsManager::clean_font_families_filters_and_sorts()
{
    QFETCH(QStringList, families);
    QFETCH(QStringList, expected);
    QCOMPARE(clean_font_families(families), expected);
}

// The default font list is null, so the first call asks the source and stores the cleaned result;
// the second finds a list and must not ask again. The flush at the start makes sure that the later
// mark comes from the scan.
void TestAppSettingsManager::font_scan_fills_the_list_once()
{
    AppSettingsManager store(m_dir->path());
    store.flush();
    int scans = 0;
    store.set_font_family_source([&scans] {
        ++scans;
        return QStringList { "Verdana", "@Hidden", "Arial", "Arial" };
    });
    // QFAIL leaves only this lambda, but the failure is still recorded for the test.
    store.set_warning_presenter([](const QString &, const QString &) { QFAIL("no warning expected"); });

    store.scan_and_cache_fonts_if_needed();
    QCOMPARE(store.get_string_list(QStringLiteral("system_fonts")), (QStringList { "Arial", "Verdana" }));
    QVERIFY(store.is_dirty());
    // The scan changes memory only; the file keeps null until the flush below.
    QCOMPARE(parse_file(file_path()).at("system_fonts"), Json(nullptr));

    store.scan_and_cache_fonts_if_needed();
    QCOMPARE(scans, 1);
    store.flush();
    QCOMPARE(parse_file(file_path()).at("system_fonts"), Json::array({ "Arial", "Verdana" }));
}

// What counts is whether a list is stored, not whether it has entries: "[]" prevents a scan, while
// null and a bare text bring one on.
void TestAppSettingsManager::font_scan_skips_a_stored_list_data()
{
    QTest::addColumn<QString>("stored_json");
    QTest::addColumn<bool>("scans");
    QTest::newRow("list") << R"(["Arial"])" << false;
    QTest::newRow("empty list") << "[]" << false;
    QTest::newRow("null") << "null" << true;
    QTest::newRow("damaged text") << "\"Arial\"" << true;
}

void TestAppSettingsManager::font_scan_skips_a_stored_list()
{
    QFETCH(QString, stored_json);
    QFETCH(bool, scans);
    write_bytes(file_path(), "{\"system_fonts\": " + stored_json.toUtf8() + "}");
    AppSettingsManager store(m_dir->path());
    bool scanned = false;
    store.set_font_family_source([&scanned] {
        scanned = true;
        return QStringList { "Lexend" };
    });
    store.scan_and_cache_fonts_if_needed();
    QCOMPARE(scanned, scans);
    // Without a scan the stored value must come back unchanged; with one, the result replaces even
    // the damaged text.
    const Json expected = scans ? Json::array({ "Lexend" }) : Json::parse(stored_json.toStdString());
    QCOMPARE(store.get(QStringLiteral("system_fonts")), expected);
}

// An exception from the font source must not leave the scan call. The store takes four basic fonts
// instead and passes a title and a text to the presenter.
void TestAppSettingsManager::failed_font_scan_stores_basic_fonts_and_warns()
{
    AppSettingsManager store(m_dir->path());
    // The return type is spelled out because a body that only throws would be deduced as void.
    store.set_font_family_source([]() -> QStringList { throw std::runtime_error("base de polices absente"); });
    QStringList warnings;
    // Each warning adds two strings, so the comparison with exactly two below also shows that
    // there was only one warning.
    store.set_warning_presenter([&warnings](const QString &title, const QString &text) { warnings << title << text; });

    store.scan_and_cache_fonts_if_needed();
    QCOMPARE(store.get(QStringLiteral("system_fonts")),
        Json::array({ "Arial", "Courier New", "Times New Roman", "Verdana" }));
    QCOMPARE(warnings,
        (QStringList { "Scan des polices échoué",
            "Impossible de charger la liste complète des polices système.\n\nSeules les polices de "
            "base seront disponibles. Veuillez consulter le fichier de log pour plus de détails." }));
}

#ifdef Q_OS_LINUX
void TestAppSettingsManager::default_location_is_the_organisation_config_folder()
{
    // Must run before anything else in this process asks QSettings for its folders;
    // this is the only test that uses the platform location.
    qputenv("XDG_CONFIG_HOME", QDir(m_dir->path()).filePath(QStringLiteral("config")).toUtf8());
    // Neither folder of this path exists yet in the temporary folder, so the file found at the end
    // also shows that missing folders get created.
    const QString expected = QDir(m_dir->path()).filePath(QStringLiteral("config/Ostrevik/settings.json"));
    QCOMPARE(AppSettingsManager::platform_settings_path(), expected);

    // Built without a folder, the store must choose the same path as platform_settings_path().
    AppSettingsManager store;
    QCOMPARE(store.settings_path(), expected);
    store.flush();
    QVERIFY(QFile::exists(expected));
}
#endif

// The class with Q_OBJECT is defined in this source and not in a header, so the generated .moc has
// to be included after it; without it the meta-object code is undefined at link time.
QUORVIN_TEST_MAIN(TestAppSettingsManager)
#include "test_app_settings_manager.moc"
