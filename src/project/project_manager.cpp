/*
 * Keeps one window's project in touch with the disk: its working folder, its autosave slot, its
 * claim on the open file and the bytes and picture of its background. The constructor settles
 * where working files go, and the locks it takes last as long as the manager, so folders and
 * autosaves whose owner is gone can be told from those in use. Opening, saving and autosaving are
 * handed to project_io, project_loader and project_saver, which receive this manager and work on
 * its shared state. An autosave write may still be running when a call returns, so the code that
 * starts another one, deletes the file or destroys the manager waits for it first. Changes to
 * records go through the layer service when there is one, else through project_layers.
 */
#include "project/project_manager.h"

#include "foundation/app_errors.h"
#include "foundation/app_paths.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/platform_file.h"
#include "foundation/write_failure.h"
#include "project/background_renderer.h"
#include "project/domain_logic.h"
#include "project/export_history_manager.h"
#include "project/image_cache_manager.h"
#include "project/held_records.h"
#include "project/layer_service.h"
#include "project/project_io.h"
#include "project/project_layers.h"
#include "project/project_loader.h"
#include "project/record_links.h"
#include "project/project_saver.h"
#include "project/upright_jpeg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// A folder that already exists counts as made, since mkpath succeeds on it. The constructor lets
// this error through, so there is no manager without its working folder.
void make_folder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw OsError(QStringLiteral("Impossible de créer le dossier %1").arg(QDir::toNativeSeparators(path)));
}

// Why the per-user folder cannot hold the program's files (made if missing, then written in),
// told as a failed save is; nullopt when it can.
std::optional<UserError> refusal_of_data_folder(const QString &folder)
{
    // The checks go from the most precise reason to the least: a system error number for the
    // folder, then one for a file in it, then a plain text. The first that fails ends the search.
    QString detail;
    const QString probe_name = QDir(folder).filePath(QStringLiteral(".ecriture_XXXXXX"));
    // Names the path the message will blame: the folder itself until a fault is found on the file
    // inside it.
    QString refused = folder;
    int number = write_fault(folder);
    if (number == 0 && (number = write_fault(probe_name)) != 0)
        refused = probe_name;
    if (number != 0) {
        detail = system_error_text(number);
    } else if (!QDir().mkpath(folder)) {
        detail = QStringLiteral("dossier impossible à créer");
    } else {
        // A real file is the last proof. QTemporaryFile replaces the XXXXXX with a unique ending,
        // so two windows starting together do not collide, and deletes the file when it goes out
        // of scope: a success leaves nothing behind but the folder.
        QTemporaryFile probe(probe_name);
        if (probe.open())
            return std::nullopt;
        refused = probe_name;
        detail = probe.errorString();
    }
    // The number is still 0 when only mkpath or the temporary file failed; the detail text then
    // carries the cause alone.
    UserError error = describe_write_failure(refused, detail, number, 0, WriteTarget::ProgramFolder);
    QString where;
    // Told only when both variables are empty: one of them set is enough to leave this sentence
    // out.
    if (qEnvironmentVariable("APPDATA").isEmpty() && qEnvironmentVariable("HOME").isEmpty())
        where = QStringLiteral(" Aucun dossier personnel n'est désigné (variables APPDATA et HOME vides)\u00a0: "
                               "Quorvin a pris «\u00a0%1\u00a0».")
                    .arg(QDir::toNativeSeparators(folder));
    // The described reason is kept in the middle, between what the folder is for and what its loss
    // means for the user, so this must come after describe_write_failure has filled it.
    error.reason = QStringLiteral("Quorvin ne peut pas écrire dans son dossier de données «\u00a0%1\u00a0», où il "
                                  "garde la sauvegarde automatique et ses fichiers de travail. ")
                       .arg(QDir::toNativeSeparators(folder))
        + error.reason + where
        + QStringLiteral(" Quorvin démarre quand même, sans sauvegarde automatique\u00a0: en cas de panne, seul ce "
                         "que vous aurez enregistré sera gardé.");
    error.advice << QStringLiteral("Enregistrez votre projet régulièrement (menu «\u00a0Fichier\u00a0»)");
    return error;
}

} // namespace

