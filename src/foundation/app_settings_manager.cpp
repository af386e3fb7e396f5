/*
 * Keeps the settings as one JSON tree in memory, backed by a file that several windows may share.
 * Dotted keys lead into the tree; reads go through a cache, while set and update change the tree
 * at once and queue the same change by path. A save takes the lock file, reads the file again,
 * lays the queued changes over it in order, replaces it, and adopts the result as the tree. A file
 * that cannot be parsed is renamed aside and the defaults take its place.
 */
#include "foundation/app_settings_manager.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "foundation/platform_file.h"
#include "foundation/system_font_scan.h"
#include "foundation/user_errors.h"
#include "foundation/write_failure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

const QString SETTINGS_FILE_NAME = QStringLiteral("settings.json");

// Raised from the parser callback to stop a document nested beyond the bound
// before it is built (deep trees would also overflow the recursive dump).
struct NestingTooDeep : std::runtime_error
{
    NestingTooDeep()
        : std::runtime_error("imbrication trop profonde")
    { }
};

void print_line(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once: the line announcing the font scan must show while the scan runs, not after
    // it.
    std::fflush(stdout);
}

std::string key_part(const QString &part)
{
    // The tree's keys are UTF-8, which is what toStdString gives, so accented names match too.
    return part.toStdString();
}

// Parses the settings file; nullopt with the reason when it cannot be used.
std::optional<Json> read_settings_file(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return std::nullopt;
    }
    const qint64 limit = AppSettingsManager::MAX_SETTINGS_FILE_SIZE;
    if (file.size() > limit) {
        *problem = QStringLiteral("fichier trop volumineux (%1 octets)").arg(file.size());
        return std::nullopt;
    }
    // The size can change between the check and the read; never take more than the limit.
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        *problem = file.errorString();
        return std::nullopt;
    }
    // The read asked for one byte more than the limit, so a longer result proves that the file
    // outgrew it after the size check.
    if (bytes.size() > limit) {
        *problem = QStringLiteral("fichier trop volumineux");
        return std::nullopt;
    }
    try {
        // The parser passes the number of containers already open, 0 for the root. With a bound of
        // 3, depths 0, 1 and 2 are accepted and a fourth nested opening throws.
        const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t event, Json &) {
            const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
            if (opens && depth >= AppSettingsManager::MAX_SETTINGS_DEPTH)
                throw NestingTooDeep();
            // True keeps the value. The callback refuses by throwing only, which abandons the
            // whole parse; returning false would quietly drop one branch.
            return true;
        };
        // Syntax errors, an empty file among them, throw here and end in the same handler as
        // NestingTooDeep; the exception's text becomes the reason.
        Json tree = Json::parse(bytes.cbegin(), bytes.cend(), limit_depth);
        // An array or a bare number is well-formed JSON too, but has no members to merge the
        // defaults into.
        if (!tree.is_object()) {
            *problem = QStringLiteral("le contenu n'est pas un objet JSON");
            return std::nullopt;
        }
        return tree;
    } catch (const std::exception &e) {
        *problem = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// Adds what the stored tree lacks, key by key; stored values always win, and a
// stored value of another shape than an object default is left as it is.
void merge_defaults(Json &stored, const Json &defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        auto found = stored.find(it.key());
        if (it->is_object()) {
            if (found == stored.end()) {
                // The group is attached before its own defaults are merged, so a default that is
                // an empty object, such as the shortcuts, still leaves its key in the tree.
                Json &added = stored[it.key()] = Json::object();
                merge_defaults(added, *it);
            } else if (found->is_object()) {
                // Descending keeps what the group holds: a stored "general" with only
                // properties_dock_width at 300 keeps 300 and gains the two grid colours.
                merge_defaults(*found, *it);
            }
        } else if (found == stored.end()) {
            stored[it.key()] = *it;
        }
    }
}

