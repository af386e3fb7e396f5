#pragma once

#include "foundation/error_classification.h"
#include "project/export_scene_data.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class ProjectManager;
class QGraphicsScene;

// Renders the annotation scene into the picture of the PNG export: the drawn content plus a
// margin, enlarged by a factor within a size cap, over the background at its full loaded
// resolution, cropped to the drawn content plus a border and flattened on white. Called on the
// interface thread: the pixel passes go to workers and the items are painted a few at a time,
// the event loop running between (ExportRender); the writing of the file is the export worker's.
class ExportService : public QObject
{
    Q_OBJECT

public:
    static constexpr int MAX_EXPORT_SIDE = 8000;
    // The estimate the memory check makes. The render itself holds one picture of 4 bytes a
    // pixel, cropped and flattened in place; the rest leaves room for the PNG writing and
    // the system.
    static constexpr quint64 MEMORY_BYTES_PER_PIXEL = 4 * 3;
    // Rows unpremultiplied at a time by the flattening.
    static constexpr int FLATTEN_ROWS = 64;
    static constexpr double MEMORY_SAFETY_MARGIN = 0.5;
    // How long create_final_image waits for the interface to hand over the scene.
    static constexpr int SCENE_DATA_WAIT_MS = 1000;
    static constexpr int SCENE_DATA_POLL_MS = 10;
    // The share of the asked size below which the photo counts as shrunk: what rounds to
    // 100 % is the photo as asked.
    static constexpr double PHOTO_SHRINK_TOLERANCE = 0.995;

    using FreeMemoryQuery = std::function<std::optional<quint64>()>;
    // The scene as the application context holds it; none when it cannot tell.
    using SceneDataSource = std::function<std::optional<ExportSceneData>()>;

    // The pixel size of a render and the scale applied to fit it within the cap.
    struct Geometry
    {
        QRectF area; // the scene area rendered: the content plus the margin
        QSize size; // pixels of the picture before the crop
        double scale = 1.0; // s: 1 when the enlarged area fits the cap
    };

    struct MemoryCheck
    {
        bool sufficient = true;
        QString message;
    };

    explicit ExportService(ProjectManager *project_manager, QObject *parent = nullptr);

    // Asks the interface for the scene (request_export_scene_data, waiting at most
    // SCENE_DATA_WAIT_MS), falls back on the scene source when nobody answers, and renders.
    // Null when there is nothing to render from, when the user declined the memory question,
    // when the scene is refused or when the render failed (logged); the reason is kept below
    // for the export's one error box.
    QImage create_final_image(int factor = 3);
    // The render itself, as an opaque RGB picture (Format_RGBX8888), or null as above. With a
    // plan picture, that picture is drawn in place of the overlay item, for the length of the
    // render only: the scene is left as it was.
    QImage create_final_image_for_export(QGraphicsScene *scene,
        const GraphicsItemPointer<QGraphicsPixmapItem> &background_image_item,
        const GraphicsItemPointer<QGraphicsPixmapItem> &plan_overlay_item, ProjectManager *project_manager, int factor,
        const std::optional<PlanOverlayPicture> &plan_overlay = std::nullopt);
    // Why the last render gave nothing when it refused the scene itself (a record far beyond
    // the limits): a French text for the export's error box; empty otherwise.
    const QString &refusal_message() const { return refusal_message_; }
    // The failure of the last render (already logged); none when it did not fail.
    const std::optional<UserError> &render_failure() const { return render_failure_; }
    // The last render stopped at the user's "Non" to the memory question, which a toast told.
    bool declined() const { return declined_; }

    // Where the scene comes from when the request goes unanswered; installed by the
    // application context, which alone can reach the main window's scene and items.
    void set_scene_data_source(SceneDataSource source) { scene_data_source_ = std::move(source); }
    // Test hook: replaces the system's free-memory query (an empty function restores it).
    void set_free_memory_query(FreeMemoryQuery query) { free_memory_query_ = std::move(query); }

    // Free physical memory against estimated_bytes × (1 + safety_margin); sufficient with an
    // empty message when the free memory cannot be queried (logged as a warning).
    MemoryCheck check_available_memory(quint64 estimated_bytes, double safety_margin = MEMORY_SAFETY_MARGIN) const;

    // The union of what is drawn: visible annotation items, the visible background and the
    // visible plan overlay of this scene; the background's (or every item's) rectangle when
    // that is empty. Without margin. None when a visible mark's rectangle is not renderable
    // (is_renderable): a figure drawn without it would pass for a complete one.
    static std::optional<QRectF> content_rect(
        QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay);
    // The content grown by the margin, enlarged by the factor and fitted within the cap.
    static Geometry compute_geometry(const QRectF &content, int factor);
    // What reaches farthest outside the photo among what the export draws (visible marks, the
    // plan overlay), named for a message ("le logo", "le plan"); empty when nothing does.
    static QString farthest_from_photo(
        QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay);
    // False for content that is not finite or reaches beyond SCENE_COORDINATE_LIMIT: its
    // picture would be a speck (or nothing at all) however it was scaled.
    static bool is_renderable(const QRectF &content);
    // The smallest box holding every pixel of non-zero alpha, grown by padding within the
    // picture; null when the picture is fully transparent. picture: 32 bits a pixel with alpha
    // (Format_ARGB32_Premultiplied, Format_RGBA8888...).
    static QRect opaque_bounds(const QImage &picture, int padding);
    // The area of picture (Format_ARGB32_Premultiplied) laid through its alpha onto white, in
    // place: an opaque Format_RGBX8888 picture over the same pixels, which stay alive as long
    // as it does. Null when the area is empty or memory runs out.
    static QImage flatten_on_white(QImage picture, const QRect &area);

private:
    // With the photo drawn at `kept` (below PHOTO_SHRINK_TOLERANCE) of the size the photo alone
    // would be exported at, because what lies outside it widens the picture beyond the cap,
    // asks whether to export anyway, naming what reaches farthest. False on "Non" (declined,
    // told by a toast).
    bool photo_shrink_accepted(
        QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay, double kept);
    QImage render(QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay,
        ProjectManager *project_manager, int factor);

    ProjectManager *project_manager_;
    QString refusal_message_;
    std::optional<UserError> render_failure_;
    bool declined_ = false;
    SceneDataSource scene_data_source_;
    FreeMemoryQuery free_memory_query_;
};
