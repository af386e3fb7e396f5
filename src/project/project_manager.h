#pragma once

#include "foundation/platform_file.h"
#include "project/autosave_slot.h"
#include "project/image_reading.h"
#include "project/instance_lock.h"
#include "project/photo_member.h"
#include "project/probe_report.h"
#include "project/project_signals.h"
#include "project/project_state.h"
#include "project/record_links.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ExportHistoryManager;
class ExportService;
class QProgressDialog;
class LayerService;

// The owner of the open project for the life of the process: its data (`state`), its
// signals, the per-user working folders, and the one entry point of every project
// operation. It asks the user only through its own dialogs and otherwise reaches the
// interface by emitting `project_signals`. Interface thread only.
//
// Several instances of the application may run at once. The first one holds the
// per-user folder's instance lock: it alone owns the shared "temp_project_files" folder.
// Any other instance works in a folder of its own ("temp_project_files_<pid>"), which it
// removes when it ends, so it can never wipe the first one's files. Every instance has
// an autosave slot of its own (autosave_slot.h), so every window is protected against a
// crash and none overwrites another's recovery file.
class ProjectManager : public QObject
{
    Q_OBJECT

public:
    enum class SaveChoice { Save, Discard, Cancel };

    static constexpr const char *INSTANCE_LOCK_FILE_NAME = "instance.lock";
    static constexpr const char *TEMP_FOLDER_NAME = "temp_project_files";

    // Creates the per-user folder when missing and an empty temporary folder (whatever
    // was left in it is deleted). Throws OsError when either folder cannot be made.
    // main_win is only a parent for dialogs and may be null.
    explicit ProjectManager(QWidget *main_win = nullptr);
    ~ProjectManager() override;

    ProjectState state;
    // `signals` is a Qt keyword, so the 28 project signals live in this object rather than
    // on the manager itself: connect to project_manager->project_signals. Owned by the manager.
    ProjectSignals *const project_signals;

    // The export being written, or null; read and changed only under _export_worker_lock.
    QPointer<QThread> export_worker;
    QMutex _export_worker_lock;
    // The successful exports, in the per-user folder.
    std::unique_ptr<ExportHistoryManager> export_history;

    // --- The project's data (the fields of `state`) ---------------------------------
    // The records, which change only through the document: it tells the scenes what changed.
    RecordDocument &document() { return state.records; }
    const RecordDocument &document() const { return state.records; }
    const AnnotationList &annotations() const { return state.records.annotations(); }
    void set_annotations(AnnotationList annotations) { state.records.reset_annotations(std::move(annotations)); }
    const PlanObjectList &plan_objects() const { return state.records.plan_objects(); }
    void set_plan_objects(PlanObjectList plan_objects) { state.records.reset_plan_objects(std::move(plan_objects)); }
    const LayerList &layers() const { return state.records.layers(); }
    void set_layers(LayerList layers) { state.records.reset_layers(std::move(layers)); }
    // Empty when none.
    const QString &current_project_path() const { return state.current_project_path; }
    void set_current_project_path(const QString &path) { state.current_project_path = path; }
    const QString &current_image_path() const { return state.current_image_path; }
    void set_current_image_path(const QString &path) { state.current_image_path = path; }
    bool work_is_saved() const { return state.work_is_saved; }
    void set_work_is_saved(bool saved) { state.work_is_saved = saved; }
    // The in-memory background as held, without loading; null when none.
    const QImage &_original_pil_image_cache() const { return state._original_pil_image_cache; }
    void set_original_pil_image_cache(const QImage &image) { state._original_pil_image_cache = image; }
    const ImageAdjustmentSettings &image_adjustment_settings() const { return state.image_adjustment_settings; }
    void set_image_adjustment_settings(const ImageAdjustmentSettings &settings)
    {
        state.image_adjustment_settings = settings;
    }

    // --- Folders and instances ------------------------------------------------------
    // The per-user folder "Quorvin_V2" (app_data_dir() of foundation/app_paths.h).
    const QString &app_data_dir() const { return app_data_dir_; }
    // This instance's folder for temporary project files (extracted images, pasted
    // images, images written out by a save).
    const QString &temp_project_dir() const { return temp_project_dir_; }
    // Whether this instance has an autosave slot, the file it alone writes, offers and
    // deletes. False only when every slot is held by a running window.
    bool owns_autosave() const { return bool(autosave_slot_); }
    // This instance's autosave file (the first slot's name when it has none).
    QString autosave_file_path() const;
    // This instance's slot; null when it has none.
    const AutosaveSlot *autosave_slot() const { return autosave_slot_.get(); }
    // The autosave files other windows left behind when they ended without deleting them,
    // as file names: sessions waiting to be offered, each in a window of its own.
    QStringList orphan_autosave_files() const;
    // Deletes such a file and its background copies, unless a window took it meanwhile.
    void discard_orphan_autosave(const QString &file_name) const;

