// The autosave file and the recovery of a session from it.
#include "project/project_io.h"

#include "foundation/app_errors.h"
#include "foundation/constants.h"
#include "foundation/error_classification.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/platform_file.h"
#include "foundation/user_errors.h"
#include "foundation/validators.h"
#include "foundation/write_failure.h"
#include "project/project_document.h"
#include "project/project_file_system.h"
#include "project/project_manager.h"
#include "project/project_serializer.h"
#include "project/record.h"
#include "project/record_conversions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace project_io {

namespace {

const QString RECOVERY = QStringLiteral("la récupération de la session");

// Which background the project has now, as the save would take it: the file at the image
// path when it exists, else the image held in memory. Empty when there is none.
QString background_key(ProjectManager &pm)
{
    const QString &path = pm.current_image_path();
    const QFileInfo file(path);
    if (pm.image_file_holds_picture())
        return QStringLiteral("file:%1:%2:%3")
            .arg(file.absoluteFilePath())
            .arg(file.size())
            .arg(file.lastModified().toMSecsSinceEpoch());
    if (!pm._original_pil_image_cache().isNull())
        return QStringLiteral("memory:%1").arg(pm._original_pil_image_cache().cacheKey());
    return {};
}

bool copy_file_atomically(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(4 * 1024 * 1024)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Writes the current background beside the autosave file under a fresh name; the name,
// or empty on failure (reason in error, the file that could not be written in failed_path).
QString write_background_copy(ProjectManager &pm, QString *error, QString *failed_path)
{
    const QString &path = pm.current_image_path();
    const bool from_file = pm.image_file_holds_picture();
    QString suffix = from_file ? QFileInfo(path).suffix() : QString();
    if (suffix.isEmpty() || suffix.contains(QLatin1Char('/')) || suffix.contains(QLatin1Char('\\')))
        suffix = QStringLiteral("png");
    const QString name = pm.autosave_slot()->copy_prefix() + new_record_id().left(8) + QLatin1Char('.')
        + (from_file ? suffix : QStringLiteral("png"));
    const QString target = QDir(pm.app_data_dir()).filePath(name);
    *failed_path = target;
    if (const int injected = write_fault(target)) {
        *error = system_error_text(injected);
        return {};
    }
    if (from_file)
        return copy_file_atomically(path, target, error) ? name : QString();
    // A background made from a file: the member a save would store (the file's kept bytes, or a
    // JPEG of the picture), never the picture as PNG when a JPEG can hold it.
    QString reason;
    if (const std::optional<photo_member::Member> member = pm.background_member(&reason)) {
        const QString member_name = QString::fromLatin1(AUTOSAVE_BACKGROUND_PREFIX) + new_record_id().left(8)
            + QLatin1Char('.') + member->extension;
        QSaveFile copy(QDir(pm.app_data_dir()).filePath(member_name));
        if (copy.open(QIODevice::WriteOnly) && copy.write(member->bytes) == member->bytes.size() && copy.commit())
            return member_name;
        reason = copy.errorString();
        logger().warning(QStringLiteral("Copie JPEG de la photo impossible pour l'autosave : %1").arg(reason));
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || !pm._original_pil_image_cache().save(&out, "PNG") || !out.commit()) {
        *error = out.errorString();
        return {};
    }
    return name;
}

QString text_member(const Json &document, const char *key)
{
    const auto it = document.find(key);
    if (it == document.end() || !it->is_string())
        return {};
    return record_conversion::to_qstring(it->get_ref<const std::string &>());
}

// The file name of the copy named by the autosave, when it is one of this slot's; empty
// otherwise.
QString recorded_copy_name(const ProjectManager &pm, const Json &document)
{
    const QString name = text_member(document, "background_copy");
    if (!pm.autosave_slot() || !pm.autosave_slot()->owns_copy(name))
        return {};
    return name;
}

// The copy named by the autosave, when it is one of ours and is there.
QString recorded_copy(const ProjectManager &pm, const Json &document)
{
    const QString name = recorded_copy_name(pm, document);
    if (name.isEmpty())
        return {};
    const QString path = QDir(pm.app_data_dir()).filePath(name);
    return QFileInfo(path).isFile() ? path : QString();
}

// The copy put where the project's other files live, so that the session uses it as any
// other background while the autosave's own copy stays untouched for a later recovery.
// Empty when it cannot be placed there.
QString settle_copy(const ProjectManager &pm, const QString &copy)
{
    const QString target
        = QDir(pm.temp_project_dir()).filePath(QStringLiteral("recovered_") + QFileInfo(copy).fileName());
    QFile::remove(target);
    if (QFile::copy(copy, target))
        return target;
    logger().warning(QStringLiteral("Impossible de copier l'image de fond récupérée dans %1")
                         .arg(QDir::toNativeSeparators(pm.temp_project_dir())));
    return {};
}

// The background of a restored session, and the autosave's copy it came from (empty when
// it came from elsewhere).
struct RecoveredBackground
{
    QString path;
    QString from_copy;
};

// The background of the restored session: the recorded file, else the autosave's own
// copy, else the one the user locates; an empty path to go on without background.
RecoveredBackground recovered_background(ProjectManager &pm, const Json &document)
{
    QString stored = text_member(document, "image_path");
    if (stored.startsWith(QLatin1String("embedded:")))
        stored.clear();
    if (!stored.isEmpty() && QFileInfo(stored).isFile())
        return { stored, {} };
    const QString copy = recorded_copy(pm, document);
    if (!copy.isEmpty()) {
        const QString settled = settle_copy(pm, copy);
        if (!settled.isEmpty())
            return { settled, QFileInfo(copy).fileName() };
    }
    if (stored.isEmpty())
        return {};

    QWidget *parent = pm.dialog_parent();
    const QFileInfo missing(stored);
    const bool locate = ask_yes_no(parent, QStringLiteral("Image manquante"),
        QStringLiteral("L'image de fond « %1 » est introuvable.\nVoulez-vous la localiser manuellement ou continuer "
                       "sans image\u00a0?")
            .arg(missing.fileName()),
        QStringLiteral("yes"));
    if (!locate)
        return {};
    const QString chosen = get_open_file_name({ parent, QStringLiteral("Localiser l'image de fond"),
        missing.absolutePath(), QString::fromLatin1(IMAGE_FILE_FILTER) });
    if (chosen.isEmpty())
        return {};
    const auto valid = validate_file_path(chosen, true);
    if (!valid.valid) {
        show_error(parent, QStringLiteral("Chemin de fichier invalide"),
            valid.message.value_or(QStringLiteral("Le chemin de fichier sélectionné n'est pas valide.")));
        return {};
    }
    return { *valid.value, {} };
}

} // namespace

void remove_autosave_background_copies(const ProjectManager &pm, const QString &keep)
{
    const AutosaveSlot *slot = pm.autosave_slot();
    if (!slot)
        return;
    const QDir folder(pm.app_data_dir());
    const QStringList names = folder.entryList(
        { QString::fromLatin1(AUTOSAVE_BACKGROUND_PREFIX) + QLatin1Char('*') }, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // Another window's copies belong to its own session.
        if (name == keep || !slot->owns_copy(name))
            continue;
        if (!QFile::remove(folder.filePath(name)))
            logger().warning(QStringLiteral("Erreur de suppression de la copie d'image de l'autosave: %1").arg(name));
    }
}

AutosaveSnapshot take_autosave_snapshot(ProjectManager &pm, const QString &background_copy)
{
    AutosaveSnapshot snapshot;
    snapshot.target = pm.autosave_file_path();
    // A photo its orientation tag turns comes back from the upright copy, not from its file.
    const QString &image_path = pm.current_image_path();
    const bool turned_photo = QFileInfo(image_path).isFile() && !pm.image_file_holds_picture();
    snapshot.image_path = image_path.isEmpty() || turned_photo ? QString() : image_path;
    snapshot.adjustments = pm.image_adjustment_settings();
    snapshot.layers = pm.layers();
    // The records are edited in place: the worker gets copies of its own.
    snapshot.plan_objects.reserve(pm.plan_objects().size());
    for (const std::shared_ptr<PlanRecord> &object : pm.plan_objects())
        snapshot.plan_objects.push_back(object->deep_copy());
    snapshot.annotations.reserve(pm.annotations().size());
    for (const std::shared_ptr<AnnotationRecord> &annotation : pm.annotations())
        snapshot.annotations.push_back(annotation->deep_copy());
    snapshot.background_copy = background_copy;
    return snapshot;
}

Json build_autosave_document(const AutosaveSnapshot &snapshot)
{
    // The project document's parts, in the autosave's own order and with its own keys.
    const Json project = project_serializer::serialize_project(QString::fromLatin1(CURRENT_VERSION), QString(),
        snapshot.adjustments, snapshot.layers, snapshot.plan_objects, snapshot.annotations);
    Json document = Json::object();
    document["version"] = AUTOSAVE_VERSION;
    document["image_path"]
        = snapshot.image_path.isEmpty() ? Json(nullptr) : Json(record_conversion::to_utf8(snapshot.image_path));
    document["image_adjustments"] = project.at("image_adjustments");
    document["layers"] = project.at("layers");
    document["plan_objects"] = project.at("plan_objects");
    document["annotations"] = project.at("annotations");
    document["background_copy"] = record_conversion::to_utf8(snapshot.background_copy);
    return document;
}

Json build_autosave_document(ProjectManager &pm, const QString &background_copy)
{
    return build_autosave_document(take_autosave_snapshot(pm, background_copy));
}

namespace {

// A write of the autosave that failed: the file, the system's words and number, the size.
struct AutosaveWriteFailure
{
    QString path;
    QString detail;
    int system_error = 0;
    qint64 bytes = 0;
};

// The first failure of a session is told, with its cause and what to do: from then on the
// work is not protected against a crash, which the user must know. Later ones are logged only.
void tell_autosave_failure_once(ProjectManager &pm, const AutosaveWriteFailure &failure)
{
    if (pm._autosave_failure_told)
        return;
    pm._autosave_failure_told = true;
    UserError error = describe_write_failure(
        failure.path, failure.detail, failure.system_error, failure.bytes, WriteTarget::ProgramFolder);
    error.reason = QStringLiteral("La sauvegarde automatique a échoué. ") + error.reason
        + QStringLiteral(" Tant qu'elle échoue, votre travail n'est pas protégé en cas de panne.");
    error.advice << QStringLiteral("En attendant, enregistrez votre projet (menu « Fichier ») : un projet "
                                   "enregistré ne craint pas la panne");
    emit pm.project_signals->request_error_display(
        error, QStringLiteral("la sauvegarde automatique"), QStringLiteral("Sauvegarde automatique impossible"));
}

} // namespace

namespace {

// A tick's write, from its preparation on the interface thread to its end there.
struct AutosaveJob
{
    AutosaveSnapshot snapshot;
    QString key;
    bool fresh_copy = false;
    AutosaveWriteFailure failure;
};

void log_autosave_failure(const QString &message)
{
    logger().error(QStringLiteral("Erreur lors de la sauvegarde automatique : %1").arg(message),
        QStringLiteral("OSError: %1").arg(message));
}

// The background's copy renewed when it changed, and the records' snapshot: what the write
// needs, taken on the interface thread. None when the copy could not be made (told).
std::optional<AutosaveJob> prepare_autosave(ProjectManager &pm)
{
    AutosaveJob job;
    try {
        // The copy is renewed before the document that names it, and the former copy goes only
        // once the new document is in place: a crash at any point leaves a document whose copy
        // exists.
        job.key = background_key(pm);
        // Without a background the document names no copy, so no older one is taken for it.
        QString copy = job.key.isEmpty() ? QString() : pm._autosave_background_copy;
        if (!job.key.isEmpty() && job.key != pm._autosave_background_key) {
            QString reason;
            copy = write_background_copy(pm, &reason, &job.failure.path);
            if (copy.isEmpty()) {
                job.failure.detail = reason;
                const QFileInfo source(pm.current_image_path());
                job.failure.bytes
                    = source.isFile() ? source.size() : pm._original_pil_image_cache().sizeInBytes() / 4;
                throw OsError(QStringLiteral("Copie de l'image de fond impossible\u00a0: %1").arg(reason));
            }
            job.fresh_copy = true;
        }
        job.snapshot = take_autosave_snapshot(pm, copy);
        return job;
    } catch (const std::exception &e) {
        const UserError error = UserError::from_exception(e);
        logger().error(QStringLiteral("Erreur lors de la sauvegarde automatique : %1").arg(error.message),
            QStringLiteral("%1: %2").arg(error.type_name, error.message));
        if (!job.failure.path.isEmpty())
            tell_autosave_failure_once(pm, job.failure);
        return std::nullopt;
    }
}

// The document serialised and written over the autosave file: on any thread, from the job
// alone. The failure's account is filled in when it fails.
bool write_autosave(AutosaveJob &job)
{
    try {
        QString reason;
        const Json document = build_autosave_document(job.snapshot);
        if (project_file_system::write_project_file(job.snapshot.target, document, &reason, &job.failure.system_error))
            return true;
        job.failure.path = job.snapshot.target;
        job.failure.detail = reason;
        job.failure.bytes = qint64(document.dump().size());
    } catch (const std::exception &e) {
        job.failure.path = job.snapshot.target;
        job.failure.detail = QString::fromUtf8(e.what());
    }
    return false;
}

// Back on the interface thread: the copies follow the document, a failure is told.
bool finish_autosave(ProjectManager &pm, AutosaveJob &job, bool written)
{
    if (!written) {
        if (job.fresh_copy)
            QFile::remove(QDir(pm.app_data_dir()).filePath(job.snapshot.background_copy));
        log_autosave_failure(job.failure.detail);
        tell_autosave_failure_once(pm, job.failure);
        return false;
    }
    if (job.fresh_copy || job.key.isEmpty()) {
        pm._autosave_background_key = job.key;
        pm._autosave_background_copy = job.snapshot.background_copy;
        remove_autosave_background_copies(pm, job.snapshot.background_copy);
    }
    logger().info(QStringLiteral("Progression sauvegardée automatiquement."));
    return true;
}

} // namespace

bool perform_autosave(ProjectManager &pm)
{
    std::optional<AutosaveJob> job = prepare_autosave(pm);
    if (!job)
        return false;
    return finish_autosave(pm, *job, write_autosave(*job));
}

bool start_autosave(ProjectManager &pm, std::function<void(bool)> done)
{
    if (pm._autosave_write.isRunning())
        return false;
    std::optional<AutosaveJob> prepared = prepare_autosave(pm);
    if (!prepared)
        return false;
    auto job = std::make_shared<AutosaveJob>(std::move(*prepared));
    const QFuture<bool> write = QtConcurrent::run([job] { return write_autosave(*job); });
    pm._autosave_write = write;
    pm._autosave_write_end = [&pm, job, write, done = std::move(done)] {
        const bool written = finish_autosave(pm, *job, write.result());
        if (done)
            done(written);
    };
    auto *watcher = new QFutureWatcher<bool>(&pm);
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, &pm, [&pm, watcher] {
        watcher->deleteLater();
        // A later write, started since a wait ended this one, ends by its own report.
        if (pm._autosave_write.isFinished())
            pm.end_autosave_write();
    });
    watcher->setFuture(write);
    return true;
}