// The member at path in tree, or null when a part is missing or the walk meets a value that is
// not an object.
const Json *find_at(const Json &tree, const QStringList &path)
{
    // The result points into the tree and is only good until the containers on the way change:
    // copy what is needed before writing.
    const Json *node = &tree;
    for (const QString &part : path) {
        if (!node->is_object())
            return nullptr;
        const auto found = node->find(key_part(part));
        if (found == node->end())
            return nullptr;
        node = &*found;
    }
    return node;
}

// Stores value at path (nullopt removes the member), adding the missing groups; false, with the
// tree as it was, when a container on the way is not an object.
bool put_at(Json &tree, const QStringList &path, const std::optional<Json> &value)
{
    // Missing groups are only created once every existing one was found to be an object.
    Json *node = &tree;
    // Stops one part short of the end: in "ui.annotator_sections_state" only "ui" is walked, the
    // last part being the member to write.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (!node->is_object())
            return false;
        const std::string name = key_part(path[i]);
        auto found = node->find(name);
        if (found == node->end()) {
            // Nothing can be left to remove below a group that does not exist, and creating the
            // group would only leave an empty one behind.
            if (!value)
                return true;
            // From the first missing group on, all further ones are new objects, so no later type
            // check can fail and leave the tree half changed.
            found = node->emplace(name, Json::object()).first;
        }
        node = &*found;
    }
    // The last container may be a plain value, such as "theme" in "theme.x": indexing a string by
    // key would throw, so the change is refused here.
    if (!node->is_object())
        return false;
    // The path must have at least one part. Paths made by split do, since even an empty key gives
    // one empty part.
    if (value)
        (*node)[key_part(path.last())] = *value;
    else
        node->erase(key_part(path.last()));
    return true;
}

// How long a write waits for another window's write of the same file to end.
constexpr int SETTINGS_LOCK_WAIT_MS = 10000;

void show_failure_box(const UserError &error, const QString &operation, const QString &title)
{
    // The cast gives null without an application object and under a plain QCoreApplication;
    // building a widget then would abort the program.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    show_user_friendly_error(get_safe_parent(), error, operation, title);
}

// A write that failed: where, the system's words, its number when known, the size.
struct SettingsWriteFailure : std::runtime_error
{
    SettingsWriteFailure(const QString &path, const QString &detail, int number, qint64 bytes)
        : std::runtime_error(detail.toStdString())
        , path(path)
        , number(number)
        , bytes(bytes)
    { }
    QString path;
    // 0 when the system's number is not known.
    int number;
    // Length of the text that was to be written, 0 when the folder itself could not be made.
    qint64 bytes;
};

void show_warning_box(const QString &title, const QString &text)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    // The text can hold paths and error messages: as plain text, characters that look like markup
    // are shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

} // namespace

AppSettingsManager::AppSettingsManager()
{
    QString error;
    _settings_path = platform_settings_path(&error);
    if (_settings_path.isEmpty()) {
        logger().warning(QStringLiteral("Impossible de déterminer le chemin AppData via QSettings (%1). Utilisation "
                                        "d'un chemin local.")
                             .arg(error));
        // Made absolute now, so that a later change of the working directory cannot move the
        // settings elsewhere.
        _settings_path = QDir::current().absoluteFilePath(SETTINGS_FILE_NAME);
    }
    initialise();
}

// The lock file and the files set aside stay in the given folder as well, their names being built
// from _settings_path.
AppSettingsManager::AppSettingsManager(const QString &settings_dir)
    : _settings_path(QDir(settings_dir).absoluteFilePath(SETTINGS_FILE_NAME))
{
    initialise();
}

