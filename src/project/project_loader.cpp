/*
 * Opens a saved project, either a packaged archive or a plain JSON file with its image beside it,
 * and hands the result to the project manager. Both paths validate the file, read and migrate the
 * document, find and decode the background image, then build the loaded project and apply it as
 * the last step, so a refusal before that leaves the open project in place. Failures already
 * explained to the user return false, while exceptions are caught in the two public load functions
 * and reported there. The packaged path also extracts into a staging folder, which its caller
 * removes unless the load has cleared the name.
 */
#include "project/project_loader.h"

#include "foundation/app_errors.h"
#include "foundation/constants.h"
#include "foundation/error_classification.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "foundation/validators.h"
#include "project/background_renderer.h"
#include "project/image_reading.h"
#include "project/project_file_system.h"
#include "project/project_io.h"
#include "project/project_manager.h"
#include "project/record.h"
#include "project/record_conversions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>

namespace project_loader {

namespace {

const QString OPENING = QStringLiteral("l'ouverture du projet");

// Builds the error from a text and a kind given by the caller, for refusals that come with no
// ReadFailure; refuse_unreadable serves those that do.
void report(
    ProjectManager &pm, const QString &text, ErrorKind kind, const QString &title, const QString &operation = OPENING)
{
    emit pm.project_signals->request_error_display(UserError::from_message(text, kind), operation, title);
}

// The box's title for a file or member that could not be read; none lets the failure's
// case name it ("Archive corrompue", "Fichier projet corrompu", "Image invalide").
QString unreadable_title(const ReadFailure &failure)
{
    switch (failure.kind) {
    case ErrorKind::LimitReached:
        return QStringLiteral("Fichier trop volumineux");
    case ErrorKind::InvalidDocument:
        return QStringLiteral("Fichier de projet invalide");
    default:
        break;
    }
    return {};
}

// Logs the refusal and tells the user why, once: what could not be read (a noun phrase) and
// the reader's reason.
void refuse_unreadable(ProjectManager &pm, const QString &log_text, const QString &what, const ReadFailure &failure)
{
    // The two parts are joined with nothing between them, so log_text has to end with its own
    // separator, as in "Erreur ... : ".
    logger().error(log_text + failure.logged());
    emit pm.project_signals->request_error_display(unreadable_error(what, failure), OPENING, unreadable_title(failure));
}

// The member or file named in a box: plain quotes, as the other texts of the reader.
QString named(const QString &noun, const QString &name)
{
    // Both values are substituted in one call: with chained arg() calls, a file name that itself
    // contains "%2" would be taken for a placeholder.
    return QStringLiteral("%1 '%2'").arg(noun, name);
}

// Keeps the prefix from appearing twice when the validator's message already starts with it:
// "Chemin invalide : x" stays as it is, while "x" becomes "Chemin invalide : x".
QString with_prefix(const QString &prefix, const QString &message)
{
    return message.startsWith(prefix) ? message : prefix + message;
}

// An absent member and a member that is not a string both give an empty string, which the callers
// treat as "no image named".
QString text_member(const Json &document, const char *key)
{
    const auto it = document.find(key);
    if (it == document.end() || !it->is_string())
        return {};
    // get_ref throws on a value of another type, so the is_string test above has to come first.
    return record_conversion::to_qstring(it->get_ref<const std::string &>());
}

// Migrates and checks the structure; false after reporting an invalid structure.
bool prepare_document(ProjectManager &pm, Json &document, const QString &path)
{
    // Migration changes the document in place and runs before the check, so the structure is
    // judged in its migrated form and the callers go on with that same form.
    migrate_project_data(document);
    const auto check = validate_project_json_structure(document);
    if (check.valid)
        return true;
    const QString message = check.message.value_or(QString());
    logger().error(QStringLiteral("Structure JSON invalide dans %1: %2").arg(path, message));
    report(pm, QStringLiteral("Structure JSON invalide\u00a0: ") + message, ErrorKind::InvalidDocument,
        QStringLiteral("Fichier de projet invalide"));
    return false;
}

// Removes everything in folder except the entry named keep.
void clear_folder_except(const QString &folder, const QString &keep)
{
    QDir dir(folder);
    // A folder that does not exist yet is created, so the caller can move files into it straight
    // afterwards.
    if (!dir.exists()) {
        QDir().mkpath(folder);
        return;
    }
    // Hidden entries are listed too, because staging folders have names that start with a dot;
    // without that flag, ones left by an earlier load would stay on systems where the dot hides
    // them.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // An empty keep matches no entry, so everything goes when the load used no staging folder.
        if (entry.fileName() == keep)
            continue;
        // isDir follows symbolic links, so a link to a folder is sent to QFile::remove: the link
        // goes and the contents of the folder it points to are not walked. An entry that cannot be
        // removed is only logged and the loop continues.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            logger().warning(QStringLiteral("Impossible de nettoyer le dossier temporaire: %1 non supprimé")
                                 .arg(QDir::toNativeSeparators(entry.absoluteFilePath())));
    }
}

