#pragma once

#include "foundation/error_classification.h"
#include "foundation/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// The user's settings (theme, shortcuts, plan preferences, palette state, recent
// projects, cached font list) as one JSON tree read and written by dotted key
// ("preferences.general.grid_color_dark"). Writes stay in memory until flush.
// Interface thread only.
class AppSettingsManager
{
public:
    using FontFamilySource = std::function<QStringList()>;
    using WarningPresenter = std::function<void(const QString &title, const QString &text)>;
    // Shows a failure to write the settings, with the operation phrase and the title.
    using FailurePresenter
        = std::function<void(const UserError &error, const QString &operation, const QString &title)>;

    // Files bigger than this, or nested deeper, are treated as broken.
    static constexpr qint64 MAX_SETTINGS_FILE_SIZE = 16 * 1024 * 1024;
    static constexpr int MAX_SETTINGS_DEPTH = 64;

    // Keeps "settings.json" in the platform's per-user settings folder of the
    // organisation "Ostrevik" (the working folder when it cannot be determined).
    AppSettingsManager();
    // Keeps "settings.json" in the given folder instead.
    explicit AppSettingsManager(const QString &settings_dir);

    // The value stored under the dotted key, or default_value when any part of the
    // key is missing or the walk meets a value that is not an object.
    Json get(const QString &key, const Json &default_value = nullptr);
    // Typed reads: default_value also when the stored value has another type.
    QString get_string(const QString &key, const QString &default_value = {});
    int get_int(const QString &key, int default_value = 0);
    double get_double(const QString &key, double default_value = 0.0);
    bool get_bool(const QString &key, bool default_value = false);
    // The text members of the stored list; default_value when no list is stored.
    QStringList get_string_list(const QString &key, const QStringList &default_value = {});

    // Stores the value in memory, creating missing groups, and marks the tree
    // changed. Below a value that is not an object nothing changes (logged).
    void set(const QString &key, const Json &value);

    // Writes the file when the tree changed since the last write; the mark is
    // cleared even when the write fails, which is logged.
    void flush();
    // Writes the whole tree now; false (logged) on failure. The first failure of the
    // manager's life is also told, with its cause: the session's recent projects and
    // preferences will be lost at the next start, which the user must know; later ones are
    // logged only.
    bool save();
    // The tree read from the file and merged with the defaults. A file that exists
    // but cannot be used is kept as "settings.json.bak" before the defaults apply.
    Json load();

    static Json _get_default_settings();
    // Every action id mapped to its default key sequence, in action order.
    static Json default_shortcuts();

    // Fills "system_fonts" once per settings file from the platform font database;
    // on failure stores a basic list and warns the user. Not flushed.
    void scan_and_cache_fonts_if_needed();
    // Replace the font database and the warning box (tests, headless runs).
    void set_font_family_source(FontFamilySource source);
    void set_warning_presenter(WarningPresenter presenter);
    void set_failure_presenter(FailurePresenter presenter);

    const QString &settings_path() const { return _settings_path; }
    const Json &settings() const { return _settings; }
    bool is_dirty() const { return _dirty; }

    // Path of "settings.json" beside the platform settings file of Ostrevik/Quorvin;
    // empty, with the reason in error, when it cannot be determined.
    static QString platform_settings_path(QString *error = nullptr);

private:
    void initialise();
    void seed_shortcuts();
    void keep_unusable_file(const QString &reason) const;
    void evict_related_cache_entries(const QString &key);
    void _tell_write_failure(const QString &path, const QString &detail, int number, qint64 bytes);

    QString _settings_path;
    Json _settings;
    bool _dirty = false;
    QHash<QString, Json> _get_cache;
    FontFamilySource _font_family_source;
    WarningPresenter _warning_presenter;
    FailurePresenter _failure_presenter;
    bool _write_failure_told = false;
};