QString AppSettingsManager::platform_settings_path(QString *error)
{
    // The INI form gives a real file path on every platform (the native form is the
    // registry on Windows); its folder is the organisation's per-user folder.
    const QSettings probe(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ostrevik"), QStringLiteral("Quorvin"));
    const QString file_name = probe.fileName();
    const QFileInfo info(file_name);
    // A relative path would depend on the folder the program is started from; it is refused and
    // the empty result tells the constructor to fall back.
    if (file_name.isEmpty() || !info.isAbsolute()) {
        if (error)
            *error = file_name.isEmpty() ? QStringLiteral("aucun chemin fourni")
                                         : QStringLiteral("chemin relatif « %1 »").arg(file_name);
        return {};
    }
    // Only the folder of the INI file is used: ".../Ostrevik/Quorvin.ini" becomes
    // ".../Ostrevik/settings.json".
    return QDir(info.absolutePath()).filePath(SETTINGS_FILE_NAME);
}

void AppSettingsManager::initialise()
{
    // These three can only be replaced after construction, so the steps below show no box: load
    // reports through the log and the fields that tell_kept_unusable_file reads.
    _font_family_source = platform_font_families;
    _warning_presenter = show_warning_box;
    _failure_presenter = show_failure_box;
    _settings = load();
    // Defaults filled in by load are no reason to write the file.
    _dirty = false;
    _get_cache.clear();
    // Must come last: it works through get and update on the loaded tree, and may set _dirty,
    // which the reset above would erase.
    seed_shortcuts();
}

Json AppSettingsManager::_get_default_settings()
{
    Json general = Json::object();
    general["grid_color_dark"] = "#4F4F4F";
    general["grid_color_light"] = "#DCDCDC";
    general["properties_dock_width"] = 230;

    // Real centimetres (the plan tools convert them to plan units, 50 to the metre).
    Json defaults = Json::object();
    defaults["wall_thickness"] = 8.0;
    defaults["door_width"] = 80.0;
    defaults["window_width"] = 100.0;

    Json preferences = Json::object();
    preferences["general"] = std::move(general);
    preferences["defaults"] = std::move(defaults);
    // The actions' keys are not put here: seed_shortcuts adds them through update, which also
    // queues them for the file.
    preferences["shortcuts"] = Json::object();

    Json ui = Json::object();
    ui["annotator_sections_state"] = Json::object();

    Json tree = Json::object();
    tree["theme"] = "dark";
    tree["quick_colors"] = Json::array({ "#000000", "#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#FFA500", "#FFFFFF" });
    // Null and not an empty list: scan_and_cache_fonts_if_needed takes an array, even an empty
    // one, for a finished scan.
    tree["system_fonts"] = nullptr;
    tree["ui"] = std::move(ui);
    tree["preferences"] = std::move(preferences);
    return tree;
}

Json AppSettingsManager::default_shortcuts()
{
    // Built from ACTIONS at each call, so an action added there gets its key in existing settings
    // at the next start, through seed_shortcuts.
    Json shortcuts = Json::object();
    for (const ActionEntry &action : ACTIONS)
        shortcuts[action.id] = action.default_shortcut;
    return shortcuts;
}

Json AppSettingsManager::load()
{
    const QFileInfo info(_settings_path);
    const QString folder = info.absolutePath();
    // A folder that cannot be made is only logged: the session runs on the defaults and
    // write_merged tries again.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        logger().warning(QStringLiteral("Impossible de créer le dossier des paramètres : %1").arg(folder));
    Json tree = Json::object();
    if (info.exists()) {
        QString problem;
        // Read without the lock at first: write_merged replaces the file in one step, so a reader
        // meets the old content or the new, not a mixture.
        std::optional<Json> stored = read_settings_file(_settings_path, &problem);
        if (!stored) {
            // Another window starting now may have found it too: one of them moves it aside.
            QLockFile lock(_settings_path + QStringLiteral(".lock"));
            // Zero: a lock is not broken on account of its age, however long the other window
            // holds it.
            lock.setStaleLockTime(0);
            // When the wait runs out the work goes on without the lock, so that a start cannot
            // hang on it; the result only decides the unlocking.
            const bool locked = lock.tryLock(SETTINGS_LOCK_WAIT_MS);
            // Asked of the disk again, since info may remember the state before the wait. Another
            // window may have moved the file away or written a good one, which is then used.
            if (QFileInfo::exists(_settings_path))
                stored = read_settings_file(_settings_path, &problem);
            // Moved aside only if it is still there and still unusable; when it has gone, there is
            // nothing left to keep.
            if (!stored && QFileInfo::exists(_settings_path))
                keep_unusable_file(problem);
            if (locked)
                lock.unlock();
        }
        if (stored)
            tree = std::move(*stored);
    }
    // Without a usable file the tree is still empty here and becomes the defaults whole.
    complete(tree);
    return tree;
}

void AppSettingsManager::complete(Json &tree)
{
    merge_defaults(tree, _get_default_settings());
}

void AppSettingsManager::keep_unusable_file(const QString &reason)
{
    // The next write starts from the defaults; the user's file is moved aside whole, never
    // over an earlier one, so that shortcuts and recent projects can still be taken back.
    // Anything else in its place (a folder) is no settings of the user's: left there, every
    // write then fails and is told as such.
    if (!QFileInfo(_settings_path).isFile()) {
        logger().error(QStringLiteral("Paramètres par défaut utilisés : %1 n'est pas un fichier (%2)")
                           .arg(_settings_path, reason));
        // Neither field is set, so tell_kept_unusable_file does not speak of a damaged settings
        // file.
        return;
    }
    QString kept = _settings_path + QStringLiteral(".broken");
    // Tries ".broken", then ".broken.2" to ".broken.100". If only ".broken" exists, one step finds
    // ".broken.2" free. If all are taken, kept still names an existing file and the test below
    // gives up.
    for (int number = 2; QFileInfo::exists(kept) && number <= 100; ++number)
        kept = _settings_path + QStringLiteral(".broken.%1").arg(number);
    // QFile::rename does not replace an existing target either, which covers a file that appeared
    // since the check.
    if (QFileInfo::exists(kept) || !QFile::rename(_settings_path, kept)) {
        logger().error(QStringLiteral("Fichier de paramètres illisible (%1) et impossible à mettre de côté : "
                                      "paramètres par défaut utilisés.")
                           .arg(reason));
        // The old file is still in its place: the next write tries once more to move it, then
        // replaces it. The message to the user depends on this flag.
        _unusable_file_not_kept = true;
        return;
    }
    logger().warning(QStringLiteral("Fichier de paramètres illisible (%1) : conservé dans %2, paramètres par "
                                    "défaut utilisés.")
                         .arg(reason, kept));
    _kept_unusable_file = kept;
}

void AppSettingsManager::tell_kept_unusable_file(QWidget *parent)
{
    // Shown once per manager. The flag is only set when there was something to tell, so a file
    // found unusable by a later write can still be announced by a later call.
    if (_unusable_file_told || (_kept_unusable_file.isEmpty() && !_unusable_file_not_kept))
        return;
    _unusable_file_told = true;
    QString text = QStringLiteral("Le fichier des paramètres de Quorvin était illisible (endommagé ou modifié à la "
                                  "main)\u00a0: les paramètres par défaut sont appliqués. Vos préférences, vos "
                                  "raccourcis clavier et la liste des projets récents sont revenus à leurs valeurs "
                                  "d'origine.\n\n");
    // Both fields can be set, when load could not move the file but a later write could; the kept
    // copy is then the one to name.
    if (!_kept_unusable_file.isEmpty())
        text += QStringLiteral("L'ancien fichier est conservé ici\u00a0:\n%1\n\nVos projets ne sont pas touchés.")
                    .arg(QDir::toNativeSeparators(_kept_unusable_file));
    else
        text += QStringLiteral("L'ancien fichier n'a pas pu être mis de côté\u00a0:\n%1\n\nCopiez-le ailleurs avant "
                               "de changer un paramètre si vous voulez le garder. Vos projets ne sont pas touchés.")
                    .arg(QDir::toNativeSeparators(_settings_path));
    show_warning(parent, QStringLiteral("Paramètres réinitialisés"), text);
}

namespace {

// The shortcuts with every action's key: the stored entries over the defaults (the user's own
// keys win; ids no longer among the actions are carried along). Nullopt when nothing lacks.
std::optional<Json> completed_shortcuts(const Json &current)
{
    // A value that is no object counts as no shortcuts at all, which gives the defaults whole.
    const Json stored = current.is_object() ? current : Json::object();
    const Json defaults = AppSettingsManager::default_shortcuts();
    bool complete = !stored.empty();
    for (auto it = defaults.cbegin(); complete && it != defaults.cend(); ++it) {
        const auto found = stored.find(it.key());
        // An entry that is not text counts as missing, so one such value is enough to have the
        // shortcuts completed.
        complete = found != stored.end() && found->is_string();
    }
    // Spares seed_shortcuts an update, and with it a write, at each start where no key is missing.
    if (complete)
        return std::nullopt;
    Json seeded = defaults;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // With defaults a: Ctrl+A and b: Ctrl+B, and stored a: F2, b: 5 and c: 7, the result is a:
        // F2, b: Ctrl+B and c: 7. A value that is not text only survives under an id that has no
        // default.
        if (it->is_string() || !defaults.contains(it.key()))
            seeded[it.key()] = *it;
    }
    return seeded;
}

} // namespace

