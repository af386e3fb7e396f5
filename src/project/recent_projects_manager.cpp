/*
 * Keeps the short list of recent projects in the settings store and drops entries whose file is
 * gone. Reading and adding both pass the stored JSON through existing_entries, which tests each
 * entry with from_json and a look at the disk. Changes are handed to the settings manager as
 * functions of the current list, then flushed. The timestamp helpers at the end supply the opening
 * time of a new entry.
 */
#include "project/recent_projects_manager.h"

#include <QFileInfo>

#include <chrono>

namespace {

bool names_existing_file(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A missing key and a value of another type both give an empty text, so a damaged member never
// stops the reading of its entry.
QString text_member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

Json RecentProjectEntry::to_json() const
{
    Json object = Json::object();
    object["path"] = path.toStdString();
    object["name"] = name.toStdString();
    object["last_opened"] = last_opened.toStdString();
    object["thumbnail_path"] = thumbnail_path ? Json(thumbnail_path->toStdString()) : Json(nullptr);
    return object;
}

std::optional<RecentProjectEntry> RecentProjectEntry::from_json(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    RecentProjectEntry entry;
    entry.path = text_member(value, "path");
    // The path is the one member an entry cannot do without; the name and the date may stay empty.
    if (entry.path.isEmpty())
        return std::nullopt;
    entry.name = text_member(value, "name");
    entry.last_opened = text_member(value, "last_opened");
    const auto thumbnail = value.find("thumbnail_path");
    // The null that to_json writes for no thumbnail fails this test and leaves the optional unset.
    if (thumbnail != value.end() && thumbnail->is_string())
        entry.thumbnail_path = QString::fromStdString(thumbnail->get<std::string>());
    return entry;
}

RecentProjectsManager::RecentProjectsManager(AppSettingsManager &settings_manager)
    : _settings_manager(settings_manager)
{ }

namespace {

// The entries of the stored list that name an existing file, in order; anything but a list
// there is damage and gives an empty list.
Json existing_entries(const Json &stored, bool *dropped = nullptr)
{
    // A stored value that is not a list counts as a loss, so kept_entries replaces it with an
    // empty list.
    bool lost = !stored.is_array();
    Json kept = Json::array();
    if (stored.is_array()) {
        for (const Json &value : stored) {
            const std::optional<RecentProjectEntry> entry = RecentProjectEntry::from_json(value);
            if (entry && names_existing_file(entry->path))
                kept.push_back(value);
            else
                lost = true;
        }
    }
    if (dropped)
        *dropped = lost;
    return kept;
}

} // namespace

Json RecentProjectsManager::kept_entries()
{
    const QString key = QString::fromLatin1(SETTINGS_KEY);
    bool dropped = false;
    // The default is an empty array, not null: a store without the key reports no loss and causes
    // no write.
    Json kept = existing_entries(_settings_manager.get(key, Json::array()), &dropped);
    if (dropped) {
        // Dropped again from the list on disk when written, which may hold another window's entries.
        _settings_manager.update(key, [](const Json &current) { return existing_entries(current); });
        _settings_manager.flush();
    }
    return kept;
}

QList<RecentProjectEntry> RecentProjectsManager::get_recent_projects()
{
    QList<RecentProjectEntry> entries;
    // Each kept value has already passed from_json in existing_entries, so the optional
    // dereferenced here holds an entry.
    for (const Json &value : kept_entries())
        entries.append(*RecentProjectEntry::from_json(value));
    return entries;
}

bool RecentProjectsManager::add_project(const QString &path, const QString &name)
{
    if (!names_existing_file(path))
        return false;

    RecentProjectEntry entry;
    entry.path = path;
    entry.name = name.isEmpty() ? QFileInfo(path).fileName() : name;
    entry.last_opened = iso_timestamp_now();

    // Put first again over the list on disk when written: the projects another window saved
    // meanwhile stay in it.
    const Json added = entry.to_json();
    // The function owns copies of the entry and the path, so it does not depend on this call's
    // local variables.
    _settings_manager.update(QString::fromLatin1(SETTINGS_KEY), [added, path](const Json &current) {
        Json list = Json::array();
        list.push_back(added);
        for (const Json &value : existing_entries(current)) {
            // With A to E stored and all present, adding F gives F, A, B, C, D; adding C again
            // gives C, A, B, D, E.
            if (list.size() >= std::size_t(MAX_RECENT_PROJECTS))
                break;
            // Exact text: paths differing only in letter case stay two entries.
            if (RecentProjectEntry::from_json(value)->path != path)
                list.push_back(value);
        }
        return list;
    });
    _settings_manager.flush();
    return true;
}

QString iso_timestamp(const QDateTime &local_time, int microseconds)
{
    QString text = local_time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    // Padded to six digits, so 45 microseconds give ".000045" and not ".45".
    if (microseconds != 0)
        text += QStringLiteral(".%1").arg(microseconds, 6, 10, QLatin1Char('0'));
    return text;
}

QString iso_timestamp_now()
{
    using namespace std::chrono;
    // The clock is read once so that both parts belong to the same instant: 1700000000123456
    // splits into 1700000000 seconds and 123456 microseconds. The cast is needed because the
    // clock's own tick differs between platforms.
    const auto since_epoch = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const qint64 seconds = since_epoch / 1000000;
    const int micro = int(since_epoch % 1000000);
    return iso_timestamp(QDateTime::fromSecsSinceEpoch(seconds), micro);
}
