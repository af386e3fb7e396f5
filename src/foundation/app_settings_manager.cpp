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
    std::fflush(stdout);
}

std::string key_part(const QString &part)
{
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
    if (bytes.size() > limit) {
        *problem = QStringLiteral("fichier trop volumineux");
        return std::nullopt;
    }
    try {
        const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t event, Json &) {
            const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
            if (opens && depth >= AppSettingsManager::MAX_SETTINGS_DEPTH)
                throw NestingTooDeep();
            return true;
        };
        Json tree = Json::parse(bytes.cbegin(), bytes.cend(), limit_depth);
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
                Json &added = stored[it.key()] = Json::object();
                merge_defaults(added, *it);
            } else if (found->is_object()) {
                merge_defaults(*found, *it);
            }
        } else if (found == stored.end()) {
            stored[it.key()] = *it;
        }
    }
}

void show_failure_box(const UserError &error, const QString &operation, const QString &title)
{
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
    int number;
    qint64 bytes;
};

void show_warning_box(const QString &title, const QString &text)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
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
        _settings_path = QDir::current().absoluteFilePath(SETTINGS_FILE_NAME);
    }
    initialise();
}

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
    if (file_name.isEmpty() || !info.isAbsolute()) {
        if (error)
            *error = file_name.isEmpty() ? QStringLiteral("aucun chemin fourni")
                                         : QStringLiteral("chemin relatif « %1 »").arg(file_name);
        return {};
    }
    return QDir(info.absolutePath()).filePath(SETTINGS_FILE_NAME);
}

void AppSettingsManager::initialise()
{
    _font_family_source = platform_font_families;
    _warning_presenter = show_warning_box;
    _failure_presenter = show_failure_box;
    _settings = load();
    _dirty = false;
    _get_cache.clear();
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
    preferences["shortcuts"] = Json::object();

    Json ui = Json::object();
    ui["annotator_sections_state"] = Json::object();

    Json tree = Json::object();
    tree["theme"] = "dark";
    tree["quick_colors"] = Json::array({ "#000000", "#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#FFA500", "#FFFFFF" });
    tree["system_fonts"] = nullptr;
    tree["ui"] = std::move(ui);
    tree["preferences"] = std::move(preferences);
    return tree;
}

Json AppSettingsManager::default_shortcuts()
{
    Json shortcuts = Json::object();
    for (const ActionEntry &action : ACTIONS)
        shortcuts[action.id] = action.default_shortcut;
    return shortcuts;
}

Json AppSettingsManager::load()
{
    const Json defaults = _get_default_settings();
    const QFileInfo info(_settings_path);
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        logger().warning(QStringLiteral("Impossible de créer le dossier des paramètres : %1").arg(folder));
    if (!info.exists())
        return defaults;

    QString problem;
    std::optional<Json> stored = read_settings_file(_settings_path, &problem);
    if (!stored) {
        keep_unusable_file(problem);
        return defaults;
    }
    merge_defaults(*stored, defaults);
    return std::move(*stored);
}

void AppSettingsManager::keep_unusable_file(const QString &reason) const
{
    // The next flush rewrites the file from the defaults; keep the user's copy so
    // shortcuts and recent projects can still be recovered by hand.
    const QString backup = _settings_path + QStringLiteral(".bak");
    if (QFile::exists(backup) && !QFile::remove(backup)) {
        logger().error(QStringLiteral("Fichier de paramètres illisible (%1) et ancienne copie %2 impossible à "
                                      "remplacer : paramètres par défaut utilisés.")
                           .arg(reason, backup));
        return;
    }
    if (!QFile::copy(_settings_path, backup)) {
        logger().error(QStringLiteral("Fichier de paramètres illisible (%1) et impossible à copier vers %2 : "
                                      "paramètres par défaut utilisés.")
                           .arg(reason, backup));
        return;
    }
    logger().warning(QStringLiteral("Fichier de paramètres illisible (%1) : copie conservée dans %2, paramètres par "
                                    "défaut utilisés.")
                         .arg(reason, backup));
}

void AppSettingsManager::seed_shortcuts()
{
    Json stored = get(QStringLiteral("preferences.shortcuts"), Json::object());
    if (!stored.is_object())
        stored = Json::object();
    const Json defaults = default_shortcuts();

    bool complete = !stored.empty();
    for (auto it = defaults.cbegin(); complete && it != defaults.cend(); ++it) {
        const auto found = stored.find(it.key());
        complete = found != stored.end() && found->is_string();
    }
    if (complete)
        return;

    // The user's own keys win; ids no longer among the actions are carried along.
    Json seeded = defaults;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it->is_string() || !defaults.contains(it.key()))
            seeded[it.key()] = *it;
    }
    set(QStringLiteral("preferences.shortcuts"), seeded);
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
    if (*node != default_value)
        _get_cache.insert(key, *node);
    return *node;
}

