/*
 * Keeps a short list of exports in memory as a JSON array and mirrors it to one file. The
 * constructor loads that file once, and whatever goes wrong there is logged and leaves an empty
 * list. Each added entry goes to the front, the list is cut to its limit and the whole file is
 * written anew.
 */
#include "project/export_history_manager.h"

#include "foundation/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>

namespace {

constexpr int MAX_JSON_DEPTH = 16;

} // namespace

ExportHistoryManager::ExportHistoryManager(const QString &folder)
    : file_path_(QDir(folder).filePath(QString::fromLatin1(FILE_NAME)))
{
    load();
}

void ExportHistoryManager::load()
{
    // Set first, so that each early return below leaves a valid empty array for add_export() to
    // insert into.
    history_ = Json::array();
    QFile file(file_path_);
    if (!file.exists())
        return;
    if (file.size() > MAX_FILE_BYTES) {
        logger().warning(QStringLiteral("Historique d'export trop volumineux, ignoré : %1")
                             .arg(QDir::toNativeSeparators(file_path_)));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        logger().warning(QStringLiteral("Historique d'export illisible : %1").arg(file.errorString()));
        return;
    }
    // The read is bounded as well, in case the file grows after its size was checked.
    const QByteArray text = file.read(MAX_FILE_BYTES + 1);
    try {
        // Called by the parser as it goes, so deep nesting stops the parse midway; the throw lands
        // in the catch below. A list of flat entries nests only two levels. Returning true keeps
        // the value.
        const auto depth_guard = [](int depth, Json::parse_event_t, Json &) {
            if (depth > MAX_JSON_DEPTH)
                throw std::runtime_error("imbrication trop profonde");
            return true;
        };
        Json parsed = Json::parse(text.constData(), text.constData() + text.size(), depth_guard);
        // Anything but a list cannot take a new first entry: the next export starts afresh.
        if (parsed.is_array())
            history_ = std::move(parsed);
        else
            logger().warning(QStringLiteral("Historique d'export sans liste, ignoré"));
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Historique d'export illisible : %1").arg(QString::fromUtf8(e.what())));
    }
}

void ExportHistoryManager::add_export(const QString &file_path, const QString &format, const QString &template_name)
{
    const QFileInfo info(file_path);
    if (!info.exists())
        return;
    Json entry = Json::object();
    entry["path"] = file_path.toStdString();
    entry["format"] = format.toStdString();
    entry["template"] = template_name.toStdString();
    entry["timestamp"] = current_timestamp().toStdString();
    entry["file_size"] = info.size();
    entry["filename"] = info.fileName().toStdString();
    // The same path exported twice gives two entries. The cut below also shortens a longer list
    // read from the file: 14 entries become 15, then 10.
    history_.insert(history_.begin(), std::move(entry));
    if (history_.size() > size_t(MAX_HISTORY))
        history_.erase(history_.begin() + MAX_HISTORY, history_.end());
    save();
}

void ExportHistoryManager::save() const
{
    // Invalid UTF-8 is written as replacement characters, where the default handler would throw.
    const std::string text = history_.dump(2, ' ', false, Json::error_handler_t::replace);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed open
    // or a short write skips commit(), so the previous file stays, while the new entry remains in
    // memory.
    QSaveFile file(file_path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        logger().warning(QStringLiteral("Impossible d'écrire l'historique d'export %1 : %2")
                             .arg(QDir::toNativeSeparators(file_path_), file.errorString()));
}

QString ExportHistoryManager::current_timestamp()
{
    using namespace std::chrono;
    // Split into whole seconds and a remainder: 1700000000123456 gives a fraction of 123456 and
    // 1700000000000 ms for the date. The fraction is padded to six digits, so 42 is written as
    // .000042.
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const qint64 fraction = micros % 1000000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch((micros - fraction) / 1000);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (fraction != 0)
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text;
}
