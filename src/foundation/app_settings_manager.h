#pragma once

#include "foundation/error_classification.h"
#include "foundation/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// The user's settings (theme, shortcuts, plan preferences, palette state, recent
// projects, cached font list) as one JSON tree read and written by dotted key
// ("preferences.general.grid_color_dark"). Writes stay in memory until flush.
// Interface thread only.
//
// Several windows of the program share the file. Each remembers the changes it made since
// it last wrote, key by key, and a write lays only those over the file as it is on disk at
// that moment (read, change, replace, under a lock beside the file): one window's write never
// undoes what another wrote meanwhile, and afterwards the window reads what both wrote.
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
    // changed. Below a value that is not an object nothing changes (logged). An object
    // stored over an object changes only the members that differ: the next write lays
    // those alone over the file.
    void set(const QString &key, const Json &value);
    // Stores change(value stored now, null when none) under the key. The next write runs
    // the change again over the value on disk then, so that a list two windows add to
    // (the recent projects) keeps the entries of both.
    using Change = std::function<Json(const Json &current)>;
    void update(const QString &key, Change change);

    // Writes the file when the tree changed since the last write; the mark is
    // cleared even when the write fails, which is logged.
    void flush();
    // Writes the whole tree now; false (logged) on failure. The first failure of the
    // manager's life is also told, with its cause: the session's recent projects and
    // preferences will be lost at the next start, which the user must know; later ones are
    // logged only.
    bool save();
    // The tree read from the file and merged with the defaults. A file that exists
    // but cannot be used is moved aside as "settings.json.broken" (".broken.2" and on when
    // that name is taken) before the defaults apply; tell_kept_unusable_file says so.
    Json load();
    // The place where the unusable file found at start was kept; empty when none was found
    // or it could not be kept (then kept_unusable_file_failed()).
    const QString &kept_unusable_file() const { return _kept_unusable_file; }
    bool kept_unusable_file_failed() const { return _unusable_file_not_kept; }
    // Tells, once in the manager's life, that the settings file found at start could not
    // be used, that the defaults are in force, and where the old file is.
    void tell_kept_unusable_file(QWidget *parent);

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
    // One change made since the last write: where (the key's parts) and how to make it
    // over whatever value lies there then (null for none); nullopt removes the member.
    struct PendingChange
    {
        QStringList path;
        std::function<std::optional<Json>(const Json &current)> apply;
    };

    void initialise();
    void seed_shortcuts();
    // The tree as the program reads it: the defaults added where the file lacks them.
    static void complete(Json &tree);
    // The changes that make `before` into `after` at path, as the fewest members.
    void remember_changes(const QStringList &path, const Json *before, const Json &after);
    void remember(const QStringList &path, std::function<std::optional<Json>(const Json &current)> apply);
    bool write_merged();
    void keep_unusable_file(const QString &reason);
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
    std::vector<PendingChange> _pending;
    QString _kept_unusable_file;
    bool _unusable_file_not_kept = false;
    bool _unusable_file_told = false;
};