// Ends in one of three states: working files in the system's temporary folder with no locks at
// all, in the shared folder under the instance lock, or in a folder of its own beside it under a
// second lock. Since a throw here means the destructor does not run, whatever was already taken is
// released by the members themselves.
ProjectManager::ProjectManager(QWidget *main_win)
    : project_signals(new ProjectSignals(this))
    , _main_win(main_win)
    , app_data_dir_(::app_data_dir())
{
    data_folder_refusal_ = refusal_of_data_folder(app_data_dir_);
    if (data_folder_refusal_) {
        logger().error(QStringLiteral("Dossier de données inutilisable, sauvegarde automatique désactivée : %1")
                           .arg(data_folder_refusal_->message));
        // The working files go to a folder of this instance's own in the system's temporary
        // folder, removed when it ends; there is no autosave slot, hence no autosave.
        fallback_temp_dir_ = std::make_unique<QTemporaryDir>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("quorvin_temp_project_files_XXXXXX")));
        // With neither folder usable there is nowhere left to work, and the reason given is that
        // of the data folder, the one the user can act on.
        if (!fallback_temp_dir_->isValid())
            throw OsError(data_folder_refusal_->reason);
        temp_project_dir_ = fallback_temp_dir_->path();
        export_history = std::make_unique<ExportHistoryManager>(app_data_dir_);
        // Leaves before any lock, slot or sweep, all of which need files in the folder just found
        // unusable.
        return;
    }

    // Kept in a member, not a local, so that the lock lasts as long as the manager and later
    // instances see the shared folder as taken.
    instance_lock_ = std::make_unique<InstanceLock>(QDir(app_data_dir_).filePath(INSTANCE_LOCK_FILE_NAME));
    if (instance_lock_->held()) {
        temp_project_dir_ = QDir(app_data_dir_).filePath(TEMP_FOLDER_NAME);
    } else {
        // Another instance runs and owns the shared folder: work beside it, in a folder
        // claimed by a lock of our own (a suffix keeps two managers of one process apart).
        const QString base = QStringLiteral("%1_%2").arg(TEMP_FOLDER_NAME).arg(QCoreApplication::applicationPid());
        for (int attempt = 0; attempt < 100 && !temp_folder_lock_; ++attempt) {
            // With process 4120 the names tried end in _4120, then _4120_1, _4120_2 and so on up
            // to _4120_99. The loop stops at the first whose lock is obtained.
            const QString name = attempt == 0 ? base : QStringLiteral("%1_%2").arg(base).arg(attempt);
            const QString path = QDir(app_data_dir_).filePath(name);
            // The lock file stands beside the folder, not in it, so emptying or removing the
            // folder leaves the lock in place. The sweep builds the same name to test whether an
            // owner is alive.
            auto lock = std::make_unique<InstanceLock>(path + QStringLiteral(".lock"));
            if (lock->held()) {
                temp_project_dir_ = path;
                temp_folder_lock_ = std::move(lock);
            }
        }
        if (!temp_folder_lock_)
            throw OsError(QStringLiteral("Impossible de réserver un dossier temporaire dans %1")
                              .arg(QDir::toNativeSeparators(app_data_dir_)));
        logger().info(QStringLiteral("Une autre instance est en cours : fichiers temporaires dans %1")
                          .arg(QDir::toNativeSeparators(temp_project_dir_)));
    }
    // Claimed apart from the folder lock: a second instance can have its own autosave, and a
    // window that gets none still runs.
    autosave_slot_ = AutosaveSlot::claim(app_data_dir_);
    if (autosave_slot_)
        logger().info(QStringLiteral("Fichier de sauvegarde automatique de cette fenêtre : %1")
                          .arg(QDir::toNativeSeparators(autosave_slot_->file_path())));
    else
        logger().warning(QStringLiteral("Aucun fichier de sauvegarde automatique n'a pu être réservé dans %1 : "
                                        "cette fenêtre n'a pas de sauvegarde automatique")
                             .arg(QDir::toNativeSeparators(app_data_dir_)));

    // Emptied only now that a lock covers the folder; done earlier, this could wipe the working
    // files of a running instance. Leftovers that resist are logged and tolerated.
    QDir temp_dir(temp_project_dir_);
    if (temp_dir.exists() && !temp_dir.removeRecursively())
        logger().error(QStringLiteral("Impossible de vider le dossier temporaire %1")
                           .arg(QDir::toNativeSeparators(temp_project_dir_)));
    // The removal above took the folder itself away, not just its content, so it has to be made
    // again.
    make_folder(temp_project_dir_);
    sweep_orphan_temp_folders();
    export_history = std::make_unique<ExportHistoryManager>(app_data_dir_);
}

