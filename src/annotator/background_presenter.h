#pragma once

#include "foundation/qt_safety.h"
#include "project/image_reading.h"
#include "project/image_source.h"
#include "project/photo_file.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorContext;
class EditorWindow;
class LazyImageLoader;
class ModalProgressDialog;
class ProjectManager;
class QGraphicsItem;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;

// The photo at the bottom of the annotation scene. It asks the photo loader for a source once
// and shows what comes back: the preview, then the picture, or the refusal in one French box
// with the decoder's reason, the background left as it was. It keeps the project's picture and
// the file it came from in step with what is shown, and applies the debounced adjustments.
//
// No decode runs on the interface thread: files, and pictures in memory larger than the fit, go
// through the loader's thread, behind the modal loading dialog, which the user cannot dismiss
// (no cancel: the flows that ask for a background have already replaced the project, so there is
// nothing to go back to; the decodes are bounded, so a load never runs for long). A picture
// within the large-picture threshold is waited for, the window repainting behind the dialog, so
// that its caller finds it shown; a larger one lands later, as its caller carries on.
// Interface thread only.
class BackgroundPresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr qreal BACKGROUND_Z = -100;
    static constexpr int ADJUSTMENT_DELAY_MS = 150;
    static constexpr const char *ADJUSTMENT_DEBOUNCE_KEY = "image_adjustment";
    static constexpr const char *LOADING_TEXT = "Chargement de l'image en cours...";

    // What the presenter asks of the scene's owner after it changed the scene.
    struct Hooks
    {
        // The scene rectangle must follow the background.
        std::function<void()> fit_scene_bounds;
        // The background came or went: the welcome screen follows.
        std::function<void()> update_welcome;
    };

    BackgroundPresenter(EditorContext &context, Hooks hooks, QObject *parent = nullptr);
    ~BackgroundPresenter() override;

    // Shows the source as the background (depth -100). The picture already shown, or already on
    // its way, is neither decoded nor loaded again; a file that failed and that the project let go
    // is not tried again. Returns once the picture is shown or refused, except for a source above
    // the large-picture threshold, which lands later.
    void display(const ImageSource &source);
    // The same without waiting: the picture lands when the loader reports (a rebuild starts the
    // load and goes on with the items; the picture comes under them).
    void start_display(const ImageSource &source);
    // Decodes the file for a project about to take it, behind the loading dialog, and hands the
    // picture back without showing it (its preview shows meanwhile on a canvas that holds
    // nothing); a refusal is the caller's to report. The background shown stays.
    DecodedPhoto preload(const QString &path, ImageOrientation orientation = ImageOrientation::Upright);
    // The same from a file already read: the bytes a project kept, the file on disk left alone.
    DecodedPhoto preload(const PhotoFile &file, ImageOrientation orientation);
    // Shows a photo that preload gave as the background, with its file kept by the project as
    // read with `orientation`; nothing is decoded again.
    void show_decoded(const DecodedPhoto &photo, ImageOrientation orientation);
    // The one French box of a photo the loader refused (the file's name, then the decoder's
    // reason), as a refused display gives it; the background is not touched.
    void report_refusal(const QString &reason, const QString &file_path);
    // Requests the adjustment pass, 150 ms after the last request.
    void on_image_adjustment_changed();
    // Removes the background and its preview; a load on its way is abandoned.
    void clear();

    // The picture shown, taken out of the scene for a rebuild that empties it and put back after;
    // none when the scene does not show `source` (the background is removed all the same).
    struct Held
    {
        QPixmap pixmap;
        QString path;
        QDateTime modified;
        qint64 size = -1;
        qint64 image_key = 0;
    };
    std::optional<Held> take_for_rebuild(const ImageSource &source);
    void put_back(const Held &held);

    // The background item shows that source, and the project's working image is still its own.
    bool shows(const ImageSource &source) const;
    // True while a load has not reported back.
    bool is_loading() const;
    // True while a caller waits for a load in the event loop (see wait_until_loaded).
    bool is_waiting() const { return waiting_; }
    // Runs the event loop, behind the loading dialog, until the load in progress has reported.
    void wait_until_loaded();
    // The item showing the background picture; null while there is none.
    QGraphicsPixmapItem *background_item() const;
    // The preview standing in for a photo on its way; null when none.
    QGraphicsPixmapItem *loading_preview() const;
    // How many pictures were decoded or converted for the background; read by tests.
    int background_load_count() const { return background_load_count_; }