void AppSettingsManager::seed_shortcuts()
{
    // completed_shortcuts runs here to decide, then in update over this window's tree, and again
    // in write_merged over the file's.
    if (!completed_shortcuts(get(QStringLiteral("preferences.shortcuts"), Json::object())))
        return;
    // Completed again over the file when written: a key another window chose meanwhile stays.
    update(QStringLiteral("preferences.shortcuts"),
        [](const Json &current) { return completed_shortcuts(current).value_or(current); });
}

Json AppSettingsManager::get(const QString &key, const Json &default_value)
{
    const auto cached = _get_cache.constFind(key);
    if (cached != _get_cache.constEnd())
        return *cached;

    const Json *node = &_settings;
    for (const QString &part : key.split(QLatin1Char('.'))) {
        if (!node->is_object())
            return default_value;
        const auto found = node->find(key_part(part));
        if (found == node->end())
            return default_value;
        node = &*found;
    }
    // A missing key has returned above without being cached, so two callers can pass different
    // defaults for it and each gets its own.
    if (*node != default_value)
        _get_cache.insert(key, *node);
    return *node;
}

QString AppSettingsManager::get_string(const QString &key, const QString &default_value)
{
    const Json value = get(key);
    // A value of the wrong type is answered with the default and left in the tree; the typed
    // getters neither correct it nor mark the settings as changed.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : default_value;
}

