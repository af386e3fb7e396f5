/*
 * Replaces the project open in a ProjectManager, by a new one around a picture, a blank one or one
 * read from disk, and asks where to save it. The entry points first settle what can stop them
 * (unsaved work, a cancelled dialog, a bad path, an undecodable picture) and only then touch the
 * shared ProjectState. Records are swapped inside a RecordDocument batch, after which signals tell
 * the history, scene, panels and window title to catch up, so the state must be in place before
 * they go out. Loaded data ends in apply_loaded_project, which also drives the last three steps of
 * a LoadProgress. Functions returning bool give false for a cancellation as well as for a failure,
 * the latter having been shown to the user on the way.
 */
#include "project/project_io.h"

#include "foundation/app_errors.h"
#include "foundation/constants.h"
#include "foundation/error_classification.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/modal_progress_dialog.h"
#include "foundation/validators.h"
#include "project/background_renderer.h"
#include "project/image_reading.h"
#include "project/lazy_image_loader.h"
#include "project/project_document.h"
#include "project/project_file_system.h"
#include "project/project_loader.h"
#include "project/project_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <memory>
#include <optional>
#include <typeinfo>

namespace project_io {

namespace {

// Handed to report as the operation that failed, so they are noun phrases in lower case with their
// article, like the literals passed elsewhere.
const QString OPENING = QStringLiteral("l'ouverture du projet");
const QString CREATING = QStringLiteral("la création d'un nouveau projet");

// Gives 0 for a document that is no object, a missing key or a value that is no array, so a
// malformed document can be counted before anything has checked it.
int entry_count(const Json &document, const char *key)
{
    if (!document.is_object())
        return 0;
    const auto it = document.find(key);
    return it != document.end() && it->is_array() ? int(it->size()) : 0;
}

} // namespace

// Counts the raw entries of both arrays, before any is built. With 50 or fewer no dialog is made
// and dialog_ stays null, which turns step into a no-op and callback into an empty function.
LoadProgress::LoadProgress(ProjectManager &pm, const Json &document)
    : total_(entry_count(document, "plan_objects") + entry_count(document, "annotations"))
{
    if (total_ <= 50)
        return;
    // The range leaves three values past the entries for the closing steps of
    // apply_loaded_project: 60 plan objects and 15 annotations give 0 to 78, with 76, 77 and 78
    // for the end.
    auto *dialog
        = new QProgressDialog(QStringLiteral("Chargement du projet..."), QString(), 0, total_ + 3, pm.dialog_parent());
    // A load cannot be stopped halfway, so no button may suggest it.
    dialog->setCancelButton(nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    // By default QProgressDialog waits a few seconds before it appears; zero shows it from the
    // start.
    dialog->setMinimumDuration(0);
    // Without these two the dialog would reset and hide itself on reaching its maximum; here it
    // stays until the destructor closes it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->show();
    dialog_ = dialog;
    // The load that follows keeps this thread busy, so the dialog gets its first paint now.
    QCoreApplication::processEvents();
}

// Ties the dialog's life to the scope of the load, so it also goes away when building or applying
// the project throws.
LoadProgress::~LoadProgress()
{
    if (dialog_) {
        dialog_->close();
        delete dialog_.data();
    }
}

// Shows a value, and a label unless it is a null string. Unlabelled values less than 16 ms after
// the last one shown are dropped, while a labelled one passes at any time, so the name of a phase
// is not lost. As events are processed here, callers must be ready for slots and timers to run
// during the call.
void LoadProgress::step(int value, const QString &label)
{
    if (!dialog_)
        return;
    // A modal dialog repaints and runs the event loop at every value; sixty times a second
    // is smooth enough and keeps a large project's load from paying for thousands of paints.
    if (label.isNull() && since_paint_.isValid() && since_paint_.elapsed() < 16)
        return;
    // Started before the paint, so the time spent painting counts towards the 16 ms.
    since_paint_.start();
    dialog_->setValue(value);
    if (!label.isNull())
        dialog_->setLabelText(label);
    QCoreApplication::processEvents();
}

// The returned function holds a bare this and must not be called once this object is gone. For a
// small project it is empty, so whoever receives it has to test it before calling.
project_document::ProgressCallback LoadProgress::callback()
{
    if (!dialog_)
        return {};
    return [this](int value, const QString &label) { step(value, label); };
}

// Puts a built project in place of the open one: old records out, paths and picture set, new
// records in, then the signals. The records are moved out of loaded, but its errors, mends and
// entry counts are still read afterwards. An empty image_path means a project without background,
// and progress may be null.
void apply_loaded_project(ProjectManager &pm, project_document::LoadedProject &&loaded, const QString &project_path,
    const QString &image_path, LoadProgress *progress, std::optional<DecodedPhoto> photo)
{
    using project_document::LoadError;
    ProjectSignals &signals_ = *pm.project_signals;
    ProjectState &state = pm.state;

    RecordDocument &records = state.records;
    // One batch for the whole replacement: the scenes start over once, when it is complete.
    auto batch = std::make_optional<RecordDocument::Batch>(records);
    // The old records leave before the history and the image cache are cleared, so neither is
    // emptied while the old project is still in place.
    records.reset_annotations({});
    records.reset_plan_objects({});
    records.reset_layers({});
    emit signals_.history_needs_clear();
    pm.cleanup_image_cache();
    // A photo is taken only when it carries both its file and its pixels; otherwise image_path
    // alone tells where the background comes from. It is handed over after the cache cleanup, the
    // order new_project follows too.
    if (photo && photo->file && !photo->picture.isNull())
        pm.set_pending_photo(std::move(*photo));
    state.current_image_path = image_path;
    // The project's own picture: read as stored, whatever file it names.
    state.upright_photo_path.clear();
    state.current_project_path = project_path;
    // As read now: a later save can tell whether another window wrote the file since.
    pm.remember_project_file(project_path);

    records.reset_plan_objects(std::move(loaded.plan_objects));
    emit signals_.plan_tab_needs_sync({});
    state.image_adjustment_settings = loaded.image_adjustments;
    emit signals_.image_adjustments_changed(loaded.image_adjustments);
    records.reset_layers(std::move(loaded.layers));
    records.reset_annotations(std::move(loaded.annotations));
    // Closed by hand rather than at the end of the function: the progress steps below run the
    // event loop and the scene is rebuilt further down, and both must find the batch complete.
    batch.reset();

    // Uses the counts kept by the builder, since the record lists themselves have been moved away
    // by now.
    const int entries = loaded.plan_entry_count + loaded.annotation_entry_count;
    if (progress)
        progress->step(entries + 1, QStringLiteral("Finalisation..."));

    // Entries that failed to load take precedence over mends: they bring a box, a toast and a log
    // line, and the mends then go to the log alone. The log line gives the full number of errors
    // but details the first three at most, so 12 errors log "12" and three reasons.
    if (!loaded.errors.empty()) {
        const QString summary = project_document::load_error_summary(loaded);
        emit signals_.request_error_display(UserError::from_message(summary, ErrorKind::InvalidDocument),
            QStringLiteral("le chargement du projet"), QStringLiteral("Erreurs de chargement"));
        emit signals_.toast_warning(project_document::load_error_toast(loaded));
        QStringList details;
        for (std::size_t i = 0; i < loaded.errors.size() && i < 3; ++i)
            details << project_document::load_error_line(loaded.errors[i]);
        logger().warning(QStringLiteral("%1 élément(s) n'ont pas pu être chargé(s). Détails: %2")
                             .arg(loaded.errors.size())
                             .arg(details.join(QStringLiteral("; "))));
    } else if (!loaded.mends.isEmpty()) {
        // The cut removes two characters from the joined text, thus from its first line only; the
        // log loop below cuts them from each mend separately.
        emit signals_.toast_warning(loaded.mends.join(QLatin1Char('\n')).mid(2));
    }
    for (const QString &mend : std::as_const(loaded.mends))
        logger().warning(QStringLiteral("Chargement corrigé : %1").arg(mend.mid(2)));

    if (!image_path.isEmpty())
        emit signals_.background_image_needs_display(ImageSource(image_path));
    if (progress)
        progress->step(entries + 2, QStringLiteral("Reconstruction de la scène..."));

    emit signals_.scene_needs_rebuild();
    // Set after the records, the background and the rebuild signal, so that a change flagged
    // earlier in this load does not leave the fresh project marked as modified.
    state.work_is_saved = true;
    emit signals_.project_state_changed(true);
    emit signals_.autosave_needs_mark_clean();
    emit signals_.window_title_needs_update();
    emit signals_.welcome_message_needs_update();
    emit signals_.layer_manager_needs_populate();
    emit signals_.scene_visibility_needs_update();
    emit signals_.project_loaded(project_path, image_path.isEmpty() ? ImageSource() : ImageSource(image_path));

    if (progress)
        progress->step(entries + 3, QStringLiteral("Chargement terminé\u00a0!"));
}

// Builds and applies a document under the project path already set in pm. No decoded photo is
// passed, so the background is found through image_path. The progress object is declared first
// because the builder's callback points into it and the apply step goes on using it.
void _load_project_data(ProjectManager &pm, const Json &document, const QString &image_path)
{
    LoadProgress progress(pm, document);
    project_document::LoadedProject loaded = project_document::build_loaded_project(document, progress.callback());
    apply_loaded_project(pm, std::move(loaded), pm.current_project_path(), image_path, &progress);
}

namespace {

void show_invalid_path(QWidget *parent, const std::optional<QString> &message)
{
    show_error(parent, QStringLiteral("Chemin de fichier invalide"),
        message.value_or(QStringLiteral("Le chemin de fichier sélectionné n'est pas valide.")));
}

void report(ProjectManager &pm, const UserError &error, const QString &operation, const QString &title)
{
    emit pm.project_signals->request_error_display(error, operation, title);
}

// The open project replaced by an empty one: no project file, the given background (or
// none), a photo the user chose and so turned upright, no records, no layers, no background
// held in memory.
void reset_project(ProjectManager &pm, const QString &image_path)
{
    // Sends no signal itself: the callers do so once it has returned and its batch has closed with
    // the function. A null image_path gives a blank project.
    ProjectState &state = pm.state;
    state.current_project_path.clear();
    state.current_image_path = image_path;
    state.upright_photo_path = image_path;
    RecordDocument::Batch batch(state.records);
    state.records.reset_plan_objects({});
    state.records.reset_annotations({});
    state.records.reset_layers({});
    pm.cleanup_image_cache();
}

} // namespace

// Makes the asynchronous loader look synchronous: it starts the load, then runs a local event loop
// until the photo or a refusal arrives. On success picture is set; on failure it stays null and
// refusal says why, so callers test picture. A preloader set on the manager replaces all of this,
// dialog included.
DecodedPhoto decode_photo_before_taking(ProjectManager &pm, const QString &path, ImageOrientation orientation)
{
    if (pm.photo_preloader())
        return pm.photo_preloader()(path, orientation);
    DecodedPhoto chosen;
    const std::unique_ptr<ModalProgressDialog> owned = std::make_unique<ModalProgressDialog>(
        QStringLiteral("Chargement de l'image en cours..."), pm.dialog_parent());
    ModalProgressDialog *dialog = owned.get();
    dialog->show();
    LazyImageLoader loader(pm.dialog_parent());
    QEventLoop loop;
    QObject::connect(&loader, &LazyImageLoader::progress_updated, dialog, &ModalProgressDialog::show_progress);
    // Stores the file and lets the loop go on, as the pixels or a refusal are still to come.
    QObject::connect(
        &loader, &LazyImageLoader::file_read, &loop, [&chosen](const PhotoFile &file) { chosen.file = file; });
    QObject::connect(
        &loader, &LazyImageLoader::photo_loaded, &loop, [&](const QPixmap &, const QImage &picture, const QImage &) {
            chosen.picture = picture;
            loop.quit();
        });
    QObject::connect(&loader, &LazyImageLoader::load_failed, &loop, [&](const QString &reason) {
        // An empty reason is replaced, so a load that failed here does not come back without
        // words.
        chosen.refusal = reason.isEmpty() ? QStringLiteral("l'image n'a pas pu être décodée") : reason;
        loop.quit();
    });
    {
        // No autosave while the event loop runs for the load.
        ProjectManager::PersistenceScope busy(pm);
        // Size, orientation and path are fixed here; the answer comes through the connections
        // above, which must therefore be in place before the load starts.
        loader.load(PhotoRequest {
            path, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE, orientation, QSize(), std::nullopt, std::nullopt });
        loop.exec();
    }
    dialog->finish();
    return chosen;
}

// True means the open project may be replaced. Choosing to save counts only if the save succeeds:
// one that fails or is cancelled keeps the project open, like the Cancel answer.
bool confirm_discard_unsaved(ProjectManager &pm)
{
    if (pm.work_is_saved())
        return true;
    switch (pm._prompt_save_changes()) {
    case ProjectManager::SaveChoice::Save:
        return pm.save_project();
    case ProjectManager::SaveChoice::Discard:
        return true;
    case ProjectManager::SaveChoice::Cancel:
        break;
    }
    return false;
}

// Asks for a picture and starts a project on it. Each check that can refuse the picture beforehand
// runs ahead of reset_project, so those refusals leave the open project untouched.
bool new_project(ProjectManager &pm)
{
    if (!pm.confirm_replacing_project())
        return false;
    QWidget *parent = pm.dialog_parent();
    const QString chosen = get_open_file_name(
        { parent, QStringLiteral("Choisir une image de fond"), QString(), QString::fromLatin1(IMAGE_FILE_FILTER) });
    if (chosen.isEmpty())
        return false;
    const auto checked = validate_file_path(chosen, false);
    if (!checked.valid) {
        show_invalid_path(parent, checked.message);
        return false;
    }
    // A file that is no picture leaves the open project as it was. A JPEG's header is read by
    // the decoder itself, with its limits and its reasons, when the photo is decoded below.
    const bool jpeg = [&] {
        // Peeks at the first three bytes, whatever the file's suffix says. A file that cannot be
        // opened counts as no JPEG and so goes to probe_file, which has a reason to give.
        QFile file(*checked.value);
        return file.open(QIODevice::ReadOnly) && file.peek(3) == QByteArray::fromHex("ffd8ff");
    }();
    if (const auto unreadable = jpeg ? std::nullopt : image_reading::probe_file(*checked.value)) {
        // A missing file keeps its own kind; any other cause is told as an unreadable image, with
        // the probe's reason and detail kept.
        const ReadFailure failure { unreadable->kind == ErrorKind::FileNotFound ? ErrorKind::FileNotFound
                                                                                : ErrorKind::UnreadableImage,
            unreadable->reason, unreadable->detail };
        logger().error(QStringLiteral("Image de fond illisible %1: %2").arg(*checked.value, failure.logged()));
        report(pm, unreadable_error(QStringLiteral("L'image '%1'").arg(QFileInfo(*checked.value).fileName()), failure),
            QStringLiteral("le chargement de l'image"), QString());
        return false;
    }
    // A photo within the large-picture threshold is decoded before the project takes it; a
    // larger one lands later, behind the loading dialog, once the project is replaced.
    DecodedPhoto photo;
    // For a picture that loads later, photo stays empty: the refusal test is skipped here, and
    // below no pending photo is set, so the background signal carries just the path.
    if (!background_image::loads_later(ImageSource(*checked.value))) {
        photo = decode_photo_before_taking(pm, *checked.value, ImageOrientation::Upright);
        if (photo.picture.isNull()) {
            logger().error(QStringLiteral("Image de fond refusée %1: %2").arg(*checked.value, photo.refusal));
            // The decoder's own words follow, as the background's box gives them.
            QString cause = photo.refusal;
            // Turns the decoder's words into a sentence: "l'image n'a pas pu être décodée" becomes
            // "L'image n'a pas pu être décodée." and follows the sentence naming the file.
            if (!cause.isEmpty())
                cause[0] = cause[0].toUpper();
            if (!cause.endsWith(QLatin1Char('.')))
                cause += QLatin1Char('.');
            const QString reason = QStringLiteral("L'image «\u00a0%1\u00a0» n'a pas pu être chargée. %2")
                                       .arg(QFileInfo(*checked.value).fileName(), cause);
            UserError error = UserError::from_reason(reason, photo.refusal, ErrorKind::UnreadableImage);
            // Assigned again so that the error carries the full sentence with the file name,
            // whatever from_reason made of its arguments.
            error.reason = reason;
            report(pm, error, QStringLiteral("le chargement de l'image"), QString());
            return false;
        }
    }
    try {
        ProjectSignals &signals_ = *pm.project_signals;
        // The reset comes before the pending photo because it cleans the image cache; the signals
        // come after both, so the rebuild finds the new path and the decoded pixels.
        reset_project(pm, *checked.value);
        if (!photo.picture.isNull() && photo.file)
            pm.set_pending_photo(std::move(photo));
        emit signals_.history_needs_clear();
        emit signals_.image_panel_needs_reset();
        emit signals_.scene_needs_rebuild();
        emit signals_.plan_tab_saved_state_changed(true);
        // Comes after the reset and rebuild signals, so a change flagged by them does not make the
        // new project look modified.
        pm.set_work_is_saved(true);
        emit signals_.project_state_changed(true);
        emit signals_.autosave_needs_mark_clean();
        emit signals_.window_title_needs_update();
        // The chosen file, even when the rebuild above could not show it and the project let it go.
        emit signals_.background_image_needs_display(ImageSource(*checked.value));
        emit signals_.welcome_message_needs_update();
        // The layers were emptied: the list must not keep offering the old project's ones.
        emit signals_.layer_manager_needs_populate();
        emit signals_.project_created();
        return true;
    } catch (const std::exception &e) {
        const UserError error = UserError::from_exception(e);
        // System errors and ValueError are logged as one line; anything else gets an "inattendue"
        // line and a second one with its type. The user sees the same box either way.
        const bool expected = error.is_os_error() || dynamic_cast<const ValueError *>(&e) != nullptr;
        if (expected) {
            logger().error(QStringLiteral("Erreur lors de la création d'un nouveau projet: %1").arg(error.message),
                QStringLiteral("%1: %2").arg(error.type_name, error.message));
        } else {
            logger().error(
                QStringLiteral("Erreur inattendue lors de la création d'un nouveau projet: %1").arg(error.message),
                QStringLiteral("%1: %2").arg(error.type_name, error.message));
            logger().error(
                QStringLiteral("Détails de l'erreur - Type: %1, Message: %2").arg(error.type_name, error.message));
        }
        report(pm, error, CREATING, QStringLiteral("Erreur de Création"));
        return false;
    }
}

// Needs no file, so once the user has agreed to the replacement nothing else can refuse it. Unlike
// new_project, it also clears the plan's history and path and has the plan tab sync with the
// emptied records.
bool new_blank_project(ProjectManager &pm)
{
    if (!pm.confirm_replacing_project())
        return false;
    ProjectSignals &signals_ = *pm.project_signals;
    logger().info(QStringLiteral("Nettoyage avant création d'un nouveau projet"));
    // Both cleanups are asked for while the old project's records still exist, before
    // reset_project removes them.
    emit signals_.ui_manager_needs_cleanup();
    emit signals_.view_manager_needs_cleanup();
    reset_project(pm, QString());
    emit signals_.history_needs_clear();
    emit signals_.plan_history_needs_clear();
    emit signals_.image_panel_needs_reset();
    emit signals_.scene_needs_rebuild();
    emit signals_.plan_tab_path_changed(QString());
    emit signals_.plan_tab_saved_state_changed(true);
    emit signals_.plan_tab_needs_sync({});
    emit signals_.layer_manager_needs_populate();
    emit signals_.welcome_message_needs_update();
    emit signals_.autosave_needs_mark_clean();
    pm.set_work_is_saved(true);
    emit signals_.project_state_changed(true);
    emit signals_.window_title_needs_update();
    emit signals_.project_created();
    return true;
}

// Only picks and checks the path; the loading, and the telling of its failures, is left to the
// manager, whose result is returned unchanged.
bool open_project(ProjectManager &pm)
{
    if (!pm.confirm_replacing_project())
        return false;
    QWidget *parent = pm.dialog_parent();
    const QString chosen = get_open_file_name(
        { parent, QStringLiteral("Ouvrir un projet"), QString(), QString::fromLatin1(OPEN_PROJECT_FILTER) });
    if (chosen.isEmpty())
        return false;
    const auto checked = validate_file_path(chosen, true);
    if (!checked.valid) {
        show_invalid_path(parent, checked.message);
        return false;
    }
    return pm.validate_and_open_project(*checked.value);
}

// Sorts a file by its detected kind and passes it to the matching loader. Exceptions from
// detection, checking or loading end here as a log line, a box and false, so callers need not
// catch std::exception.
bool validate_and_open_project(ProjectManager &pm, const QString &path)
{
    const NormalisedPath normalised = normalise_path(path);
    // A path that cannot be normalised is tried as given, so the failure is told by the steps that
    // read the file.
    const QString file = normalised.error ? path : normalised.path;
    try {
        const QString kind = project_document::detect_project_type(file);
        if (kind == QLatin1String("zip")) {
            // An archive found as a zip has its structure checked first, so a damaged one gets its
            // own report; a packaged project goes straight to the loader they share.
            const auto check = project_file_system::validate_project_zip_structure(file);
            if (!check.valid) {
                project_loader::report_damaged_archive(pm, file, check);
                return false;
            }
        }
        // The loaders tell every refusal themselves, with its reason: one box per open.
        if (kind == QLatin1String("packaged") || kind == QLatin1String("zip")) {
            const bool read = pm.load_packaged_project(file);
            // The reminder to save in the standard format goes with a zip that really loaded, not
            // with a packaged project.
            if (read && kind == QLatin1String("zip"))
                emit pm.project_signals->toast_success(
                    QStringLiteral("Le projet a été récupéré avec succès depuis l'archive ZIP. N'oubliez pas de "
                                   "l'enregistrer au format standard `.qvproj`."));
            return read;
        }
        if (kind == QLatin1String("legacy"))
            return pm.load_legacy_project(file);
        logger().error(QStringLiteral("Type de fichier non pris en charge: %1").arg(file));
        UserError incompatible
            = UserError::from_message(QStringLiteral("Ce type de fichier n'est pas supporté ou est corrompu. Formats "
                                                     "supportés\u00a0: .qvproj, .zip, .locproj, .locproj_v3"),
                ErrorKind::Other);
        // Retrying the same file cannot help.
        incompatible.advice = { QStringLiteral("Ouvrez un projet enregistré par Quorvin (.qvproj) ou une archive "
                                               "de projet (.zip)"),
            QStringLiteral("Si ce fichier vient d'un autre ordinateur, vérifiez qu'il a été copié en entier") };
        report(pm, incompatible, OPENING, QStringLiteral("Fichier Incompatible"));
        return false;
    } catch (const std::exception &e) {
        const UserError error = UserError::from_exception(e);
        // Here an error counts as expected as soon as it was classified as something other than
        // Other, a wider test than in new_project. It decides both the log wording and the title
        // of the box.
        const bool expected = error.kind != ErrorKind::Other;
        if (expected) {
            logger().error(QStringLiteral("Impossible d'ouvrir le projet %1").arg(file),
                QStringLiteral("%1: %2").arg(error.type_name, error.message));
        } else {
            logger().error(QStringLiteral("Erreur inattendue lors de l'ouverture du projet %1: %2: %3")
                               .arg(file, error.type_name, error.message));
        }
        report(
            pm, error, OPENING, expected ? QStringLiteral("Erreur d'Ouverture") : QStringLiteral("Erreur Inattendue"));
        return false;
    }
}

namespace {

// Steers the loop of save_project_as: Replace goes on to the save, OtherName shows the file dialog
// again, Cancel ends without writing.
enum class ChangedFileAnswer { Replace, OtherName, Cancel };

// Asked before a save replaces the project file that another window (or program) wrote since
// this window opened or saved it: what was written there would be lost without a word.
ChangedFileAnswer ask_about_changed_file(QWidget *parent, const QString &path)
{
    MessageBoxRequest question;
    question.parent = parent;
    question.icon = QMessageBox::Warning;
    question.title = QStringLiteral("Fichier modifié entre-temps");
    question.text = QStringLiteral("Le fichier «\u00a0%1\u00a0» a été enregistré par une autre fenêtre ou un autre "
                                   "programme depuis que cette fenêtre l'a ouvert ou enregistré.")
                        .arg(QFileInfo(path).fileName());
    question.informative_text = QStringLiteral("Si vous le remplacez, ce qui y a été enregistré entre-temps sera "
                                               "perdu.");
    // The answer comes back as a position in this list, so the order is tied to the cases of the
    // switch and to the two indexes below: 0 replaces, 1 picks another name, 2 cancels.
    question.buttons = { { QStringLiteral("Remplacer"), QMessageBox::DestructiveRole, QMessageBox::NoButton },
        { QStringLiteral("Enregistrer sous un autre nom"), QMessageBox::AcceptRole, QMessageBox::NoButton },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QMessageBox::Cancel } };
    // The default is the choice that keeps both versions, so a hasty Enter does not overwrite the
    // other window's work; Escape cancels.
    question.default_button = 1;
    question.escape_button = 2;
    switch (run_message_box(question)) {
    case 0:
        return ChangedFileAnswer::Replace;
    case 1:
        return ChangedFileAnswer::OtherName;
    // Catches the cancel button and any other result, so the file is replaced only on an explicit
    // answer.
    default:
        break;
    }
    return ChangedFileAnswer::Cancel;
}

} // namespace

// Asks for a name until one can be used or the user gives up, then makes it the project's path and
// saves there. The result is that of perform_save; with nothing to save, a toast says so and no
// dialog opens.
bool save_project_as(ProjectManager &pm)
{
    if (!pm.can_save_project()) {
        emit pm.project_signals->toast_warning(QStringLiteral("Aucun contenu à sauvegarder."));
        return false;
    }
    QWidget *parent = pm.dialog_parent();
    // The dialog gives the name its suffix itself, in the program's own case, so that its
    // overwrite question is about the file that will really be written, and the file opens
    // again as a project everywhere. For the project file another window wrote meanwhile it
    // leaves the question to the one below, which says so.
    const QString suffix = QStringLiteral("qvproj");
    SaveFileRequest request { parent, QStringLiteral("Enregistrer le projet sous..."), QString(),
        QString::fromLatin1(SAVE_PROJECT_FILTER), suffix, true };
    // True for a file changed since this window last knew it, which keeps the dialog from asking
    // its own overwrite question ahead of ask_about_changed_file. It captures pm by reference,
    // which holds as the request lives no longer than this call.
    request.confirmed_by_caller = [&pm](const QString &path) { return pm.project_file_changed_on_disk(path); };
    // Goes round again only when the user wants another name; the other paths return.
    for (;;) {
        QString chosen = get_save_file_name(request);
        if (chosen.isEmpty())
            return false;
        // A system dialog may not have applied the suffix; the file must still open as a project.
        chosen = with_default_suffix(chosen, suffix, true);
        const auto checked = validate_file_path(chosen, false);
        if (!checked.valid) {
            show_invalid_path(parent, checked.message);
            return false;
        }
        // Tested on the final path, after suffix and validation, since that is the file the save
        // would replace.
        if (pm.project_file_changed_on_disk(*checked.value)) {
            const ChangedFileAnswer answer = ask_about_changed_file(parent, *checked.value);
            if (answer == ChangedFileAnswer::Cancel)
                return false;
            if (answer == ChangedFileAnswer::OtherName) {
                // The next dialog opens in the folder just chosen, so the user only has to change
                // the name.
                request.directory = QFileInfo(*checked.value).absolutePath();
                continue;
            }
        }
        // Reached when the file had not changed on disk or when the user agreed to replace it.
        pm.set_current_project_path(*checked.value);
        return pm.perform_save(*checked.value);
    }
}

} // namespace project_io