    // The project file as this window last read or wrote it, so that a save can tell
    // whether another window or program wrote it since. An empty path forgets it.
    void remember_project_file(const QString &path);
    // True when path names the file this window last read or wrote, and the file was
    // written or replaced on disk since.
    bool project_file_changed_on_disk(const QString &path) const;

    QWidget *main_window() const { return _main_win.data(); }
    // A parent for this manager's dialogs (get_safe_parent with the main window).
    QWidget *dialog_parent() const;

    // --- Operations of the manager itself -------------------------------------------
    // The next sample or probe label over the project and the records about to be added
    // with it. Raises NumberingLimitError at the limit; the caller reports it.
    QString get_next_number(const QString &probe_type, const AnnotationList &pending_records = {});
    // The background in memory, in the form the pipeline keeps it (32-bit RGB for an opaque
    // picture, which its pixmap shares; straight alpha otherwise): the cache, or the file at
    // the current image path decoded into it when the cache is empty. Null when there is none
    // or the file cannot be decoded (logged; the cache then stays empty).
    QImage get_original_pil_image();
    // Drops the in-memory background: the picture and the file it was made from.
    void cleanup_image_cache();
    // The file a background was just shown from, read as `orientation` says: kept with the
    // picture (ProjectState::background_file), which is its stored pixels moved by the tag's
    // turn when read upright.
    void keep_background_file(PhotoFile file, ImageOrientation orientation);
    // A background file that could not be shown. The project still names it and keeps it (a
    // copy a load put in the temporary folder included): a save or an autosave stores it as it
    // is, since another reader may show what this one refuses, and a project's picture is never
    // lost by being opened here. Only what was kept of an earlier picture goes: the file's bytes
    // and the picture in memory. Nothing happens for a file the project does not name.
    void forget_unreadable_background(const QString &path);
    // How the file at `path` is read: upright for the photo chosen for a new project (its
    // orientation tag applied), as stored for any other (image_reading.h).
    ImageOrientation image_orientation(const QString &path) const;
    // Whether the file at the image path holds the project's picture as its pixels are
    // stored, so that a save or an autosave may copy it: false without a file, for a chosen
    // photo that its orientation tag turns, and for a picture turned, mirrored or cropped since
    // it was read (the picture is the one in memory).
    bool image_file_holds_picture() const;
    // The member a save or an autosave stores for a background made from a file, by the rule
    // of photo_member.h: the file's own bytes as kept, or a JPEG of the picture turned
    // losslessly or encoded anew. None (reason in `error`) when the picture in memory must be
    // stored as PNG instead, or the JPEG cannot be made.
    std::optional<photo_member::Member> background_member(QString *error = nullptr);
    // Deletes the plain files directly in the temporary folder last modified more than
    // max_age_days days ago; 0 (or less) deletes them all. Sub-folders stay. Never throws;
    // failures are logged and the other files go on.
    void cleanup_old_temp_files(int max_age_days = 7);
    // The question asked before unsaved work would be lost: "Sauvegarder", "Quitter sans
    // sauvegarder" or "Annuler"; Escape and closing the box answer Cancel. Callers ask it
    // only when work_is_saved() is false; a Save whose save fails stops them as Cancel does.
    SaveChoice _prompt_save_changes();

    // Asked first by every operation that replaces the open project: ends whatever the user is
    // drawing over it, so that nothing drawn over one project lands in the next. False when the
    // user keeps the drawing. Installed by the main window; without one nothing is drawn.
    using DrawingGuard = std::function<bool()>;
    void set_drawing_guard(DrawingGuard guard) { _drawing_guard = std::move(guard); }
    // Before the open project is replaced (new, open, recovery, a dropped background): the
    // drawing guard, then, with unsaved work, the save question. True when the caller may go on;
    // false for a drawing kept, "Annuler", or a save that did not succeed.
    bool confirm_replacing_project();
    // The drawing guard alone, for a change that the history can take back (a new background):
    // true when nothing is being drawn any more.
    bool end_drawing();

    // Decodes a photo before the project takes it (the photo chosen for a new project, upright;
    // the picture of a project being opened, as stored), behind the loading dialog; installed by
    // the view manager, which shows its preview meanwhile. Without one the flow decodes it behind
    // a dialog of its own.
    using PhotoPreloader = std::function<DecodedPhoto(const QString &path, ImageOrientation orientation)>;
    void set_photo_preloader(PhotoPreloader preloader) { _photo_preloader = std::move(preloader); }
    const PhotoPreloader &photo_preloader() const { return _photo_preloader; }
    // The new project's photo as the flow decoded it, for the display that follows to take
    // instead of decoding the file again; dropped with the in-memory background.
    void set_pending_photo(DecodedPhoto photo) { _pending_photo = std::move(photo); }
    // The pending photo when it is the file at `path` as it is now; taken out when `take`.
    std::optional<DecodedPhoto> pending_photo_of(const QString &path, bool take);

    // Installed by the application context; not owned. Null until then.
    void set_layer_service(LayerService *service) { _layer_service = service; }
    void set_export_service(ExportService *service) { _export_service = service; }
    LayerService *layer_service() const { return _layer_service; }
    ExportService *export_service() const { return _export_service; }