int AppSettingsManager::get_int(const QString &key, int default_value)
{
    const Json value = get(key);
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // The parser stores whole numbers from 0 up as unsigned, and is_number_integer is true for
        // them too. They are told apart first because one above the signed 64-bit maximum would
        // turn negative if read as signed.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            // 3000000000 gives the default, not a wrapped negative number.
            return number <= std::uint64_t(std::numeric_limits<int>::max()) ? int(number) : default_value;
        }
        const auto number = value.get<std::int64_t>();
        const bool fits = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        return fits ? int(number) : default_value;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Checked as a double beforehand, because converting a double outside the range of int is
        // undefined. Inside it the fraction is dropped towards zero: 230.9 gives 230, -1.5 gives
        // -1.
        const bool fits = std::isfinite(number) && number >= double(std::numeric_limits<int>::min())
            && number <= double(std::numeric_limits<int>::max());
        return fits ? int(number) : default_value;
    }
    return default_value;
}

double AppSettingsManager::get_double(const QString &key, double default_value)
{
    const Json value = get(key);
    if (!value.is_number())
        return default_value;
    const double number = value.get<double>();
    // JSON text has no infinity or NaN, but a value handed to set may be one.
    return std::isfinite(number) ? number : default_value;
}

bool AppSettingsManager::get_bool(const QString &key, bool default_value)
{
    const Json value = get(key);
    // Only true and false count: a stored 0 or 1 gives the default.
    return value.is_boolean() ? value.get<bool>() : default_value;
}

