#pragma once

#include "foundation/json.h"
#include "project/read_failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// The files of a project: the archive written atomically, the two members read back
// under size limits, the JSON text parsed with a nesting bound, the temporary PNG of an
// image held only in memory. Failures come back as false with a French reason (a read's
// with its kind and the library's own words); nothing here shows a box.
namespace project_file_system {

inline constexpr const char *PROJECT_JSON_MEMBER = "project.json";
inline constexpr const char *IMAGE_MEMBER_STEM = "background_image";
// Deeper documents are refused before they are parsed: no record needs more (groups
// nest at most 32 deep, two JSON levels each) and a parser must not recurse without end.
inline constexpr int MAX_JSON_NESTING = 100;

using ProgressCallback = std::function<void(int value)>;

// Test seam: called at each step of an archive write ("project.json", "image", "close",
// "flush", "replace") before it runs; a non-empty return fails that step with it as the
// reason. Null (the default) injects nothing.
using WriteFaultHook = std::function<QString(std::string_view step)>;
void set_write_fault_hook(WriteFaultHook hook);

// "background_image" plus the path's suffix with its dot and case ("photo.JPG" gives
// "background_image.JPG"), "background_image" for a name without suffix, and
// "background_image.png" for an empty path.
QString get_image_filename_from_path(const QString &path);

// Writes the image as "<prefix>_<8 hex digits>.png" in folder (the system's temporary
// folder when empty); the written path, or nullopt with the reason in error.
std::optional<QString> save_image_to_temp(const QImage &image, const QString &folder,
    const QString &prefix = QStringLiteral("background_image"), QString *error = nullptr);
// The same for an encoded picture, as "<prefix>_<8 hex digits>.<suffix>".
std::optional<QString> save_encoded_image_to_temp(const QByteArray &data, const QString &folder, const QString &prefix,
    const QString &suffix, QString *error = nullptr);

// Builds the archive in "<zip_path>.tmp" beside the target: `project.json` from json_text,
// then under member_name the file at image_path when it is not empty, else image encoded
// as PNG when it is not null, else no image member; deflate level 6. The file is flushed
// to disk and only then takes the target's place. On failure the target is untouched, no
// ".tmp" remains, error holds the reason and system_error the system's error number behind
// it (0 when the failure is not the system's).
bool create_project_zip(const QString &zip_path, const QByteArray &json_text, const QString &image_path,
    const QImage &image, const QString &member_name, const ProgressCallback &progress = {}, QString *error = nullptr,
    int *system_error = nullptr);

// Deletes, beside zip_path, the partial archives that saves of that same file left when
// they were interrupted ("<name>.tmp.XXXXXX") and that were last written before started;
// any other file stays. Called by a successful create_project_zip.
void remove_interrupted_save_leftovers(const QString &zip_path, const QDateTime &started);

// The text form of a document written to path through a save file (replaced whole or not
// at all). Used by files other than the archive. A failure's cause, as the folder shows it
// (diagnose_write_failure), goes to system_error.
bool write_project_file(
    const QString &path, const Json &document, QString *error = nullptr, int *system_error = nullptr);

// The archive opens and lists a regular member named exactly "project.json". The message
// is "Le fichier 'project.json' est introuvable dans l'archive." or "Erreur lors de la
// lecture de l'archive : {error}", the error in French; detail then holds libzip's words.
struct ZipCheck
{
    bool valid = false;
    QString message;
    // Declared size of "project.json".
    qint64 document_size = 0;
    // The first regular member with a plain name starting "background_image", the image
    // member of every archive this program writes; empty when there is none. Lets the
    // image be extracted while the document is read.
    QString likely_image_member;
    QString detail;
};
ZipCheck validate_project_zip_structure(const QString &archive_path);

// The member "project.json" read into memory, after the archive's size and the member's
// declared size were checked against their limits.
std::optional<QByteArray> read_archive_document(const QString &archive_path, ReadFailure *failure = nullptr);

// Outcome of extracting the image member.
enum class MemberExtraction { Extracted, Missing, Failed };
// Extracts the one member named member_name (a plain file name; a name with folder parts,
// a folder entry or a link counts as missing) into folder, under the same name. Refused
// (Failed) when the member, or it plus document_size, exceeds the archive limit, or it
// cannot be read whole. out_path receives the written file.
MemberExtraction extract_archive_member(const QString &archive_path, const QString &member_name, const QString &folder,
    qint64 document_size, QString *out_path, ReadFailure *failure = nullptr);

// Parses a document: nesting beyond MAX_JSON_NESTING (an invalid document) and malformed
// text (a JSON syntax error, placed by line and column) are refused.
std::optional<Json> parse_project_json(const QByteArray &text, ReadFailure *failure = nullptr);
// The file checked against the document limit, read and parsed.
std::optional<Json> read_project_file(const QString &path, ReadFailure *failure = nullptr);

// "{what} trop volumineux ({size} MB, maximum {limit} MB)".
QString size_message(qint64 size, qint64 limit, const QString &what = QStringLiteral("Fichier"));

} // namespace project_file_system
