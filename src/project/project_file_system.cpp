/*
 * Puts projects on disk and takes them back, either as plain JSON or as a ZIP archive holding the
 * JSON document and possibly an image, and writes images to temporary files. Archive reads open
 * the file anew on each call, locate the member, compare its declared size with the limits, then
 * stream it through read_member, which holds it to that size. Saves build a file beside the target
 * and swap it in at the end, so a failure before the swap leaves the previous project as it was.
 * Reasons travel through optional out-parameters next to the return value. The one shared state is
 * the hook that injects write failures.
 */
#include "project/project_file_system.h"

#include "foundation/constants.h"
#include "foundation/json_errors.h"
#include "foundation/logger.h"
#include "foundation/platform_file.h"
#include "project/project_serializer.h"
#include "project/record.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace project_file_system {

namespace {

// Where the save's bar stands while the archive is written at its close (percent), and how
// often libzip tells its progress meanwhile (a fraction of the work).
constexpr int WRITE_PROGRESS_FROM = 60;
// Stops short of 100 because flushing and replacing the file still follow the close.
constexpr int WRITE_PROGRESS_TO = 98;
constexpr double WRITE_PROGRESS_PRECISION = 0.01;

// A static inside the function is built at first use, so it is ready even for a caller that runs
// during static initialisation. No lock guards it: set the hook while no save is running.
WriteFaultHook &fault_hook()
{
    static WriteFaultHook hook;
    return hook;
}

// The injected failure of a step, or empty.
QString injected_fault(std::string_view step)
{
    // Both a missing hook and a hook that returns an empty text let the step go on.
    const WriteFaultHook &hook = fault_hook();
    return hook ? hook(step) : QString();
}

// Callers may pass null when they don't want the reason; the same holds for set_failure below.
void set_error(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// libzip takes UTF-8 names on Windows and the system's own encoding elsewhere.
QByteArray zip_path_name(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString zip_error_text(int code)
{
    // The text belongs to the error object, so it is copied into a QString before zip_error_fini
    // releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString archive_error_text(zip_t *archive)
{
    // The text belongs to the archive and tells of its latest error: read it right after the
    // failed call and before the archive is closed or discarded.
    return QString::fromLocal8Bit(zip_strerror(archive));
}

void set_failure(ReadFailure *failure, ErrorKind kind, const QString &reason, const QString &detail = {})
{
    if (failure)
        *failure = { kind, reason, detail };
}

// libzip's error codes in French; its own English text goes with them as the detail.
QString zip_error_french(int code)
{
    switch (code) {
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("archive en plusieurs volumes, non prise en charge");
    case ZIP_ER_SEEK:
        return QStringLiteral("erreur de positionnement dans le fichier");
    case ZIP_ER_READ:
        return QStringLiteral("erreur de lecture du fichier");
    case ZIP_ER_CRC:
        return QStringLiteral("données endommagées, la somme de contrôle ne correspond pas");
    case ZIP_ER_NOENT:
        return QStringLiteral("fichier introuvable");
    case ZIP_ER_OPEN:
        return QStringLiteral("le fichier ne peut pas être ouvert");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("données compressées endommagées");
    case ZIP_ER_MEMORY:
        return QStringLiteral("mémoire insuffisante");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("méthode de compression non prise en charge");
    case ZIP_ER_EOF:
        return QStringLiteral("archive tronquée");
    case ZIP_ER_NOZIP:
        return QStringLiteral("le fichier n'est pas une archive ZIP");
    case ZIP_ER_INCONS:
        return QStringLiteral("archive incohérente ou tronquée");
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("chiffrement non pris en charge");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("archive protégée par un mot de passe");
    default:
        break;
    }
    // A code without a sentence of its own still shows its number, so the user can report it.
    return QStringLiteral("erreur de l'archive (code %1)").arg(code);
}

// Sorts libzip's codes into the kinds the interface knows. What is not named here counts as a
// damaged archive, including a wrong checksum, a file that is no ZIP, an unsupported compression
// and a password.
ErrorKind zip_error_kind(int code)
{
    switch (code) {
    case ZIP_ER_NOENT:
        return ErrorKind::FileNotFound;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return ErrorKind::OperatingSystem;
    case ZIP_ER_MEMORY:
        return ErrorKind::OutOfMemory;
    default:
        break;
    }
    return ErrorKind::DamagedArchive;
}

void set_zip_failure(ReadFailure *failure, int code)
{
    set_failure(failure, zip_error_kind(code), zip_error_french(code), zip_error_text(code));
}

// For failures on an archive that is already open, where the code lies in the archive;
// set_zip_failure serves those of zip_open, which leaves no archive to ask.
void set_archive_failure(ReadFailure *failure, zip_t *archive)
{
    set_failure(failure, zip_error_kind(zip_error_code_zip(zip_get_error(archive))),
        zip_error_french(zip_error_code_zip(zip_get_error(archive))), archive_error_text(archive));
}

// Discarding closes the archive without writing its changes, so an early return while a save is
// being built writes nothing. After a successful zip_close the handle has to be released, as the
// archive is freed by then.
struct ArchiveCloser
{
    void operator()(zip_t *archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;

// A member must be closed before its archive. read_member keeps this handle local while its caller
// holds the archive, which gives that order.
struct MemberCloser
{
    void operator()(zip_file_t *file) const
    {
        if (file)
            zip_fclose(file);
    }
};
using MemberHandle = std::unique_ptr<zip_file_t, MemberCloser>;

// Opened read-only with libzip's consistency checks, so a truncated or contradictory
// central directory is refused here rather than met while reading.
ArchiveHandle open_for_reading(const QString &path, ReadFailure *failure)
{
    // Filled by zip_open only when it returns null.
    int code = 0;
    zip_t *archive = zip_open(zip_path_name(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        set_zip_failure(failure, code);
    return ArchiveHandle(archive);
}

// A member that is a plain file: not a folder entry and not a link.
bool is_regular_member(zip_t *archive, zip_uint64_t index, const char *name)
{
    // A null name is treated as an empty one, and neither is a regular member.
    const std::string_view view(name ? name : "");
    if (view.empty() || view.back() == '/' || view.back() == '\\')
        return false;
    // Archives made on Unix keep the file mode in the upper 16 bits: attributes 0xA1FF0000 give
    // 0xA1FF, octal 120777, which is a link and is refused. For other systems those bits have no
    // such meaning, so the name alone decides.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        const mode_t mode = mode_t(attributes >> 16);
        if (S_ISLNK(mode) || S_ISDIR(mode))
            return false;
    }
    return true;
}

// Index of the regular member of exactly that name, or -1.
zip_int64_t find_member(zip_t *archive, const char *name)
{
    // Without flags the match heeds case and folders: "a/x.png" is not found when "x.png" is asked
    // for.
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0)
        return -1;
    const char *stored = zip_get_name(archive, zip_uint64_t(index), ZIP_FL_ENC_RAW);
    // A folder or link of the right name is reported as absent, like a name that isn't there.
    return is_regular_member(archive, zip_uint64_t(index), stored) ? index : -1;
}

// The size the archive claims for the member, known before anything is decompressed. Callers check
// it against their limit first, then pass it to read_member as the exact length to expect.
std::optional<zip_uint64_t> declared_size(zip_t *archive, zip_uint64_t index, ReadFailure *failure)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        set_archive_failure(failure, archive);
        return std::nullopt;
    }
    return stat.size;
}

// Reads the member whole, in chunks handed to sink; refuses a member that yields more or
// fewer bytes than it declared (libzip checks the CRC at the end of the data).
bool read_member(zip_t *archive, zip_uint64_t index, zip_uint64_t size,
    const std::function<bool(const char *, qint64)> &sink, ReadFailure *failure)
{
    MemberHandle member(zip_fopen_index(archive, index, 0));
    if (!member) {
        set_archive_failure(failure, archive);
        return false;
    }
    // One chunk of 64 KiB is held at a time, whatever the size of the member; what is kept beyond
    // that is up to the sink.
    char buffer[1 << 16];
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t count = zip_fread(member.get(), buffer, sizeof buffer);
        if (count < 0) {
            // Errors met while reading are kept on the member, not on the archive, so
            // set_archive_failure would not find this one.
            const int code = zip_error_code_zip(zip_file_get_error(member.get()));
            set_failure(failure, zip_error_kind(code), zip_error_french(code),
                QString::fromLocal8Bit(zip_file_strerror(member.get())));
            return false;
        }
        // Only a count of zero ends the loop, not reaching the declared size: surplus bytes and a
        // wrong checksum show up just at the end of the data.
        if (count == 0)
            break;
        total += zip_uint64_t(count);
        // Checked before the sink is called, so it never receives a byte beyond the declared size.
        // A member of 100,000 bytes can come as 65,536 and then 34,464; one byte more fails here.
        if (total > size) {
            set_failure(failure, ErrorKind::DamagedArchive, QStringLiteral("membre plus long que sa taille déclarée"));
            return false;
        }
        if (!sink(buffer, count)) {
            set_failure(failure, ErrorKind::OperatingSystem, QStringLiteral("écriture du membre impossible"));
            return false;
        }
    }
    if (total != size) {
        set_failure(failure, ErrorKind::DamagedArchive, QStringLiteral("membre tronqué"));
        return false;
    }
    return true;
}

// Whether the name can be joined to a folder and stay directly inside it. "..", "a/b", "a\b" and
// "C:x" are all refused, on every platform, since an archive may come from another system.
bool is_plain_file_name(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

// Deepest nesting of arrays and objects, counted without parsing; stops once past limit.
int nesting_depth(const QByteArray &text, int limit)
{
    // Brackets inside strings don't count, and an escaped quote doesn't end a string:
    // {"a":[1,"]"]} gives 2. Comparing single bytes is enough for UTF-8, where no byte of a longer
    // character equals an ASCII one. Faulty JSON is not reported here but left to the parser.
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                // One level past the limit settles the matter, so the result is at most limit + 1:
                // with a limit of 2, "[[[[" returns 3 at the third bracket.
                if (deepest > limit)
                    return deepest;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// A fresh name "<prefix>_<8 random>.<suffix>" in the folder (the system's temporary folder
// when empty), the folder made if need be.
std::optional<QString> new_temp_file_path(
    const QString &folder, const QString &prefix, const QString &suffix, QString *error)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    if (!QDir().mkpath(dir)) {
        set_error(error, QStringLiteral("dossier %1 impossible à créer").arg(QDir::toNativeSeparators(dir)));
        return std::nullopt;
    }
    // The three texts are put in at one go, so a "%2" within the prefix stays as it is. The suffix
    // comes without its dot. Only the name is made here; the caller creates the file.
    return QDir(dir).filePath(QStringLiteral("%1_%2.%3").arg(prefix, new_record_id().left(8), suffix));
}

} // namespace

// An empty function switches the injection off again.
void set_write_fault_hook(WriteFaultHook hook)
{
    fault_hook() = std::move(hook);
}

QString size_message(qint64 size, qint64 limit, const QString &what)
{
    // The sizes are in units of 1024 × 1024 bytes with one decimal: 52,428,800 shows as 50.0. A
    // file only a few bytes over the limit therefore shows the same figure twice.
    return QStringLiteral("%1 trop volumineux (%2 MB, maximum %3 MB)")
        .arg(what, QString::number(double(size) / (1024.0 * 1024.0), 'f', 1),
            QString::number(double(limit) / (1024.0 * 1024.0), 'f', 1));
}

// The member keeps only the suffix of the original file, as written: "etage.final.JPG" gives the
// stem followed by ".JPG". An empty path gives a PNG name, which suits an image held in memory, as
// create_project_zip encodes it as PNG.
QString get_image_filename_from_path(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("background_image.png");
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not a suffix.
    if (dot <= 0)
        return QString::fromLatin1(IMAGE_MEMBER_STEM);
    return QString::fromLatin1(IMAGE_MEMBER_STEM) + name.mid(dot);
}

std::optional<QString> save_image_to_temp(
    const QImage &image, const QString &folder, const QString &prefix, QString *error)
{
    if (image.isNull()) {
        set_error(error, QStringLiteral("aucune image"));
        return std::nullopt;
    }
    const std::optional<QString> target = new_temp_file_path(folder, prefix, QStringLiteral("png"), error);
    if (!target)
        return std::nullopt;
    const QString path = *target;
    // QSaveFile writes elsewhere and takes the final name only at commit, so a failed write leaves
    // no partial image under the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        set_error(error, file.errorString());
        return std::nullopt;
    }
    QImageWriter writer(&file, "png");
    writer.setOptimizedWrite(true);
    if (!writer.write(image)) {
        set_error(error, writer.errorString());
        file.cancelWriting();
        return std::nullopt;
    }
    // Errors such as a full disk may show only here, so the path is returned only once the commit
    // has succeeded.
    if (!file.commit()) {
        set_error(error, file.errorString());
        return std::nullopt;
    }
    return path;
}

// Stores the bytes as they are, without decoding them, so the format and quality of the image are
// kept. The suffix has to match that format, as nothing here checks it.
std::optional<QString> save_encoded_image_to_temp(
    const QByteArray &data, const QString &folder, const QString &prefix, const QString &suffix, QString *error)
{
    if (data.isEmpty()) {
        set_error(error, QStringLiteral("aucune image"));
        return std::nullopt;
    }
    const std::optional<QString> target = new_temp_file_path(folder, prefix, suffix, error);
    if (!target)
        return std::nullopt;
    const QString path = *target;
    QSaveFile file(path);
    // The order matters: a write that comes up short stops the chain before the commit, and the
    // unfinished file is dropped with the QSaveFile.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        set_error(error, file.errorString());
        return std::nullopt;
    }
    return path;
}

void remove_interrupted_save_leftovers(const QString &zip_path, const QDateTime &started)
{
    // libzip writes an archive into "<archive>.XXXXXX" and renames it at close, so a save
    // killed meanwhile leaves "<target>.tmp.XXXXXX" behind, as large as the project.
    const QFileInfo target(zip_path);
    // For "maison.qvproj" this finds "maison.qvproj.tmp.a1B2c3" but not "maison.qvproj.tmp.a1B2",
    // whose last part is too short, nor the ".tmp" file itself.
    const QString prefix = target.fileName() + QStringLiteral(".tmp.");
    static const QRegularExpression random_part(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QDir folder = target.absoluteDir();
    // Names only, compared here: a wildcard filter would read brackets in the name as a set.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &name : names) {
        // Exactly this file's pattern; a newer one belongs to a save running right now.
        if (!name.startsWith(prefix) || !random_part.match(name.mid(prefix.size())).hasMatch())
            continue;
        const QFileInfo entry(folder.filePath(name));
        // Links are left alone, and so is a file modified at the very moment the save began, as
        // the comparison is strict.
        if (entry.isSymLink() || !(entry.lastModified() < started))
            continue;
        // A file that can't be removed is only logged, since the save it follows has already
        // succeeded.
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
        else
            logger().warning(QStringLiteral("Impossible de supprimer le reste d'une sauvegarde interrompue : %1")
                                 .arg(QDir::toNativeSeparators(entry.absoluteFilePath())));
    }
    if (removed > 0)
        logger().info(QStringLiteral("%1 reste(s) de sauvegarde interrompue supprimé(s) pour %2")
                          .arg(removed)
                          .arg(QDir::toNativeSeparators(zip_path)));
}

// Builds the archive in "<target>.tmp", then flushes it and moves it over the target. The image
// comes from image_path if there is one, otherwise from the QImage; with neither, the archive
// holds only the document and member_name is unused.
bool create_project_zip(const QString &zip_path, const QByteArray &json_text, const QString &image_path,
    const QImage &image, const QString &member_name, const ProgressCallback &progress, QString *error,
    int *system_error)
{
    // Taken before the archive is begun, so the cleanup at the end spares files modified since
    // then.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const QString temp_path = zip_path + QStringLiteral(".tmp");
    int number = 0;
    // The common way out for failures. It passes on the number as it stands, so a step that knows
    // the system's error must set it before calling; otherwise the caller gets 0.
    const auto fail = [&](const QString &reason) {
        set_error(error, reason);
        if (system_error)
            *system_error = number;
        QFile::remove(temp_path);
        return false;
    };
    // The system's error number behind a failure of libzip, when it comes from the system.
    const auto archive_number = [](zip_t *archive) {
        zip_error_t *failure = zip_get_error(archive);
        return zip_error_system_type(failure) == ZIP_ET_SYS ? zip_error_code_system(failure) : 0;
    };
    const auto step = [&](int value) {
        if (progress)
            progress(value);
    };

    int code = 0;
    // ZIP_TRUNCATE ignores the content of a ".tmp" left by an earlier attempt, so old members
    // don't slip into the new archive.
    ArchiveHandle archive(zip_open(zip_path_name(temp_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        return fail(zip_error_text(code));

    const auto add_member = [&](const QString &name, zip_source_t *source) -> bool {
        if (!source)
            return false;
        const zip_int64_t index
            = zip_file_add(archive.get(), name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // The archive takes over the source only when the add succeeds; after a failure it is
        // still ours to free.
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        return zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 6) == 0;
    };

    QString fault = injected_fault("project.json");
    if (!fault.isEmpty())
        return fail(fault);
    // libzip reads the buffer only at close; json_text outlives it.
    if (!add_member(QString::fromLatin1(PROJECT_JSON_MEMBER),
            zip_source_buffer(archive.get(), json_text.constData(), zip_uint64_t(json_text.size()), 0)))
        return fail(archive_error_text(archive.get()));
    step(55);

    // Declared at this level and not in the branch that fills it: libzip reads the bytes at the
    // close, and they have to exist until then.
    QByteArray encoded;
    fault = injected_fault("image");
    if (!fault.isEmpty())
        return fail(fault);
    // A file is added as it is, in its own format. It too is read at the close, so it must stay in
    // place until then.
    if (!image_path.isEmpty()) {
        if (!add_member(member_name, zip_source_file(archive.get(), zip_path_name(image_path).constData(), 0, 0)))
            return fail(archive_error_text(archive.get()));
    } else if (!image.isNull()) {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setOptimizedWrite(true);
        if (!writer.write(image))
            return fail(QStringLiteral("encodage PNG impossible\u00a0: %1").arg(writer.errorString()));
        buffer.close();
        if (!add_member(
                member_name, zip_source_buffer(archive.get(), encoded.constData(), zip_uint64_t(encoded.size()), 0)))
            return fail(archive_error_text(archive.get()));
    }
    step(WRITE_PROGRESS_FROM);

    // The archive is compressed and written at its close: the bar follows it there, from
    // WRITE_PROGRESS_FROM to WRITE_PROGRESS_TO, as libzip tells its progress.
    struct WriteProgress
    {
        // Holds a pointer to the caller's function and the highest value told so far. libzip keeps
        // the address of this object, so it must live through the close.
        const ProgressCallback *progress;
        int shown;
    } written { &progress, WRITE_PROGRESS_FROM };
    if (progress) {
        zip_register_progress_callback_with_state(
            archive.get(), WRITE_PROGRESS_PRECISION,
            [](zip_t *, double done, void *state) {
                auto *told = static_cast<WriteProgress *>(state);
                // Halfway, 0.5 of the 38 points gives 60 + 19 = 79. At 0.51 the result is still 79
                // and is not told again, so the bar never moves back or repeats a value.
                const int value = WRITE_PROGRESS_FROM
                    + int(std::clamp(done, 0.0, 1.0) * (WRITE_PROGRESS_TO - WRITE_PROGRESS_FROM));
                if (value > told->shown) {
                    told->shown = value;
                    (*told->progress)(value);
                }
            },
            nullptr, &written);
    }

    fault = injected_fault("close");
    if (!fault.isEmpty())
        return fail(fault);
    // All the reading, compressing and writing happens in this call, so most failures of a source
    // or of the disk come out here. On failure the archive stays open and the handle still owns
    // it.
    if (zip_close(archive.get()) != 0) {
        number = archive_number(archive.get());
        // The progress state is destroyed before the archive handle, being declared after it. The
        // callback is removed so that discarding the archive can't reach it.
        zip_register_progress_callback_with_state(archive.get(), 0.0, nullptr, nullptr, nullptr);
        return fail(archive_error_text(archive.get()));
    }
    // zip_close has freed the archive; without the release the handle would free it a second time.
    archive.release();
    step(WRITE_PROGRESS_TO);

    fault = injected_fault("flush");
    QString reason;
    if (!fault.isEmpty())
        return fail(fault);
    // Flushed before the replacement, so that the target's name is not given to content the system
    // has yet to write.
    if (!flush_file_to_disk(temp_path, &reason, &number))
        return fail(reason);

    fault = injected_fault("replace");
    if (!fault.isEmpty())
        return fail(fault);
    // Until this call the target has not been touched, so every failure above leaves the previous
    // project in place.
    if (!replace_file(temp_path, zip_path, &reason, &number))
        return fail(reason);
    // Done only after the new file is in place; whatever happens in the cleanup, the save counts
    // as successful.
    remove_interrupted_save_leftovers(zip_path, started);
    step(100);
    return true;
}

// Writes the document as plain JSON, without an archive. If it can't be turned into text, the
// exception becomes the error text and system_error keeps the value it had.
bool write_project_file(const QString &path, const Json &document, QString *error, int *system_error)
{
    QByteArray text;
    try {
        text = project_serializer::to_json_text(document);
    } catch (const std::exception &e) {
        set_error(error, QString::fromUtf8(e.what()));
        return false;
    }
    // A number other than zero fails the write before the file is opened, with the system's own
    // text for that number.
    if (const int injected = write_fault(path)) {
        set_error(error, system_error_text(injected));
        if (system_error)
            *system_error = injected;
        return false;
    }
    QSaveFile file(path);
    // The previous file stays until the commit, so a failed open or a short write doesn't harm it.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        set_error(error, file.errorString());
        // QSaveFile gives a text but no system number, so the number is sought separately from the
        // path and the size.
        if (system_error)
            *system_error = diagnose_write_failure(path, text.size());
        return false;
    }
    return true;
}

// Valid means only that the archive opens and has a regular document member; the document is
// neither read nor parsed.
ZipCheck validate_project_zip_structure(const QString &archive_path)
{
    ReadFailure failure;
    const ArchiveHandle archive = open_for_reading(archive_path, &failure);
    if (!archive)
        return { false, QStringLiteral("Erreur lors de la lecture de l'archive\u00a0: ") + failure.reason, 0, {},
            failure.detail };
    const zip_int64_t document = find_member(archive.get(), PROJECT_JSON_MEMBER);
    if (document < 0)
        return { false, QStringLiteral("Le fichier 'project.json' est introuvable dans l'archive."), 0, {}, {} };
    ZipCheck check { true, {}, 0, {}, {} };
    // Cut to one past the limit, so that a huge claimed size fits in a qint64 and still counts as
    // too large. A size that can't be had leaves 0 and does not make the archive invalid.
    if (const auto size = declared_size(archive.get(), zip_uint64_t(document), nullptr))
        check.document_size = qint64(std::min<zip_uint64_t>(*size, zip_uint64_t(MAX_PROJECT_ZIP_SIZE) + 1));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Looks at the first 64 entries at most and stops at the first fitting name, so an archive
    // with very many entries costs little.
    for (zip_int64_t i = 0; i < count && i < 64; ++i) {
        const char *raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw || !is_regular_member(archive.get(), zip_uint64_t(i), raw))
            continue;
        const QString name = QString::fromUtf8(raw);
        // Only names that extract_archive_member would accept are proposed.
        if (name.startsWith(QLatin1String(IMAGE_MEMBER_STEM)) && is_plain_file_name(name)) {
            check.likely_image_member = name;
            break;
        }
    }
    return check;
}

std::optional<QByteArray> read_archive_document(const QString &archive_path, ReadFailure *failure)
{
    // A missing file measures 0 and passes this check; opening it below then reports that it was
    // not found.
    const qint64 archive_size = QFileInfo(archive_path).size();
    if (archive_size > MAX_PROJECT_ZIP_SIZE) {
        set_failure(failure, ErrorKind::LimitReached,
            size_message(archive_size, MAX_PROJECT_ZIP_SIZE, QStringLiteral("Fichier ZIP")));
        return std::nullopt;
    }
    const ArchiveHandle archive = open_for_reading(archive_path, failure);
    if (!archive)
        return std::nullopt;
    const zip_int64_t index = find_member(archive.get(), PROJECT_JSON_MEMBER);
    if (index < 0) {
        set_failure(failure, ErrorKind::DamagedArchive, QStringLiteral("le membre est absent de l'archive"));
        return std::nullopt;
    }
    const auto size = declared_size(archive.get(), zip_uint64_t(index), failure);
    if (!size)
        return std::nullopt;
    // The size is the archive's own claim, so it is checked before memory is reserved for it.
    // read_member then refuses any bytes beyond it.
    if (*size > zip_uint64_t(MAX_PROJECT_JSON_SIZE)) {
        set_failure(failure, ErrorKind::LimitReached,
            size_message(qint64(*size), MAX_PROJECT_JSON_SIZE, QStringLiteral("Fichier JSON")));
        return std::nullopt;
    }
    QByteArray text;
    text.reserve(qsizetype(*size));
    if (!read_member(
            archive.get(), zip_uint64_t(index), *size,
            [&text](const char *data, qint64 count) {
                text.append(data, qsizetype(count));
                return true;
            },
            failure))
        return std::nullopt;
    return text;
}

// Missing means that the name is not a plain one or has no regular member, and leaves the failure
// untouched; Failed comes with a reason. The path is given out only on success.
MemberExtraction extract_archive_member(const QString &archive_path, const QString &member_name, const QString &folder,
    qint64 document_size, QString *out_path, ReadFailure *failure)
{
    if (!is_plain_file_name(member_name))
        return MemberExtraction::Missing;
    const ArchiveHandle archive = open_for_reading(archive_path, failure);
    if (!archive)
        return MemberExtraction::Failed;
    const QByteArray name = member_name.toUtf8();
    const zip_int64_t index = find_member(archive.get(), name.constData());
    if (index < 0)
        return MemberExtraction::Missing;
    const auto size = declared_size(archive.get(), zip_uint64_t(index), failure);
    if (!size)
        return MemberExtraction::Failed;
    const zip_uint64_t limit = zip_uint64_t(MAX_PROJECT_ZIP_SIZE);
    // The first test also guards the sum in the second against overflow. Document and image share
    // one limit: an image 10 bytes under it is refused with a document of 20 bytes. A negative
    // document size counts as 0.
    if (*size > limit || *size + zip_uint64_t(std::max<qint64>(document_size, 0)) > limit) {
        // The size shown is capped at four times the limit, which keeps the conversion to qint64
        // in range for any claimed value.
        set_failure(failure, ErrorKind::LimitReached,
            size_message(qint64(std::min(*size, limit * 4)), MAX_PROJECT_ZIP_SIZE, QStringLiteral("Fichier ZIP")));
        return MemberExtraction::Failed;
    }
    if (!QDir().mkpath(folder)) {
        set_failure(failure, ErrorKind::OperatingSystem,
            QStringLiteral("dossier %1 impossible à créer").arg(QDir::toNativeSeparators(folder)));
        return MemberExtraction::Failed;
    }
    const QString path = QDir(folder).filePath(member_name);
    QFile file(path);
    // A file of the same name already in the folder is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        set_failure(failure, ErrorKind::OperatingSystem,
            QStringLiteral("écriture dans le dossier temporaire impossible"), file.errorString());
        return MemberExtraction::Failed;
    }
    const bool ok = read_member(
        archive.get(), zip_uint64_t(index), *size,
        [&file](const char *data, qint64 count) { return file.write(data, count) == count; }, failure);
    // Closing writes out what is still buffered, so an error may appear only now; it is tested
    // after the close for that reason.
    file.close();
    if (!ok || file.error() != QFileDevice::NoError) {
        // When read_member failed, it has already given the more exact reason, which must not be
        // replaced.
        if (ok)
            set_failure(failure, ErrorKind::OperatingSystem,
                QStringLiteral("écriture dans le dossier temporaire impossible"), file.errorString());
        // An incomplete file is not left for a later reader to take for the image.
        QFile::remove(path);
        return MemberExtraction::Failed;
    }
    if (out_path)
        *out_path = path;
    return MemberExtraction::Extracted;
}