QStringList AppSettingsManager::get_string_list(const QString &key, const QStringList &default_value)
{
    const Json value = get(key);
    if (!value.is_array())
        return default_value;
    // Items that are not text are skipped, so the list can be shorter than the stored array; an
    // empty array gives an empty list, not the default.
    QStringList result;
    for (const Json &item : value) {
        if (item.is_string())
            result.append(QString::fromStdString(item.get<std::string>()));
    }
    return result;
}

void AppSettingsManager::set(const QString &key, const Json &value)
{
    const QStringList parts = key.split(QLatin1Char('.'));
    // An empty part, from an empty key or from "ui..x", makes the key invalid: nothing is looked
    // up and the test below refuses it.
    const Json *stored = parts.contains(QString()) ? nullptr : find_at(_settings, parts);
    // A copy, because stored points into the tree that put_at is about to change, and
    // remember_changes needs the old value afterwards.
    const std::optional<Json> before = stored ? std::optional<Json>(*stored) : std::nullopt;
    if (parts.contains(QString()) || !put_at(_settings, parts, value)) {
        logger().error(QStringLiteral("Impossible de définir la clé de paramètre '%1'").arg(key));
        return;
    }
    // Queued only once the tree has taken the value, so a refused key never reaches the file.
    remember_changes(parts, before ? &*before : nullptr, value);
    evict_related_cache_entries(key);
    _dirty = true;
}

void AppSettingsManager::update(const QString &key, Change change)
{
    const QStringList parts = key.split(QLatin1Char('.'));
    const Json *stored = parts.contains(QString()) ? nullptr : find_at(_settings, parts);
    // change runs now and again at the merge with the file, so its result must depend on its
    // argument alone. A missing place is handed over as null.
    const Json value = change(stored ? *stored : Json());
    if (parts.contains(QString()) || !put_at(_settings, parts, value)) {
        logger().error(QStringLiteral("Impossible de définir la clé de paramètre '%1'").arg(key));
        return;
    }
    // The function is queued, not its result: an entry appended to a list is appended again to the
    // list the file then holds, and what another window added there stays.
    remember(parts, [change](const Json &current) { return std::optional<Json>(change(current)); });
    evict_related_cache_entries(key);
    _dirty = true;
}

void AppSettingsManager::remember_changes(const QStringList &path, const Json *before, const Json &after)
{
    // A group over a group, or over nothing, is compared member by member; any other pairing is
    // replaced as one value further down.
    if (after.is_object() && (!before || before->is_object())) {
        // Member by member, so that the members another window wrote meanwhile stay.
        if (!before)
            remember(path, [](const Json &current) {
                // Queued before the members so that a new group reaches the file even when it is
                // empty; a group already there is left as it is.
                return std::optional<Json>(current.is_object() ? current : Json::object());
            });
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const Json *old = nullptr;
            if (before) {
                const auto found = before->find(it.key());
                old = found != before->end() ? &*found : nullptr;
            }
            // From {a: 1, b: 2} to {a: 1, b: 3} only b is queued: if another window has meanwhile
            // written 5 for a, the file keeps 5.
            if (!old || *old != *it)
                remember_changes(path + QStringList { QString::fromStdString(it.key()) }, old, *it);
        }
        if (before) {
            // Dropped members are queued one by one, the empty optional making put_at erase them;
            // members that only the file has are not touched.
            for (auto it = before->cbegin(); it != before->cend(); ++it) {
                if (!after.contains(it.key()))
                    remember(path + QStringList { QString::fromStdString(it.key()) },
                        [](const Json &) { return std::optional<Json>(); });
            }
        }
        return;
    }
    // An unchanged value is not queued, so it cannot overwrite a newer one from another window.
    if (before && *before == after)
        return;
    // A whole value: what was remembered at or below this place is overwritten by it.
    std::erase_if(_pending, [&path](const PendingChange &change) {
        // For preferences.general this drops queued changes of that group and of
        // preferences.general.grid_color_dark, but not one of preferences, whose path is shorter.
        // Setting one plain value repeatedly thus leaves a single entry.
        return change.path.size() >= path.size() && change.path.mid(0, path.size()) == path;
    });
    remember(path, [after](const Json &) { return std::optional<Json>(after); });
}