namespace {

// The autosave document read into the open project, an unsaved one without file name.
void restore_session(ProjectManager &pm, Json &document)
{
    if (!document.is_object())
        throw DocumentError(QStringLiteral("Le fichier de récupération ne contient pas un objet JSON"));
    project_document::migrate_project_data(document);
    const RecoveredBackground background = recovered_background(pm, document);
    pm.set_current_project_path(QString());
    pm._load_project_data(document, background.path);
    // The restored session goes on in this same autosave file: a background that came
    // from its copy is not copied again, and only copies it does not name go.
    if (!background.from_copy.isEmpty()) {
        pm._autosave_background_key = background_key(pm);
        pm._autosave_background_copy = background.from_copy;
    }
    remove_autosave_background_copies(pm, recorded_copy_name(pm, document));
    emit pm.project_signals->toast_info(QStringLiteral("Session précédente récupérée."));
    // The restored work is not in any project file: it must ask to be saved.
    emit pm.project_signals->project_state_changed(false);
}

} // namespace

bool check_for_autosave(ProjectManager &pm, bool ask)
{
    const QString path = pm.autosave_file_path();
    if (!pm.owns_autosave() || !QFileInfo::exists(path))
        return false;
    QWidget *parent = pm.dialog_parent();
    // A window opened to take a session the first window was asked about asks no more.
    const bool recover = !ask
        || ask_yes_no(parent, QStringLiteral("Récupération de session"),
            QStringLiteral("Une session non enregistrée a été trouvée. Voulez-vous la récupérer\u00a0?"),
            QStringLiteral("yes"));
    bool restored = false;
    if (recover) {
        const FileSizeCheck size = validate_file_size(path, MAX_PROJECT_JSON_SIZE);
        if (!size.valid && QFileInfo(path).isFile()) {
            // Kept: the question comes back at the next start, when there may be room for it.
            const QString message = size.message.value_or(QString());
            logger().error(QStringLiteral("Fichier autosave trop volumineux : %1").arg(message));
            show_user_friendly_error(parent, UserError::from_exception(LimitError(message)),
                QStringLiteral("le chargement de l'autosave"), QStringLiteral("Fichier trop volumineux"));
            return false;
        }
        try {
            ReadFailure failure;
            auto document = project_file_system::read_project_file(path, &failure);
            if (document) {
                restore_session(pm, *document);
                restored = true;
            } else {
                logger().error(QStringLiteral("Erreur de récupération de session: %1").arg(failure.logged()));
                UserError error = unreadable_error(QStringLiteral("Le fichier de récupération"), failure);
                // Not a project of the user's: what helps is the last project saved.
                error.advice = { QStringLiteral("Ouvrez le dernier enregistrement de votre projet (menu « Fichier » "
                                                "ou projets récents)"),
                    QStringLiteral("Ce fichier de récupération illisible est supprimé\u00a0: il ne vous sera plus "
                                   "proposé") };
                emit pm.project_signals->request_error_display(
                    error, RECOVERY, QStringLiteral("Erreur de Récupération"));
            }
        } catch (const std::exception &e) {
            const UserError error = UserError::from_exception(e);
            logger().error(QStringLiteral("Erreur de récupération de session"),
                QStringLiteral("%1: %2").arg(error.type_name, error.message));
            emit pm.project_signals->request_error_display(error, RECOVERY, QStringLiteral("Erreur de Récupération"));
        }
    }
    // A restored session lives only in memory until it is written again (the next tick
    // rewrites this file, a save puts it in a project file): until then the file stays, so
    // that a crash meanwhile, perhaps caused by the restored content, offers it once more.
    if (!restored)
        pm.clear_autosave_file();
    return restored;
}

} // namespace project_io