std::optional<Json> parse_project_json(const QByteArray &text, ReadFailure *failure)
{
    // Counted on the text first, so a document nested too deeply never becomes a Json tree.
    // Exactly the limit is still accepted.
    if (nesting_depth(text, MAX_JSON_NESTING) > MAX_JSON_NESTING) {
        set_failure(failure, ErrorKind::InvalidDocument,
            QStringLiteral("document JSON imbriqué sur plus de %1 niveaux").arg(MAX_JSON_NESTING));
        return std::nullopt;
    }
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception &e) {
        // The reason is worded from the text and the parser's exception, whose own message goes
        // along as the detail. Other exceptions, such as a lack of memory, pass on to the caller.
        set_failure(failure, ErrorKind::JsonSyntax, json_syntax_reason(text, e), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<Json> read_project_file(const QString &path, ReadFailure *failure)
{
    QFile file(path);
    // A folder is refused here too, with the same answer as a path that doesn't exist.
    if (!QFileInfo(path).isFile()) {
        set_failure(failure, ErrorKind::FileNotFound, QStringLiteral("le fichier n'existe pas"));
        return std::nullopt;
    }
    const qint64 size = QFileInfo(path).size();
    // Turns a large file away by its measured size, before any of it is read into memory.
    if (size > MAX_PROJECT_JSON_SIZE) {
        set_failure(failure, ErrorKind::LimitReached,
            size_message(size, MAX_PROJECT_JSON_SIZE, QStringLiteral("Fichier JSON")));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // A refused permission gets a kind of its own, so it can be told apart from other failures
        // to open.
        set_failure(failure,
            file.error() == QFileDevice::PermissionsError ? ErrorKind::PermissionDenied : ErrorKind::OperatingSystem,
            QStringLiteral("le fichier ne peut pas être ouvert"), file.errorString());
        return std::nullopt;
    }
    // Read at most one byte past the limit, in case the file grew since it was measured.
    const QByteArray text = file.read(MAX_PROJECT_JSON_SIZE + 1);
    if (text.size() > MAX_PROJECT_JSON_SIZE) {
        set_failure(failure, ErrorKind::LimitReached,
            size_message(text.size(), MAX_PROJECT_JSON_SIZE, QStringLiteral("Fichier JSON")));
        return std::nullopt;
    }
    // A failed read can return fewer bytes without saying so; checking the error keeps a partial
    // text from being reported as faulty JSON.
    if (file.error() != QFileDevice::NoError) {
        set_failure(
            failure, ErrorKind::OperatingSystem, QStringLiteral("erreur de lecture du fichier"), file.errorString());
        return std::nullopt;
    }
    return parse_project_json(text, failure);
}

} // namespace project_file_system