signals:
    // The background's picture changed: another picture, other adjustments, or none any more.
    void background_changed();
    // The load in progress reported back (shown or refused) or was abandoned.
    void load_ended();
    // A caller's wait for a load is over.
    void wait_ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a background picture was made from: the working image it became and, for a file,
    // the file as it was then.
    using Origin = Held;
    static Origin origin_of(const ImageSource &source);
    static bool same_source(const Origin &origin, const ImageSource &source);
    bool tried_in_vain(const ImageSource &source) const;
    // Starts what display and start_display share; false when nothing is to be loaded.
    bool begin(const ImageSource &source);
    // The project already holds the picture of that file, read before the project took it.
    bool holds_picture_of(const QString &path) const;
    void adopt_picture_of(const QString &path);
    void show_from_memory(const QImage &image);
    // The pixmap of a picture just decoded, with the adjustments in effect applied.
    QPixmap shown_with_adjustments(const QImage &picture, const QPixmap &pixmap) const;
    // A file is read as the project says for its path, unless `orientation` is given.
    void start_load(const ImageSource &source, std::optional<ImageOrientation> orientation = std::nullopt,
        std::optional<PhotoFile> file = std::nullopt);
    DecodedPhoto run_preload(const ImageSource &source, ImageOrientation orientation, std::optional<PhotoFile> file);
    void on_file_read(const PhotoFile &file);
    void on_preview(const QPixmap &preview, QSize picture);
    void on_loaded(const QPixmap &pixmap, const QImage &picture);
    void on_refused(const QString &reason);
    void close_dialog();
    // Keeps the canvas from showing the scene's marks (or lets it again).
    void withhold_marks(bool withheld);
    void finish_load();
    void cancel_load();
    // Places the picture, makes it the project's, then the steps common to every way in.
    void install(const QPixmap &pixmap, const QImage &working, const Origin &origin, const QString &file_path);
    void after_shown(const QString &file_path);
    void fit_canvas_to_photo();
    void place_item(const QPixmap &pixmap);
    void apply_adjustments();
    void remove_item();
    void remove_preview();
    void report_failure(const QString &detail, const QString &title, const QString &file_path);
    void forget_unreadable(const Origin &origin);
    QWidget *window_widget() const;
    QGraphicsView *canvas() const;
    bool scene_holds_marks() const;

    EditorContext &context_;
    EditorWindow *main_win_;
    QPointer<QGraphicsScene> scene_;
    ProjectManager *pm_;
    Hooks hooks_;

    std::unique_ptr<LazyImageLoader> loader_;
    QPointer<ModalProgressDialog> dialog_;
    // What the background item shows, and what the load in progress will show.
    std::optional<Origin> shown_origin_;
    std::optional<Origin> loading_origin_;
    ImageSource loading_source_;
    // The file the load in progress read, kept with its picture once that lands.
    std::optional<PhotoFile> loading_file_;
    GraphicsItemPointer<QGraphicsPixmapItem> preview_;
    // The last file that could not be shown.
    std::optional<Origin> unreadable_origin_;
    // The load in progress is a preload: its outcome goes to preloaded_, not to the scene.
    bool preloading_ = false;
    DecodedPhoto preloaded_;
    // The load in progress is of a picture above the large-picture threshold: nobody waits for it.
    bool loading_large_ = false;
    bool waiting_ = false;
    bool fit_awaited_ = false;
    QPointer<QWidget> fit_watched_viewport_;
    int background_load_count_ = 0;
};