// A folder of the temporary project folder that no other load uses.
QString fresh_staging_folder(const ProjectManager &pm)
{
    return QDir(pm.temp_project_dir()).filePath(QStringLiteral(".chargement_%1").arg(new_record_id().left(8)));
}

// The last component of a stored path, whichever separator it was written with.
QString last_component(const QString &path)
{
    // lastIndexOf gives -1 when the separator is absent. For "C:\plans\a.png" the two searches
    // give -1 and 8, so the text from index 9, "a.png", is returned; with no separator at all the
    // cut is -1 and the whole text comes back.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// A header that reads well may front a picture cut short: the picture is decoded, behind the
// loading dialog, before the open project is replaced, and shown afterwards without a second
// decode. False after a refusal, told. A picture above the large-picture threshold lands later,
// once the project is replaced; a refusal then leaves the project naming its picture (see
// ProjectManager::forget_unreadable_background).
bool decode_before_taking(ProjectManager &pm, const QString &log_text, const QString &what, const QString &image_path,
    std::optional<DecodedPhoto> &photo)
{
    // Returns true with photo still empty, so a true result does not mean that a decoded picture
    // is available.
    if (background_image::loads_later(ImageSource(image_path)))
        return true;
    photo = project_io::decode_photo_before_taking(pm, image_path, ImageOrientation::AsStored);
    if (!photo->picture.isNull())
        return true;
    // The reason is copied out before photo is reset, since the refusal text lives inside it.
    const QString reason
        = photo->refusal.isEmpty() ? QStringLiteral("l'image n'a pas pu être décodée") : photo->refusal;
    photo.reset();
    refuse_unreadable(pm, log_text, what, { ErrorKind::UnreadableImage, reason, QString() });
    return false;
}

// Sets staging as soon as a folder name is chosen, so that the caller can remove the folder after
// a refusal or an exception. On success staging is empty again.
bool packaged(ProjectManager &pm, const QString &path, QString &staging)
{
    const auto checked = validate_file_path(path, true);
    if (!checked.valid) {
        const QString text
            = with_prefix(QStringLiteral("Chemin invalide\u00a0: "), checked.message.value_or(QString()));
        logger().error(QStringLiteral("Projet packagé refusé %1: %2").arg(path, text));
        report(pm, text, ErrorKind::FileNotFound, QStringLiteral("Chemin Invalide"));
        return false;
    }
    const QString file = *checked.value;

    const auto zip_check = project_file_system::validate_project_zip_structure(file);
    if (!zip_check.valid) {
        report_damaged_archive(pm, file, zip_check);
        return false;
    }

    // The image is usually the larger member: it is extracted meanwhile the document is
    // read, into the staging folder, and kept only if the document names it.
    struct Extraction
    {
        project_file_system::MemberExtraction outcome = project_file_system::MemberExtraction::Missing;
        QString path;
        ReadFailure failure;
    };
    std::future<Extraction> early;
    const QString guessed = zip_check.likely_image_member;
    if (!guessed.isEmpty()) {
        staging = fresh_staging_folder(pm);
        // The lambda captures copies, so the worker shares no variable with this function. The
        // future of std::async waits for its task when destroyed: each early return below
        // therefore blocks until the extraction ends, and the caller deletes the staging folder
        // only once nothing writes to it.
        early = std::async(std::launch::async, [file, guessed, staging, size = zip_check.document_size] {
            Extraction result;
            result.outcome = project_file_system::extract_archive_member(
                file, guessed, staging, size, &result.path, &result.failure);
            return result;
        });
    }

    const QString document_member = named(QStringLiteral("Le fichier"), QStringLiteral("project.json"));
    ReadFailure failure;
    const auto text = project_file_system::read_archive_document(file, &failure);
    if (!text) {
        refuse_unreadable(
            pm, QStringLiteral("Erreur lors de l'extraction du ZIP %1: ").arg(file), document_member, failure);
        return false;
    }
    auto document = project_file_system::parse_project_json(*text, &failure);
    if (!document) {
        refuse_unreadable(pm, QStringLiteral("Erreur lors de la lecture du fichier %1/project.json: ").arg(file),
            document_member, failure);
        return false;
    }
    if (!prepare_document(pm, *document, file))
        return false;

    const QString image_filename = text_member(*document, "image_filename");
    QString image_path;
    bool image_missing = false;
    std::optional<DecodedPhoto> photo;
    Extraction extraction;
    if (early.valid()) {
        // get() waits for the worker and rethrows an exception raised there, which then reaches
        // the catch in load_packaged_project.
        extraction = early.get();
        // The guess was wrong, or the document names no image. The extracted file is dropped and
        // the outcome goes back to Missing, so nothing from the wrong member reaches the switch
        // below.
        if (image_filename != guessed) {
            if (!extraction.path.isEmpty())
                QFile::remove(extraction.path);
            extraction = Extraction();
        }
    }
    // Runs when there was no guess or a wrong one. If the guess was "a.png" and the document names
    // "b.png", a.png has just been deleted and b.png is extracted into the same staging folder.
    if (!image_filename.isEmpty() && image_filename != guessed) {
        if (staging.isEmpty())
            staging = fresh_staging_folder(pm);
        extraction.outcome = project_file_system::extract_archive_member(
            file, image_filename, staging, text->size(), &extraction.path, &extraction.failure);
    }
    if (!image_filename.isEmpty()) {
        image_path = extraction.path;
        const QString image_member = named(QStringLiteral("L'image"), image_filename);
        switch (extraction.outcome) {
        case project_file_system::MemberExtraction::Extracted:
            // A background that cannot be read refuses the open: the open project stays, and
            // the file keeps a picture that another machine may read.
            if (const auto unreadable = image_reading::probe_file(image_path)) {
                refuse_unreadable(pm, QStringLiteral("Image de fond illisible dans %1: ").arg(file), image_member,
                    { ErrorKind::UnreadableImage, unreadable->reason, unreadable->detail });
                return false;
            }
            if (!decode_before_taking(
                    pm, QStringLiteral("Image de fond illisible dans %1: ").arg(file), image_member, image_path, photo))
                return false;
            break;
        case project_file_system::MemberExtraction::Missing:
            // Not a refusal: the load goes on without a background, and the user is told once the
            // project has been built.
            image_missing = true;
            break;
        case project_file_system::MemberExtraction::Failed:
            refuse_unreadable(pm, QStringLiteral("Erreur lors de l'extraction du ZIP %1: ").arg(file), image_member,
                extraction.failure);
            return false;
        }
    }

    project_io::LoadProgress progress(pm, *document);
    // Built before the folder is cleared: if this throws, the temporary files of the open project
    // are still there.
    project_document::LoadedProject loaded = project_document::build_loaded_project(*document, progress.callback());

    // From here on the load succeeds: the folder takes the new project's files only.
    const QString staging_name = QFileInfo(staging).fileName();
    // The staging folder is spared because it still holds the extracted image.
    clear_folder_except(pm.temp_project_dir(), staging_name);
    if (!image_path.isEmpty()) {
        const QString settled = QDir(pm.temp_project_dir()).filePath(image_filename);
        // QFile::rename does not overwrite an existing file, so the clearing above must come
        // first: the previous project may have had an image of the same name.
        if (QFile::rename(image_path, settled)) {
            image_path = settled;
            // The same file under its settled name.
            if (photo && photo->file)
                photo->file->path = settled;
        } else {
            logger().warning(QStringLiteral("Image laissée dans %1").arg(QDir::toNativeSeparators(image_path)));
        }
    }
    // If the rename failed, the image is still in staging and image_path points to it, so the
    // folder is kept in that case.
    if (!staging.isEmpty() && (image_filename.isEmpty() || !QDir(staging).exists(image_filename)))
        QDir(staging).removeRecursively();
    // An empty name tells load_packaged_project to remove nothing, which matters when the image
    // had to stay in the staging folder.
    staging.clear();

    if (image_missing) {
        // Nothing on this computer can bring the member back: the advice is about copies.
        UserError missing = UserError::from_message(
            QStringLiteral("L'image '%1' est introuvable. Le plan sera chargé sans image de fond.").arg(image_filename),
            ErrorKind::FileNotFound);
        missing.advice = { QStringLiteral("Si vous avez une autre copie de ce projet (sauvegarde, clé USB, "
                                          "message), ouvrez-la plutôt"),
            QStringLiteral("Sinon, le plan et les annotations restent utilisables\u00a0: enregistrez-les sous un "
                           "autre nom pour garder le fichier d'origine") };
        emit pm.project_signals->request_error_display(
            missing, QStringLiteral("le chargement du projet"), QStringLiteral("Image Manquante"));
    }
    project_io::apply_loaded_project(pm, std::move(loaded), file, image_path, &progress, std::move(photo));
    return true;
}

// Refusals of the path or the size are thrown and reported by load_legacy_project; the other
// refusals are shown here, or were the user's own choice, and return false. No staging folder is
// used: the image is read where it lies.
bool legacy(ProjectManager &pm, const QString &path)
{
    const auto checked = validate_file_path(path, true);
    if (!checked.valid)
        throw FileNotFoundError(
            with_prefix(QStringLiteral("Chemin invalide\u00a0: "), checked.message.value_or(QString())));
    const QString file = *checked.value;
    // The size is checked before the file is read, so an oversized file is not loaded into memory
    // first.
    const auto size = validate_file_size(file, MAX_PROJECT_JSON_SIZE);
    if (!size.valid)
        throw LimitError(size.message.value_or(QStringLiteral("Fichier JSON trop volumineux")));

    ReadFailure failure;
    auto document = project_file_system::read_project_file(file, &failure);
    if (!document) {
        refuse_unreadable(pm, QStringLiteral("Erreur lors de la lecture du fichier %1: ").arg(file),
            named(QStringLiteral("Le fichier"), QFileInfo(file).fileName()), failure);
        return false;
    }
    if (!prepare_document(pm, *document, file))
        return false;

    const QString stored = text_member(*document, "image_path");
    QString image_path;
    std::optional<DecodedPhoto> photo;
    if (!stored.isEmpty()) {
        const QString folder = QFileInfo(file).absolutePath();
        const QString beside = QDir(folder).filePath(last_component(stored));
        // The stored path is tried first, then the same file name beside the project. With
        // "D:\plans\a.png" stored and the project moved to another folder, a.png in that folder is
        // found without asking the user.
        if (QFileInfo(stored).isFile())
            image_path = stored;
        else if (!last_component(stored).isEmpty() && QFileInfo(beside).isFile())
            image_path = beside;
        else {
            QWidget *parent = pm.dialog_parent();
            const bool locate = ask_yes_no(parent, QStringLiteral("Image manquante"),
                QStringLiteral("L'image de fond « %1 » est introuvable.\nVoulez-vous la localiser manuellement\u00a0?")
                    .arg(last_component(stored)),
                QStringLiteral("yes"));
            // Declining, or cancelling the file dialog below, gives up the whole load without an
            // error box, and the open project stays.
            if (!locate)
                return false;
            const QString chosen = get_open_file_name({ parent, QStringLiteral("Localiser l'image de fond"), folder,
                QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)") });
            if (chosen.isEmpty())
                return false;
            const auto valid = validate_file_path(chosen, true);
            if (!valid.valid) {
                show_error(parent, QStringLiteral("Chemin de fichier invalide"),
                    valid.message.value_or(QStringLiteral("Le chemin de fichier sélectionné n'est pas valide.")));
                return false;
            }
            image_path = *valid.value;
        }
        // Applies to an image found by any of the three routes, including one the user has just
        // picked.
        if (const auto unreadable = image_reading::probe_file(image_path)) {
            refuse_unreadable(pm, QStringLiteral("Image de fond illisible pour %1: ").arg(file),
                named(QStringLiteral("L'image de fond"), QFileInfo(image_path).fileName()),
                { ErrorKind::UnreadableImage, unreadable->reason, unreadable->detail });
            return false;
        }
        if (!decode_before_taking(pm, QStringLiteral("Image de fond illisible pour %1: ").arg(file),
                named(QStringLiteral("L'image de fond"), QFileInfo(image_path).fileName()), image_path, photo))
            return false;
    }

    project_io::LoadProgress progress(pm, *document);
    project_document::LoadedProject loaded = project_document::build_loaded_project(*document, progress.callback());
    project_io::apply_loaded_project(pm, std::move(loaded), file, image_path, &progress, std::move(photo));
    return true;
}

void report_failure(ProjectManager &pm, const QString &log_prefix, const QString &path, const UserError &error)
{
    // The second argument adds the exception's type name, which the first text leaves out.
    logger().error(QStringLiteral("%1 %2: %3").arg(log_prefix, path, error.message),
        QStringLiteral("%1: %2").arg(error.type_name, error.message));
    emit pm.project_signals->request_error_display(error, OPENING, QStringLiteral("Erreur de Chargement"));
}

} // namespace

void report_damaged_archive(ProjectManager &pm, const QString &path, const project_file_system::ZipCheck &check)
{
    const QString text = QStringLiteral("Archive ZIP invalide\u00a0: ") + check.message;
    // The ReadFailure is built only to format the log line as the other read failures do; the box
    // gets its message and detail separately.
    logger().error(QStringLiteral("Archive ZIP invalide %1: %2")
                       .arg(path, ReadFailure { ErrorKind::DamagedArchive, check.message, check.detail }.logged()));
    emit pm.project_signals->request_error_display(
        UserError::from_reason(text, check.detail, ErrorKind::DamagedArchive), OPENING,
        QStringLiteral("Archive Invalide"));
}

bool load_packaged_project(ProjectManager &pm, const QString &path)
{
    // Declared outside the try block so that the folder name survives an exception thrown partway
    // through the load.
    QString staging;
    bool loaded = false;
    try {
        loaded = packaged(pm, path, staging);
    } catch (const std::exception &e) {
        report_failure(
            pm, QStringLiteral("Erreur lors du chargement du projet packagé"), path, UserError::from_exception(e));
    }
    // A refused archive leaves nothing of itself behind.
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();
    return loaded;
}

bool load_legacy_project(ProjectManager &pm, const QString &path)
{
    try {
        // No cleanup follows, since this path creates no temporary folder of its own.
        return legacy(pm, path);
    } catch (const std::exception &e) {
        report_failure(
            pm, QStringLiteral("Erreur lors du chargement du projet legacy"), path, UserError::from_exception(e));
        return false;
    }
}

} // namespace project_loader