// Waits come before removals: the working folder may be deleted only once no thread can still be
// using it.
ProjectManager::~ProjectManager()
{
    // The autosave's worker reads nothing of the manager, but its file must be whole.
    _autosave_write.waitForFinished();
    // Dropped without being run, unlike in end_autosave_write: the callback must not act on a
    // manager that is being destroyed.
    _autosave_write_end = nullptr;
    // A PNG still being written must be complete; its thread may not outlive the manager.
    if (QThread *worker = export_worker.data()) {
        // Destroying a QThread that is still running aborts the program, hence the wait before the
        // delete. It has no time limit, so closing lasts as long as the export does.
        worker->wait();
        delete worker;
    }
    // A second instance's folder is its own: nobody else would ever empty it.
    if (temp_folder_lock_ && !QDir(temp_project_dir_).removeRecursively())
        logger().warning(QStringLiteral("Impossible de supprimer le dossier temporaire %1")
                             .arg(QDir::toNativeSeparators(temp_project_dir_)));
}

void ProjectManager::sweep_orphan_temp_folders() const
{
    // Folders of second instances that died without removing them: their lock is free.
    const QDir root(app_data_dir_);
    // The pattern needs an underscore after the shared name, so the shared folder itself is not
    // listed, and the Dirs filter leaves out the .lock files.
    const QStringList names
        = root.entryList({ QStringLiteral("%1_*").arg(TEMP_FOLDER_NAME) }, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = root.filePath(name);
        // A second instance's own folder matches the pattern too and is in use.
        if (path == temp_project_dir_)
            continue;
        // The claim lives to the end of this turn of the loop, so the folder stays locked while it
        // is being removed and no starting instance can take it midway.
        InstanceLock claim(path + QStringLiteral(".lock"));
        if (!claim.held())
            continue;
        if (QDir(path).removeRecursively())
            logger().info(
                QStringLiteral("Dossier temporaire orphelin supprimé : %1").arg(QDir::toNativeSeparators(path)));
        else
            logger().warning(QStringLiteral("Impossible de supprimer le dossier temporaire orphelin %1")
                                 .arg(QDir::toNativeSeparators(path)));
    }
}

// Without a slot this gives the common file name, which does not belong to this window. Code that
// writes or deletes must therefore check owns_autosave first, as perform_autosave and
// clear_autosave_file do.
QString ProjectManager::autosave_file_path() const
{
    return autosave_slot_ ? autosave_slot_->file_path()
                          : QDir(app_data_dir_).filePath(QString::fromLatin1(AUTOSAVE_FILE_NAME));
}

QStringList ProjectManager::orphan_autosave_files() const
{
    return AutosaveSlot::orphan_files(app_data_dir_);
}

void ProjectManager::discard_orphan_autosave(const QString &file_name) const
{
    // Nothing is deleted unless the slot could be claimed, and the claim is kept until the files
    // are gone. A null slot is passed over silently.
    const std::unique_ptr<AutosaveSlot> slot = AutosaveSlot::claim_file(app_data_dir_, file_name);
    if (slot && slot->remove_files())
        logger().info(QStringLiteral("Session non enregistrée abandonnée : %1").arg(file_name));
}

QWidget *ProjectManager::dialog_parent() const
{
    return get_safe_parent(_main_win.data());
}

QString ProjectManager::get_next_number(const QString &probe_type, const AnnotationList &pending_records)
{
    return DomainLogic::compute_next_probe_number(state.records.annotations(), probe_type, pending_records);
}

QImage ProjectManager::get_original_pil_image()
{
    // A reference, so the picture decoded below is stored in the state for later calls. A failure
    // leaves it null and the next call tries again.
    QImage &cache = state._original_pil_image_cache;
    if (cache.isNull()) {
        const QString &path = state.current_image_path;
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return {};
        try {
            // The display fills the cache: this is only reached by a caller without a window,
            // and gives the very picture a display would (fitted the same way).
            cache = background_image::working_picture(background_image::fit_image(
                background_image::decode_for_fit(
                    path, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE, image_orientation(path), true),
                BackgroundRenderer::DEFAULT_MAXIMUM_SIZE));
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Impossible de charger l'image de fond %1 : %2")
                               .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
            return {};
        }
    }
    return cache;
}