void AppSettingsManager::remember(const QStringList &path, std::function<std::optional<Json>(const Json &)> apply)
{
    // The order counts: write_merged applies the changes as queued, so a new group comes before
    // its members and a later change sees the result of an earlier one.
    _pending.push_back({ path, std::move(apply) });
}

void AppSettingsManager::evict_related_cache_entries(const QString &key)
{
    // The dot keeps apart names that merely begin alike: "ui" evicts "ui.x" but not "uix".
    const QString below = key + QLatin1Char('.');
    for (auto it = _get_cache.begin(); it != _get_cache.end();) {
        const QString &cached = it.key();
        // Groups above the key go too, since their cached copies contain the old value: a change
        // of preferences.general.x evicts preferences.general and preferences.
        const bool related = cached == key || cached.startsWith(below) || key.startsWith(cached + QLatin1Char('.'));
        // erase returns the entry after the removed one; stepping on from an erased iterator would
        // be invalid.
        it = related ? _get_cache.erase(it) : std::next(it);
    }
}

void AppSettingsManager::flush()
{
    // Many calls of set and update can share the one write made below.
    if (!_dirty)
        return;
    save();
    _dirty = false;
}

bool AppSettingsManager::save()
{
    try {
        return write_merged();
    } catch (const SettingsWriteFailure &failure) {
        const QString error = QString::fromStdString(failure.what());
        logger().error(QStringLiteral("Erreur de sauvegarde des paramètres : %1").arg(error),
            QStringLiteral("AppSettingsManager::save(%1) : %2").arg(_settings_path, error));
        // Only a failed write is told to the user; other exceptions are logged, and both give
        // false.
        _tell_write_failure(failure.path, error, failure.number, failure.bytes);
    } catch (const std::exception &e) {
        const QString error = QString::fromStdString(e.what());
        logger().error(QStringLiteral("Erreur de sauvegarde des paramètres : %1").arg(error),
            QStringLiteral("AppSettingsManager::save(%1) : %2").arg(_settings_path, error));
    }
    return false;
}

