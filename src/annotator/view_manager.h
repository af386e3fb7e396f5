#pragma once

#include "annotator/annotation_scene_bounds.h"
#include "annotator/background_presenter.h"
#include "annotator/commands/replace_background_command.h"
#include "annotator/welcome_placement.h"
#include "foundation/constants.h"
#include "foundation/qt_safety.h"
#include "project/image_source.h"
#include "project/project_state.h"
#include "project/temporary_picture_store.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <memory>

class AnnotationSceneSync;
class EditorContext;
class EditorWindow;
class ProjectManager;
class QGraphicsItem;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class UnifiedHistoryService;

// Drives the annotation scene: the background picture (through its presenter, which asks the
// photo loader and shows what comes back), the plan overlay under the annotations, the rebuild
// (through the scene synchroniser), the welcome screen (through its placement), and pictures
// pasted or dropped as new backgrounds (their files through the temporary picture store). Built
// by the context before the window's widgets exist, so it reaches the canvas through the main
// window each time and skips what is not there yet. Every item it puts in the scene is
// registered in the live-item registry. Interface thread only.
class ViewManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qreal BACKGROUND_Z = BackgroundPresenter::BACKGROUND_Z;
    static constexpr qreal PLAN_OVERLAY_Z = ANNOTATION_PLAN_OVERLAY_DEPTH;
    // Annotation items lie at this depth or above; only they count toward the item limit.
    static constexpr qreal ITEM_BAND_Z = -97;
    static constexpr int ADJUSTMENT_DELAY_MS = BackgroundPresenter::ADJUSTMENT_DELAY_MS;
    static constexpr const char *ADJUSTMENT_DEBOUNCE_KEY = BackgroundPresenter::ADJUSTMENT_DEBOUNCE_KEY;

    explicit ViewManager(EditorContext &context, QObject *parent = nullptr);
    ~ViewManager() override;

    // Shows the source as the background (depth -100); see BackgroundPresenter::display.
    void display_background_image(const ImageSource &source);
    // Requests the adjustment pass, 150 ms after the last request.
    void on_image_adjustment_changed();
    // Removes the background, the plan overlay and the welcome screen; annotation items stay.
    void cleanup();

    // Empties the annotation scene and rebuilds it from the records: the background, then one
    // item per annotation record, each above the previous one. The
    // picture shown stays when the project's background is still the one it shows (no decode,
    // no dialog, the zoom kept). Runs no event: scene_rebuilt follows once it is done.
    void rebuild_scene_from_models();
    // The scene as the records say, for an entry into the annotation tab: kept as it is (the
    // items, their selection, the zoom) when it still shows every record with its own item over
    // the project's background, rebuilt otherwise. scene_rebuilt follows in both cases.
    void bring_scene_up_to_date();
    // Replaces the overlay by the image placed at the offset, at depth -98; a null image only
    // removes it.
    void set_plan_overlay(const QImage &image, QPointF offset = QPointF());
    void clear_plan_overlay();
    // The image becomes the project's background from memory (also written to the temporary
    // folder as "pasted_image_<8 hex>.png", on a worker: the project's image path is empty until
    // that file is complete) with the given annotation records; the scene is
    // rebuilt and the project marked unsaved. Plan records, layers and history are kept; the
    // whole-image edits call it from their execute and undo.
    void load_new_pil_image_into_project(const QImage &image, AnnotationList annotations);
    // The same for an edit that moved the records in place and refreshed their items itself
    // (turns and mirrors): the image becomes the background, the items stay, the scene
    // rectangle follows them and the project is marked unsaved.
    void replace_background_keeping_items(const QImage &image);
    // The entries for a picture pasted or dropped by the user, as pixels or as an image file: a
    // drawing in progress is ended first (ProjectManager::end_drawing), then, when marks would go,
    // the question naming how many; a file is decoded by the photo loader, behind the loading
    // dialog, and a refusal told in one box. The replacement is one entry of the annotation
    // tab's history (ReplaceBackgroundCommand): the background changes and the annotation
    // records go, and one undo gives both back. A file keeps its bytes, read upright as shown,
    // for the save (photo_member.h); pixels are stored as PNG. True when the background was
    // replaced; false when the user kept the project, or the file was refused.
    bool replace_background_from_image(const QImage &image);
    bool replace_background_from_file(const QString &path);
    // Encoded bytes from memory (a picture copied as PNG or JPEG data): decoded by the photo
    // loader like a file, then stored as a picture from memory.
    bool replace_background_from_encoded(const QByteArray &bytes);
    // The question asked before a replacement removes marks: true with none, or on "Oui".
    bool confirm_marks_removed();
    static constexpr const char *REPLACE_TITLE = "Remplacer l'image de fond";
    // Installs a background with its picture (null: none) and the annotation records that go
    // with it, for the replacement and its undo: the scene is rebuilt and the project marked
    // unsaved; a picture of a kept file is shown as that file's, with nothing decoded again.
    void install_background(const KeptBackground &background, const QImage &picture, AnnotationList annotations);
    // The picture of a photo's bytes as the project kept them, decoded as a display would,
    // behind the loading dialog; its refusal otherwise.
    DecodedPhoto decode_kept_photo(const PhotoFile &file, ImageOrientation orientation);
    // Applies the project's layers to every annotation item.
    void update_scene_visibility();
    // What keeps the annotation items in step with the project's records.
    AnnotationSceneSync &scene_sync() { return *_scene_sync; }
    // Removes the welcome screen shown and, when the project has no plan record, no annotation
    // record and no background, builds a new one over the canvas, styled from the theme, placed
    // now and again 200 and 400 ms later. A call during a run does nothing.
    void update_welcome_message();
    // After a change of the project: the welcome screen goes with the first mark, plan object
    // or background, and comes back when an edit leaves the project empty again. A screen that
    // already agrees with the project is left as it is.
    void follow_project_content();
    // Sizes and centres the current welcome screen in the canvas's viewport; while the viewport
    // has no size it tries again 100 ms later. Nothing without a screen.
    void _update_welcome_screen_position();

    static constexpr int WELCOME_MIN_WIDTH = WelcomePlacement::MIN_WIDTH;
    static constexpr int WELCOME_MIN_HEIGHT = WelcomePlacement::MIN_HEIGHT;
    static constexpr int WELCOME_MOVE_TOLERANCE = WelcomePlacement::MOVE_TOLERANCE;
    static constexpr int WELCOME_RETRY_MS = WelcomePlacement::RETRY_MS;
    static constexpr int WELCOME_FIRST_PASS_MS = WelcomePlacement::FIRST_PASS_MS;
    static constexpr int WELCOME_SECOND_PASS_MS = WelcomePlacement::SECOND_PASS_MS;
    // See WelcomePlacement::geometry_for and needs_move.
    static QRect welcome_screen_geometry(const QSize &viewport, const QSize &size_hint)
    {
        return WelcomePlacement::geometry_for(viewport, size_hint);
    }
    static bool welcome_screen_needs_move(const QRect &current, const QRect &target)
    {
        return WelcomePlacement::needs_move(current, target);
    }

    // Blocks until the temporary files of earlier new backgrounds are written and their paths
    // taken (the close and the tests; a save needs no wait, it writes the picture in memory).
    void wait_for_temporary_images();

    // True while a worker load has not reported back.
    bool is_loading() const;
    // The item showing the background picture; null while there is none.
    QGraphicsPixmapItem *background_item() const;
    // The scene rectangle's rule (the photo united with what lies outside it); set anew at
    // the end of every rebuild and whenever the photo or the overlay changes.
    AnnotationSceneBounds &scene_bounds() { return _scene_bounds; }
    // How many pictures were decoded or converted for the background; read by tests.
    int background_load_count() const { return _background.background_load_count(); }
    // The background's presenter (the photo, its loads and adjustments).
    BackgroundPresenter &background() { return _background; }