namespace {

// Gives two spellings of a path one form: "/a/b/../c.qvproj" becomes "/a/c.qvproj", and a relative
// path is completed from the current folder. Links are not resolved and letter case is kept. An
// empty path stays empty, which callers test as "no file".
QString comparable_path(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// To be called once the file has been read or written: the identity taken here is what
// project_file_changed_on_disk later compares with. An empty path forgets the file and gives up
// its claim.
void ProjectManager::remember_project_file(const QString &path)
{
    known_project_file_ = comparable_path(path);
    known_project_identity_ = known_project_file_.isEmpty() ? FileIdentity() : file_identity(known_project_file_);
    update_project_claim();
}

void ProjectManager::set_window_finder(WindowFinder finder)
{
    _window_finder = std::move(finder);
    // Having a finder is one of the conditions for claiming, so a file remembered before it was
    // set gets its claim now.
    update_project_claim();
}

// Brings the claim in line with the remembered file and may be called at any time. When the key
// already fits, nothing is released or taken; when a claim was refused, it is asked for again at
// the next call.
void ProjectManager::update_project_claim()
{
    // The claim follows the file: a window opening it later is told this one has it. Only a
    // window's manager claims (one with a finder); a bare reader of files neither claims nor asks.
    const QString before = project_claim_key();
    if (known_project_file_.isEmpty() || data_folder_refusal_ || !_window_finder) {
        project_claim_.reset();
    } else if (!project_claim_
        || project_claim_->key() != ProjectFileClaim::key_of(app_data_dir_, known_project_file_)) {
        project_claim_.reset();
        // Null when the window that had it first still has it ("Ouvrir quand même"): it keeps it.
        project_claim_ = ProjectFileClaim::claim(app_data_dir_, known_project_file_);
    }
    // Compared by key, so listeners hear nothing when a refused claim is refused again or an
    // unchanged one is kept.
    if (project_claim_key() != before)
        emit project_claim_changed(project_claim_key());
}

QString ProjectManager::project_claim_key() const
{
    return project_claim_ ? project_claim_->key() : QString();
}

// True lets the opening go on, false stops it. No question is asked when this window cannot take
// part in claims, when the file is the one it already holds, or when no other window holds it.
bool ProjectManager::confirm_opening_file_open_elsewhere(const QString &path)
{
    if (data_folder_refusal_ || !_window_finder || path.isEmpty())
        return true;
    const QString key = ProjectFileClaim::key_of(app_data_dir_, path);
    if (key == project_claim_key() || !ProjectFileClaim::held_elsewhere(app_data_dir_, path))
        return true;
    QWidget *parent = dialog_parent();
    MessageBoxRequest question;
    question.parent = parent;
    question.icon = QMessageBox::Warning;
    question.title = QStringLiteral("Projet déjà ouvert");
    question.text = QStringLiteral("Ce projet est déjà ouvert dans une autre fenêtre de Quorvin.");
    question.informative_text
        = QStringLiteral("«\u00a0%1\u00a0»\n\nS'il est ouvert ici aussi, chaque fenêtre enregistrera le même fichier "
                         "et ce que l'une y enregistre remplacera ce que l'autre y a mis.")
              .arg(QFileInfo(path).fileName());
    question.buttons = { { QStringLiteral("Afficher l'autre fenêtre"), QMessageBox::AcceptRole, QMessageBox::NoButton },
        { QStringLiteral("Ouvrir quand même"), QMessageBox::DestructiveRole, QMessageBox::NoButton },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QMessageBox::Cancel } };
    // These numbers are positions in the list above, and the switch reads the answer the same way:
    // reordering the buttons means changing all three.
    question.default_button = 0;
    question.escape_button = 2;
    switch (run_message_box(question)) {
    case 0:
        // The key identifies the other window to the finder. Whether or not that window answers,
        // the file is not opened here: the user asked for the other one.
        if (!_window_finder(key)) {
            logger().warning(QStringLiteral("La fenêtre qui a ouvert %1 n'a pas répondu").arg(path));
            show_warning(parent, QStringLiteral("Fenêtre introuvable"),
                QStringLiteral("L'autre fenêtre de Quorvin n'a pas répondu. Cherchez-la dans la barre des tâches, ou "
                               "rouvrez le projet et choisissez «\u00a0Ouvrir quand même\u00a0»."));
        }
        return false;
    case 1:
        return true;
    default:
        break;
    }
    return false;
}

// True only for the remembered file, and only if it existed both then and now. A file deleted
// since is not reported as changed, nor is any other path, for which there is nothing to compare.
bool ProjectManager::project_file_changed_on_disk(const QString &path) const
{
    const QString file = comparable_path(path);
    if (file.isEmpty() || file != known_project_file_ || !known_project_identity_.exists)
        return false;
    const FileIdentity now = file_identity(file);
    return now.exists && now != known_project_identity_;
}

// Gathers what a save needs to store the background without building it yet. The error pointer may
// be null, and is written only on refusal.
std::optional<photo_member::Source> ProjectManager::background_member_source(QString *error) const
{
    if (state.background_file.bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("aucun fichier d'image gardé");
        return std::nullopt;
    }
    const QImage picture = state._original_pil_image_cache;
    // A missing picture matters only if the stored bytes no longer show the background as it is,
    // because it was drawn on or turned. Otherwise the bytes are enough and the source leaves with
    // a null picture.
    if (picture.isNull() && (state.background_redrawn || !state.background_turn.is_identity())) {
        if (error)
            *error = QStringLiteral("image de fond indisponible");
        return std::nullopt;
    }
    return photo_member::Source { state.background_file, state.background_turn, state.background_redrawn, picture };
}

std::optional<photo_member::Member> ProjectManager::background_member(QString *error)
{
    const std::optional<photo_member::Source> source = background_member_source(error);
    if (!source)
        return std::nullopt;
    std::optional<photo_member::Member> made = photo_member::make(*source, error);
    log_background_member(made);
    return made;
}

void ProjectManager::log_background_member(const std::optional<photo_member::Member> &member)
{
    // Storing the original file is the ordinary route and stays out of the log; a failed member is
    // told through the error text instead.
    if (member && member->route != photo_member::Route::Original)
        logger().info(QStringLiteral("Image de fond pour l'enregistrement\u00a0: %1").arg(photo_member::describe(*member)));
}

// Hands over a photo already decoded, to spare a second reading, provided the file on disk is
// still the one it came from. With take false it stays available for another call.
std::optional<DecodedPhoto> ProjectManager::pending_photo_of(const QString &path, bool take)
{
    if (!_pending_photo || !_pending_photo->file || _pending_photo->picture.isNull())
        return std::nullopt;
    const PhotoFile &file = *_pending_photo->file;
    const QFileInfo now(path);
    // Path, date and size must all agree. A photo replaced under the same name by one of another
    // size or date is refused, and the caller has to read the new file.
    if (comparable_path(file.path) != comparable_path(path) || now.lastModified() != file.modified
        || now.size() != file.bytes.size())
        return std::nullopt;
    // Copied before the reset below, which would otherwise empty what is about to be returned.
    std::optional<DecodedPhoto> pending = _pending_photo;
    if (take)
        _pending_photo.reset();
    return pending;
}

void ProjectManager::keep_background_file(PhotoFile file, ImageOrientation orientation)
{
    // Read before the file is moved into the state, since its jpeg header goes with it. A JPEG
    // tagged 6 and shown upright gives the turn for 6; shown as stored, or without a header, it
    // gives 1, which in EXIF means no turn.
    const int tag = orientation == ImageOrientation::Upright && file.jpeg ? file.jpeg->orientation : 1;
    state.background_file = std::move(file);
    state.background_turn = PictureTurn::for_orientation_tag(tag);
    // The bytes have just been replaced, so whatever had been drawn on the former picture no
    // longer counts.
    state.background_redrawn = false;
}

// A single photo at a time can be shown upright, the one named by upright_photo_path. An empty
// name matches nothing, not even an empty path.
ImageOrientation ProjectManager::image_orientation(const QString &path) const
{
    const QString photo = comparable_path(state.upright_photo_path);
    return !photo.isEmpty() && photo == comparable_path(path) ? ImageOrientation::Upright : ImageOrientation::AsStored;
}

// Tells whether the file on disk, taken as it is, shows what the display shows. The cheap answers
// from memory come first, and the file is opened only when they do not settle it.
bool ProjectManager::image_file_holds_picture() const
{
    const QString &path = state.current_image_path;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // The kept bytes speak for this file only if they came from it: after a change of image they
    // may belong to another.
    const bool kept = !state.background_file.bytes.isEmpty()
        && comparable_path(state.background_file.path) == comparable_path(path);
    // A photo tagged 6 and shown upright stops here, because its stored pixels lie on their side.
    // With tag 1 its turn is the identity and it goes on.
    if (kept && (state.background_redrawn || !state.background_turn.is_identity()))
        return false;
    if (image_orientation(path) == ImageOrientation::AsStored)
        return true;
    // A JPEG's turn is known from the header read with it: the file is not read again here, on
    // the interface thread (its header alone may be large).
    if (kept && state.background_file.jpeg)
        return true;
    // Reached for an upright photo with no kept JPEG header: the image's own header then says
    // whether showing it upright turns it.
    QImageReader reader(path);
    return !image_reading::is_turned(reader);
}

// Frees everything held for the present background at once: its bytes and picture, a photo waiting
// to be used and the pixmaps drawn from them.
void ProjectManager::cleanup_image_cache()
{
    if (!state._original_pil_image_cache.isNull())
        logger().debug(QStringLiteral("Image de fond en mémoire libérée"));
    state.drop_background();
    _pending_photo.reset();
    // The cache holds nothing but pixmaps of this project's pictures, whose keys nothing will
    // ask for again: kept, the former photo would stay in memory beside the next one.
    ImageCacheManager::get_instance().clear();
}

void ProjectManager::forget_unreadable_background(const QString &path)
{
    const auto cleaned = [](const QString &file) { return QDir::cleanPath(QFileInfo(file).absoluteFilePath()); };
    // A failure may be reported about an image that has since been replaced; dropping the
    // background then would lose the current one. The path itself is left in the state, so the
    // project goes on naming its file.
    if (path.isEmpty() || state.current_image_path.isEmpty() || cleaned(path) != cleaned(state.current_image_path))
        return;
    logger().warning(QStringLiteral("Image de fond illisible gardée telle quelle dans le projet: %1").arg(path));
    // The file itself is what a save stores then (image_file_holds_picture): nothing in memory
    // may stand for it.
    state.drop_background();
    _pending_photo.reset();
}

// Deletes the files directly in the temporary folder that are older than the given number of days;
// subfolders and what they hold are left alone. Zero or a negative number deletes them whatever
// their age.
void ProjectManager::cleanup_old_temp_files(int max_age_days)
{
    if (!QFileInfo::exists(temp_project_dir_))
        return;
    // QDir answers an empty list for a folder it could not read; the system's iterator
    // tells that failure apart and gives its reason.
    namespace fs = std::filesystem;
    std::error_code failure;
    QFileInfoList entries;
    // The UTF-16 form keeps accented letters in the path intact whatever the system's code page.
    // Both the opening and the increment report through the error code, so nothing throws here.
    fs::directory_iterator it(fs::path(temp_project_dir_.toStdU16String()), failure);
    for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
        std::error_code kind_failure;
        // The list is completed before the first deletion, so removing files cannot disturb the
        // iterator. An entry whose kind cannot be read is skipped without ending the listing.
        if (it->is_regular_file(kind_failure))
            entries << QFileInfo(QString::fromStdU16String(it->path().u16string()));
    }
    if (failure) {
        logger().error(
            QStringLiteral("Impossible de lister le dossier temporaire %1 : %2")
                .arg(QDir::toNativeSeparators(temp_project_dir_), QString::fromLocal8Bit(failure.message())));
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Widened before multiplying: 30 days make 2,592,000,000 ms, more than a 32-bit int can hold.
    const qint64 max_age_ms = qint64(std::max(max_age_days, 0)) * 86400 * 1000;
    int deleted = 0;
    qint64 freed_bytes = 0;
    for (const QFileInfo &entry : std::as_const(entries)) {
        // With 2 days the limit is 172,800,000 ms, and a file of exactly that age stays. A date in
        // the future gives a negative age, so that file stays too.
        if (max_age_ms > 0 && entry.lastModified().toUTC().msecsTo(now) <= max_age_ms)
            continue;
        const qint64 size = entry.size();
        QFile file(entry.absoluteFilePath());
        if (!file.remove()) {
            logger().warning(QStringLiteral("Impossible de supprimer le fichier temporaire %1 : %2")
                                 .arg(QDir::toNativeSeparators(entry.absoluteFilePath()), file.errorString()));
            continue;
        }
        // Counted after the removal succeeded, so the log tells what was really freed.
        ++deleted;
        freed_bytes += size;
    }
    if (deleted > 0)
        logger().info(QStringLiteral("%1 fichier(s) temporaire(s) supprimé(s), %2 Mo libérés")
                          .arg(deleted)
                          .arg(double(freed_bytes) / 1024.0 / 1024.0, 0, 'f', 2));
}

ProjectManager::SaveChoice ProjectManager::_prompt_save_changes()
{
    MessageBoxRequest question;
    question.parent = dialog_parent();
    question.icon = QMessageBox::Question;
    question.title = QStringLiteral("Modifications non enregistrées");
    question.text = QStringLiteral("Voulez-vous enregistrer vos modifications\u00a0?");
    question.buttons = {
        { QStringLiteral("Sauvegarder"), QMessageBox::YesRole, QMessageBox::NoButton },
        { QStringLiteral("Quitter sans sauvegarder"), QMessageBox::NoRole, QMessageBox::NoButton },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QMessageBox::Cancel },
    };
    question.escape_button = 2;
    // The answer is a position in the button list. Escape, like anything else that is neither of
    // the first two buttons, is a cancel, so closing the box loses nothing.
    switch (run_message_box(question)) {
    case 0:
        return SaveChoice::Save;
    case 1:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

bool ProjectManager::confirm_replacing_project()
{
    // The drawing is ended first, as finishing it may itself change the project. If it refuses to
    // end, the question about unsaved changes is not asked.
    return end_drawing() && project_io::confirm_discard_unsaved(*this);
}

bool ProjectManager::end_drawing()
{
    // With no guard set there is nothing to end, and the answer is yes.
    return !_drawing_guard || _drawing_guard();
}

// --- Persistence flows -----------------------------------------------------------------

bool ProjectManager::new_project()
{
    return project_io::new_project(*this);
}

bool ProjectManager::new_blank_project()
{
    return project_io::new_blank_project(*this);
}

bool ProjectManager::open_project()
{
    return project_io::open_project(*this);
}

bool ProjectManager::validate_and_open_project(const QString &path)
{
    // Declared before the call so that it covers the whole opening, and released on every way out,
    // exceptions included.
    PersistenceScope busy(*this);
    return project_io::validate_and_open_project(*this, path);
}

bool ProjectManager::open_project_file(const QString &path)
{
    PersistenceScope busy(*this);
    return project_io::open_project_file(*this, path);
}

bool ProjectManager::save_project()
{
    // Both save commands take the same way; what sets them apart, if anything, has to be decided
    // in project_io.
    return save_project_as();
}

bool ProjectManager::save_project_as()
{
    return project_io::save_project_as(*this);
}

bool ProjectManager::perform_autosave()
{
    if (!owns_autosave())
        return false;
    // Two writes must not overlap on one file, and the end of the former has to be dealt with
    // before the next sets its own.
    wait_for_autosave_write();
    return project_io::perform_autosave(*this);
}

void ProjectManager::wait_for_autosave_write()
{
    // Blocks until the write is done, and comes back at once if none was started. The callback
    // then runs on the calling thread.
    _autosave_write.waitForFinished();
    end_autosave_write();
}

void ProjectManager::end_autosave_write()
{
    if (!_autosave_write_end)
        return;
    // Emptied before it is called: the callback runs once even if it leads back here, and one that
    // it sets in turn is not wiped afterwards.
    const std::function<void()> end = std::exchange(_autosave_write_end, nullptr);
    end();
}

bool ProjectManager::check_for_autosave(bool ask)
{
    if (!owns_autosave())
        return false;
    PersistenceScope busy(*this);
    return project_io::check_for_autosave(*this, ask);
}

void ProjectManager::clear_autosave_file()
{
    // A write on its way would put the file back once deleted.
    wait_for_autosave_write();
    if (!owns_autosave()) {
        logger().debug(QStringLiteral("Aucun fichier d'autosave pour cette fenêtre"));
        return;
    }
    // The background's copy goes with the file that names it.
    project_io::remove_autosave_background_copies(*this);
    // Both describe a copy that has just been removed; kept, they could pass for one still on disk
    // at the next autosave.
    _autosave_background_key.clear();
    _autosave_background_copy.clear();
    QFile file(autosave_file_path());
    // No file is the usual case when nothing was autosaved, and not worth a warning.
    if (!file.exists())
        return;
    if (!file.remove())
        logger().warning(QStringLiteral("Erreur de suppression du fichier d'autosave: %1").arg(file.errorString()));
}

bool ProjectManager::load_packaged_project(const QString &path)
{
    PersistenceScope busy(*this);
    return project_loader::load_packaged_project(*this, path);
}

bool ProjectManager::load_legacy_project(const QString &path)
{
    PersistenceScope busy(*this);
    return project_loader::load_legacy_project(*this, path);
}

void ProjectManager::_load_project_data(const Json &document, const QString &image_path)
{
    PersistenceScope busy(*this);
    project_io::_load_project_data(*this, document, image_path);
}

bool ProjectManager::can_save_project() const
{
    return project_saver::can_save_project(*this);
}

bool ProjectManager::perform_save(const QString &path, QProgressDialog *dialog)
{
    PersistenceScope busy(*this);
    return project_saver::perform_save(*this, path, dialog);
}

// --- Annotations and layers ------------------------------------------------------------

void ProjectManager::add_annotation(const std::shared_ptr<AnnotationRecord> &record)
{
    // The same choice is made for each change of layers or records below: the service when one is
    // set, otherwise the free function on this manager.
    if (_layer_service)
        _layer_service->add_annotation(record);
    else
        project_layers::add_annotation(*this, record);
}

void ProjectManager::remove_annotation(const std::shared_ptr<AnnotationRecord> &record)
{
    if (!record)
        return;
    // Opened before the links are cut, so that the cutting and the removal belong to one batch.
    RecordDocument::Batch batch(state.records);
    // A group goes with its members: no link may keep pointing at them.
    const QStringList ids = record_and_member_ids(*record);
    record_links::cut_links(state.records, QSet<QString>(ids.cbegin(), ids.cend()));
    if (_layer_service)
        _layer_service->remove_annotation(record);
    else
        project_layers::remove_annotation(*this, record);
}

// Takes several records out in one batch and returns what an undo needs: the records, the places
// they had and the links cut in those that stay. Unlike remove_annotation, it works on the
// document directly, without the layer service.
ProjectManager::RemovedAnnotations ProjectManager::remove_annotations(const QStringList &record_ids)
{
    RecordDocument &document = state.records;
    RecordDocument::Batch batch(document);
    RemovedAnnotations removed;
    removed.records = document.take_annotations(record_ids, &removed.places);
    // The links of the records that stay: those taken keep theirs, for an undo to bring back.
    QSet<QString> gone;
    // A starting size only: groups add their members' ids and the set grows past it.
    gone.reserve(qsizetype(removed.records.size()));
    for (const std::shared_ptr<AnnotationRecord> &record : removed.records) {
        // A group G holding A and B puts all three ids in the set, since a remaining record may be
        // linked to a member as well as to the group.
        if (record->kind() == AnnotationKind::Group) {
            const QStringList held = record_and_member_ids(*record);
            gone.unite(QSet<QString>(held.cbegin(), held.cend()));
        } else {
            gone.insert(record->record_id());
        }
    }
    // Done after the records were taken out, so the document now holds only those that stay and
    // the links inside the removed ones are not touched.
    removed.cut_links = record_links::cut_links(document, gone);
    return removed;
}

const LayerRecord *ProjectManager::find_layer_by_id(const QString &layer_id) const
{
    return state.records.find_layer(layer_id);
}

void ProjectManager::remove_layer_and_contents(const QString &layer_id)
{
    if (_layer_service)
        _layer_service->remove_layer_and_contents(layer_id);
    else
        project_layers::remove_layer_and_contents(*this, layer_id);
}

ProbeReport ProjectManager::get_probes_for_report() const
{
    // A read-only report, yet it follows the same choice as the changes, so both see the records
    // through the same code.
    return _layer_service ? _layer_service->get_probes_for_report() : project_layers::get_probes_for_report(*this);
}

#include "moc_project_manager.cpp"
