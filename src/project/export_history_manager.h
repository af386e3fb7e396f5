#pragma once

#include "foundation/json.h"

#include <QString>

// The short memory of successful exports, newest first, kept in export_history.json of the
// per-user folder. Each entry is a map {path, format, template, timestamp, file_size,
// filename}. Only ever added to; a file that cannot be read starts an empty history and a
// file that cannot be written is left as it was.
class ExportHistoryManager
{
public:
    static constexpr int MAX_HISTORY = 10;
    static constexpr const char *FILE_NAME = "export_history.json";
    // A history file above this size is not a history of ours: it is not parsed.
    static constexpr qint64 MAX_FILE_BYTES = 1024 * 1024;

    // Reads the file in folder (normally app_data_dir()).
    explicit ExportHistoryManager(const QString &folder);

    // Puts an entry for the file at file_path first and writes the file again; nothing
    // happens when no file exists there.
    void add_export(
        const QString &file_path, const QString &format, const QString &template_name = QStringLiteral("Personnalisé"));

    // A JSON array, newest first.
    const Json &history() const { return history_; }
    QString file_path() const { return file_path_; }

    // Local date and time in ISO 8601 without zone, with microseconds unless they are zero.
    static QString current_timestamp();

private:
    void load();
    void save() const;

    QString file_path_;
    Json history_ = Json::array();
};