QString AppSettingsManager::get_string(const QString &key, const QString &default_value)
{
    const Json value = get(key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : default_value;
}

int AppSettingsManager::get_int(const QString &key, int default_value)
{
    const Json value = get(key);
    if (value.is_number_integer() || value.is_number_unsigned()) {
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            return number <= std::uint64_t(std::numeric_limits<int>::max()) ? int(number) : default_value;
        }
        const auto number = value.get<std::int64_t>();
        const bool fits = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        return fits ? int(number) : default_value;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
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
    return std::isfinite(number) ? number : default_value;
}

bool AppSettingsManager::get_bool(const QString &key, bool default_value)
{
    const Json value = get(key);
    return value.is_boolean() ? value.get<bool>() : default_value;
}

QStringList AppSettingsManager::get_string_list(const QString &key, const QStringList &default_value)
{
    const Json value = get(key);
    if (!value.is_array())
        return default_value;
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
    const auto refuse
        = [&key] { logger().error(QStringLiteral("Impossible de définir la clé de paramètre '%1'").arg(key)); };
    if (parts.contains(QString()))
        return refuse();

    // Missing groups are only created once every existing one was found to be an
    // object, so a refused key leaves the tree exactly as it was.
    Json *node = &_settings;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (!node->is_object())
            return refuse();
        const std::string name = key_part(parts[i]);
        auto found = node->find(name);
        node = found != node->end() ? &*found : &((*node)[name] = Json::object());
    }
    if (!node->is_object())
        return refuse();
    (*node)[key_part(parts.last())] = value;
    evict_related_cache_entries(key);
    _dirty = true;
}

void AppSettingsManager::evict_related_cache_entries(const QString &key)
{
    const QString below = key + QLatin1Char('.');
    for (auto it = _get_cache.begin(); it != _get_cache.end();) {
        const QString &cached = it.key();
        const bool related = cached == key || cached.startsWith(below) || key.startsWith(cached + QLatin1Char('.'));
        it = related ? _get_cache.erase(it) : std::next(it);
    }
}

void AppSettingsManager::flush()
{
    if (!_dirty)
        return;
    save();
    _dirty = false;
}

bool AppSettingsManager::save()
{
    try {
        const QString folder = QFileInfo(_settings_path).absolutePath();
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            throw SettingsWriteFailure(folder, QStringLiteral("dossier %1 impossible à créer").arg(folder), 0, 0);
        const std::string text = _settings.dump(4, ' ', true, Json::error_handler_t::replace);
        const qint64 size = qint64(text.size());
        if (const int injected = write_fault(_settings_path))
            throw SettingsWriteFailure(_settings_path, system_error_text(injected), injected, size);
        QSaveFile file(_settings_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size || !file.commit())
            throw SettingsWriteFailure(_settings_path, file.errorString(), 0, size);
        return true;
    } catch (const SettingsWriteFailure &failure) {
        const QString error = QString::fromStdString(failure.what());
        logger().error(QStringLiteral("Erreur de sauvegarde des paramètres : %1").arg(error),
            QStringLiteral("AppSettingsManager::save(%1) : %2").arg(_settings_path, error));
        _tell_write_failure(failure.path, error, failure.number, failure.bytes);
    } catch (const std::exception &e) {
        const QString error = QString::fromStdString(e.what());
        logger().error(QStringLiteral("Erreur de sauvegarde des paramètres : %1").arg(error),
            QStringLiteral("AppSettingsManager::save(%1) : %2").arg(_settings_path, error));
    }
    return false;
}

void AppSettingsManager::_tell_write_failure(const QString &path, const QString &detail, int number, qint64 bytes)
{
    if (_write_failure_told || !_failure_presenter)
        return;
    _write_failure_told = true;
    UserError error = describe_write_failure(path, detail, number, bytes, WriteTarget::ProgramFolder);
    error.reason = QStringLiteral("Vos paramètres n'ont pas pu être enregistrés. ") + error.reason
        + QStringLiteral(" Les projets récents et les préférences de cette session seront perdus à la fermeture.");
    _failure_presenter(
        error, QStringLiteral("l'enregistrement des paramètres"), QStringLiteral("Paramètres non enregistrés"));
}

void AppSettingsManager::set_failure_presenter(FailurePresenter presenter)
{
    _failure_presenter = std::move(presenter);
}

void AppSettingsManager::set_font_family_source(FontFamilySource source)
{
    _font_family_source = std::move(source);
}

void AppSettingsManager::set_warning_presenter(WarningPresenter presenter)
{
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
