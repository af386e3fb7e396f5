#pragma once

#include "foundation/app_settings_manager.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One project of the recent list, as kept in the settings file.
struct RecentProjectEntry
{
    QString path;
    QString name; // empty when the stored entry has none
    QString last_opened;
    std::optional<QString> thumbnail_path;

    Json to_json() const;
    // nullopt unless the value is an object with a non-empty text "path".
    static std::optional<RecentProjectEntry> from_json(const Json &value);
};

// The projects saved most recently, newest first, kept under "recent_projects" in
// the settings store. Holds no state of its own; every change is flushed at once.
class RecentProjectsManager
{
public:
    static constexpr int MAX_RECENT_PROJECTS = 5;
    static constexpr const char *SETTINGS_KEY = "recent_projects";

    explicit RecentProjectsManager(AppSettingsManager &settings_manager);

    // Puts the project first (an older entry with the same path removed, the list
    // cut to MAX_RECENT_PROJECTS). An empty name takes the file name of the path.
    // Does nothing and returns false unless the path names an existing file.
    bool add_project(const QString &path, const QString &name = {});
    // The stored entries whose file still exists; dropped ones are written back.
    QList<RecentProjectEntry> get_recent_projects();

private:
    Json kept_entries();

    AppSettingsManager &_settings_manager;
};

// Local date and time in the extended ISO 8601 form without zone
// ("2024-03-05T14:07:09"), followed by ".ffffff" when microseconds is not zero.
QString iso_timestamp(const QDateTime &local_time, int microseconds);
// The current local time in that form, to the microsecond.
QString iso_timestamp_now();