    // --- Persistence flows ----------------------------------------------------------
    // Each returns true only when it did its work.
    bool new_project();
    bool new_blank_project();
    bool open_project();
    bool validate_and_open_project(const QString &path);
    // Always asks for the file name, as save_project_as does.
    bool save_project();
    bool save_project_as();
    bool perform_autosave();
    // Offers to recover the session of this window's autosave slot (without asking when ask
    // is false); true when a session was restored, whose file then stays until the session is
    // written again.
    bool check_for_autosave(bool ask = true);
    // Deletes the autosave file when it exists and this instance owns it. A failure is
    // logged as a warning.
    void clear_autosave_file();
    // The PNG export: options, file, render, then the writing on a worker thread. True when
    // the writing was started; its outcome is reported when the worker finishes.
    bool export_as_image();

    // --- Project files (the flows above call these) ---------------------------------
    // Reads an archive (".qvproj" or ".zip") or a legacy file into the open project,
    // replacing it only when the whole file could be read.
    bool load_packaged_project(const QString &path);
    bool load_legacy_project(const QString &path);
    // The document reader for an already parsed document (the autosave's), with the
    // current project path. Throws ValueError on a document that is not an object.
    void _load_project_data(const Json &document, const QString &image_path);
    bool can_save_project() const;
    // Writes the project to path atomically; see project_saver::perform_save.
    bool perform_save(const QString &path, QProgressDialog *dialog = nullptr);

    // True while a project file is being read or written, or the project replaced: a
    // progress dialog lets timers run meanwhile, and the autosave must then write nothing.
    bool is_loading_or_saving() const { return _persistence_depth > 0; }
    // Marks the life of one such operation; scopes nest.
    class PersistenceScope
    {
    public:
        explicit PersistenceScope(ProjectManager &pm)
            : pm_(pm)
        {
            ++pm_._persistence_depth;
        }
        ~PersistenceScope() { --pm_._persistence_depth; }
        PersistenceScope(const PersistenceScope &) = delete;
        PersistenceScope &operator=(const PersistenceScope &) = delete;

    private:
        ProjectManager &pm_;
    };
    // The background of which the autosave's copy was last written (empty: none yet), and
    // that copy's file name beside the autosave file.
    QString _autosave_background_key;
    QString _autosave_background_copy;
    // Whether a failed autosave was told this session: only the first one is.
    bool _autosave_failure_told = false;
    // The tick's write running on a worker, if any (project_io::start_autosave), and what
    // follows it on this thread once it ended; run once, by whichever comes first of the
    // write's own report and a wait for it.
    QFuture<bool> _autosave_write;
    std::function<void()> _autosave_write_end;
    // Waits for that write to end and runs what follows it, so that nothing writes the
    // autosave file or its copies afterwards.
    void wait_for_autosave_write();
    void end_autosave_write();

    // --- Annotations and layers (through the installed LayerService) ----------------
    void add_annotation(const std::shared_ptr<AnnotationRecord> &record);
    // Takes the ids of the record and of every member it holds out of every link (ZPSO boxes,
    // SV and SD probes, whose generated labels follow), then removes the record with its id
    // from the document, if any. A record that only moves (into or out of a group) is taken
    // out of the document directly, its links kept.
    void remove_annotation(const std::shared_ptr<AnnotationRecord> &record);
    // What remove_annotations took out, for putting it back: the records in the ids' order with
    // the places they had in the list (-1 for a group member), and the links it cut as they stood.
    struct RemovedAnnotations
    {
        AnnotationList records;
        std::vector<int> places;
        std::vector<record_links::LinkState> cut_links;
    };
    // The same for the records with these ids (top-level or grouped), as one batch of changes:
    // the records go in one pass over the list, then the links of those that stay are cut in one
    // pass, whatever the number of records. The records taken keep their own links as they were.
    RemovedAnnotations remove_annotations(const QStringList &record_ids);
    // Points into layers(); valid until the list changes. Null when there is none.
    const LayerRecord *find_layer_by_id(const QString &layer_id) const;
    void remove_layer_and_contents(const QString &layer_id);
    ProbeReport get_probes_for_report() const;

private:
    void sweep_orphan_temp_folders() const;

    int _persistence_depth = 0;
    DrawingGuard _drawing_guard;
    PhotoPreloader _photo_preloader;
    std::optional<DecodedPhoto> _pending_photo;
    QPointer<QWidget> _main_win;
    LayerService *_layer_service = nullptr;
    ExportService *_export_service = nullptr;
    QString app_data_dir_;
    QString temp_project_dir_;
    std::unique_ptr<InstanceLock> instance_lock_;
    // Held by a second instance on its own temporary folder, so that other instances
    // can tell a live folder from one left by a crash.
    std::unique_ptr<InstanceLock> temp_folder_lock_;
    std::unique_ptr<AutosaveSlot> autosave_slot_;
    QString known_project_file_;
    FileIdentity known_project_identity_;
};