signals:
    // The background's picture changed: another picture, other adjustments, or none any more.
    void background_changed();
    // A rebuild has ended (or found the scene current); the shell lays the plan under the
    // annotations in answer.
    void scene_rebuilt();

public:
    EditorContext &context;
    EditorWindow *main_win;
    QPointer<QGraphicsScene> scene;
    ProjectManager *pm;

private:
    bool _scene_shows_records() const;
    void _remove_plan_overlay_item();
    // The window as the parent of the dialogs and the toasts; null without one.
    QWidget *_window_widget() const;
    // The annotation canvas, asked each time: it is built after this manager.
    QGraphicsView *_canvas() const;
    // Adds an item made elsewhere; refuses (and deletes) an item that is not registered live.
    bool _add_registered_item(QGraphicsItem *item);
    bool _project_is_empty() const;
    // What every replacement asks first (the drawing ended, the marks' question); the history it
    // runs in, or null when the user kept the project.
    UnifiedHistoryService *_replacement_history();
    // Runs the replacement through the annotation tab's history; a failure is told in a box.
    bool _run_replacement(UnifiedHistoryService &history, KeptBackground next, QImage photo = QImage());

    BackgroundPresenter _background;
    std::unique_ptr<AnnotationSceneSync> _scene_sync;
    WelcomePlacement _welcome;
    TemporaryPictureStore _temporary_pictures;
    bool _rebuilding = false;
    AnnotationSceneBounds _scene_bounds;
};