bool AppSettingsManager::write_merged()
{
    const QString folder = QFileInfo(_settings_path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw SettingsWriteFailure(folder, QStringLiteral("dossier %1 impossible à créer").arg(folder), 0, 0);
    // Read, change and replace in one step for every window of the program.
    QLockFile lock(_settings_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(SETTINGS_LOCK_WAIT_MS))
        logger().warning(
            QStringLiteral("Paramètres écrits sans attendre l'autre fenêtre (verrou %1 indisponible)").arg(lock.error()));

    // The file as another window may have left it, with this window's changes laid over it.
    // Without a usable file, this window's tree is the whole truth.
    Json merged = _settings;
    // With no file there, the merge is skipped: the tree already contains the queued changes.
    if (QFileInfo::exists(_settings_path)) {
        QString problem;
        if (std::optional<Json> stored = read_settings_file(_settings_path, &problem)) {
            merged = std::move(*stored);
            // Completed before the changes are applied: done after them, it would add back a
            // default member that this window removed.
            complete(merged);
            for (const PendingChange &change : _pending) {
                // Looked up anew for each change, as an earlier one may have replaced or added the
                // value.
                const Json *current = find_at(merged, change.path);
                if (!put_at(merged, change.path, change.apply(current ? *current : Json())))
                    logger().warning(QStringLiteral("Paramètre '%1' non écrit : la valeur au-dessus n'est pas un "
                                                    "groupe dans le fichier")
                                         .arg(change.path.join(QLatin1Char('.'))));
            }
        } else {
            // Moved aside before the commit below takes its place.
            keep_unusable_file(problem);
        }
    }

    // Text outside ASCII is written as escapes, and invalid UTF-8 in a value becomes the
    // replacement character where the default handler would throw and stop the save.
    const std::string text = merged.dump(4, ' ', true, Json::error_handler_t::replace);
    const qint64 size = qint64(text.size());
    // A number other than 0 takes the path of a real write failure, before the file is opened.
    if (const int injected = write_fault(_settings_path))
        throw SettingsWriteFailure(_settings_path, system_error_text(injected), injected, size);
    QSaveFile file(_settings_path);
    // QSaveFile writes to a temporary file that commit renames over the old one, so until then the
    // former settings stay whole. A short write counts as a failure, and leaving by the exception
    // discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size || !file.commit())
        throw SettingsWriteFailure(_settings_path, file.errorString(), 0, size);
    // What the file holds now is what this window reads from now on.
    _settings = std::move(merged);
    // The cached values came from the former tree; the new one may hold values from another
    // window.
    _get_cache.clear();
    // Emptied only after the commit: when the write throws, the changes stay queued for a later
    // save.
    _pending.clear();
    return true;
}

void AppSettingsManager::_tell_write_failure(const QString &path, const QString &detail, int number, qint64 bytes)
{
    if (_write_failure_told || !_failure_presenter)
        return;
    // Set before the box opens: a box runs an event loop, in which another save could fail and
    // come back here.
    _write_failure_told = true;
    UserError error = describe_write_failure(path, detail, number, bytes, WriteTarget::ProgramFolder);
    error.reason = QStringLiteral("Vos paramètres n'ont pas pu être enregistrés. ") + error.reason
        + QStringLiteral(" Les projets récents et les préférences de cette session seront perdus à la fermeture.");
    _failure_presenter(
        error, QStringLiteral("l'enregistrement des paramètres"), QStringLiteral("Paramètres non enregistrés"));
}

void AppSettingsManager::set_failure_presenter(FailurePresenter presenter)
{
    // An empty presenter leaves failures to the log and does not use up the single telling, so one
    // installed later still hears of the next failure.
    _failure_presenter = std::move(presenter);
}

void AppSettingsManager::set_font_family_source(FontFamilySource source)
{
    // With an empty source the scan falls back on platform_font_families.
    _font_family_source = std::move(source);
}

void AppSettingsManager::set_warning_presenter(WarningPresenter presenter)
{
    // With an empty presenter a failed scan is only printed and logged.
    _warning_presenter = std::move(presenter);
}

void AppSettingsManager::scan_and_cache_fonts_if_needed()
{
    // A stored list, even empty, means the scan already ran for this file; anything
    // else there (none, or a value of the wrong type) is scanned again.
    if (get(QStringLiteral("system_fonts")).is_array())
        return;

    print_line(QStringLiteral("Scan des polices système en cours (une seule fois)..."));
    logger().info(QStringLiteral("Début du scan des polices système."));
    QString error;
    try {
        const QStringList families
            = clean_font_families(_font_family_source ? _font_family_source() : platform_font_families());
        // Filled completely before set is called, so an exception on the way stores no partial
        // list. Without families it is still an array and marks the scan as done.
        Json list = Json::array();
        for (const QString &family : families)
            list.push_back(family.toStdString());
        set(QStringLiteral("system_fonts"), list);
        const qsizetype count = families.size();
        print_line(QStringLiteral("Scan terminé. %1 polices mises en cache.").arg(count));
        logger().info(QStringLiteral("Scan des polices réussi. %1 polices trouvées et mises en cache.").arg(count));
        return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("erreur inconnue");
    }

    // Reached only after an exception. The fallback stored below is an array too, so once it has
    // been written later starts do not scan again.
    print_line(QStringLiteral("Erreur critique lors du scan des polices : %1").arg(error));
    logger().error(QStringLiteral("Le scan des polices système a échoué."),
        QStringLiteral("scan_and_cache_fonts_if_needed : %1").arg(error));
    set(QStringLiteral("system_fonts"), Json::array({ "Arial", "Courier New", "Times New Roman", "Verdana" }));
    const QString title = QStringLiteral("Scan des polices échoué");
    const QString text = QStringLiteral("Impossible de charger la liste complète des polices système.\n\n"
                                        "Seules les polices de base seront disponibles. Veuillez consulter le "
                                        "fichier de log pour plus de détails.");
    if (_warning_presenter)
        _warning_presenter(title, text);
}
