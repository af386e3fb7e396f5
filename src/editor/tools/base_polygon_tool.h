#pragma once

#include "editor/tools/base_tool.h"
#include "foundation/qt_safety.h"
#include "project/record.h"

#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RecordSchema;

// The click-by-click polygon tool: left presses place vertices, a rubber point follows the
// pointer, Return or a double click finishes, Escape drops the drawing. A finished polygon
// becomes one record (optionally named through a question) handed to the command executor.
// The annotation zone tool and the plan room tool are built on it.
class BasePolygonTool : public BaseTool
{
public:
    // The name question: dialog title, field label, text the field starts with.
    struct NamePrompt
    {
        QString title;
        QString label;
        QString default_text;
    };
    // Status texts: while no point is placed, and once the first one is.
    struct StatusMessages
    {
        QString first_point;
        QString further_points;
    };
    static const StatusMessages DEFAULT_STATUS;

    // Builds the record from the vertices (in click order, without the rubber point); null
    // gives nothing. Replaces the default builder.
    using ModelBuilder = std::function<std::shared_ptr<Record>(BasePolygonTool &, const PointList &vertices)>;
    // Runs the creation command for the record, through the tool's history service.
    using CommandExecutor = std::function<void(BasePolygonTool &, const std::shared_ptr<Record> &)>;
    // Makes the preview of the points (rubber point included), already added to the scene, or
    // null. The item must be registered as live (TrackedGraphicsItem or LiveItemToken): the
    // tool holds it through GraphicsItemPointer, owns it and deletes it when it is replaced.
    using PreviewFactory = std::function<QGraphicsItem *(BasePolygonTool &, const QList<QPointF> &points)>;

    // Every option may be left out.
    struct Options
    {
        // The kind built by the default builder; none builds nothing.
        const RecordSchema *model_class = nullptr;
        std::optional<NamePrompt> prompt;
        // Raised to 3 when lower.
        int min_vertices = 3;
        ModelBuilder model_builder;
        CommandExecutor command_executor;
        // Default: a dashed polygon "#00A2E8" of width 2, without fill.
        PreviewFactory preview_factory;
        std::optional<StatusMessages> status_messages;
        std::optional<ToolServices> services;
    };

    static constexpr int NAME_MAX_LENGTH = 255;
    static constexpr const char *PREVIEW_COLOR = "#00A2E8";

    explicit BasePolygonTool(ToolOwner *owner);
    BasePolygonTool(ToolOwner *owner, Options options);
    ~BasePolygonTool() override;

    // Shows the status text for the points placed (none after a deactivation). A subclass
    // that extends it calls the base.
    void activate() override;
    // Drops the drawing: points, preview and status text. A subclass that extends it calls the
    // base; finalize_drawing ends with this virtual, so the subclass's steps run then too.
    void deactivate() override;
    // A left press places a vertex (the first one also places the rubber point); a right press
    // that reaches the tool finishes, as the status texts say (the canvases keep right presses
    // for panning, so there Return and the double click finish).
    void on_press(QMouseEvent *event) override;
    // Drags the rubber point while drawing.
    void on_move(QMouseEvent *event) override;
    // Finishes; the double click's first press has already placed its vertex.
    void on_double_click(QMouseEvent *event) override;
    // Return (or Enter) finishes, Escape drops the drawing; other keys do nothing.
    void on_key_press(QKeyEvent *event) override;
    // With enough vertices, builds the record and runs the executor; then deactivates.
    void finalize_drawing() override;
    // From the first vertex placed until the outline is finished or dropped.
    bool has_drawing_in_progress() const override { return !points_.isEmpty(); }

    // Replaces the preview with one of the current points (with at least two).
    void update_preview();

    // The default builder: id, points and, with a prompt, the name asked; null when cancelled,
    // empty or refused (the validator's message is shown).
    std::shared_ptr<Record> build_default_model(const PointList &vertices);

    const QList<QPointF> &points() const { return points_; }
    QGraphicsItem *preview_item() const { return preview_.get(); }
    int min_vertices() const { return min_vertices_; }
    const std::optional<NamePrompt> &prompt() const { return prompt_; }
    const RecordSchema *model_class() const { return model_class_; }

    // The default preview factory.
    static QGraphicsItem *default_preview(BasePolygonTool &tool, const QList<QPointF> &points);

protected:
    // The vertex a press, or the rubber point, at this scene point stands for: the point
    // itself. A tool whose vertices snap (the plan's rooms) answers the snapped point, which
    // the preview then shows. Called at every pointer move.
    virtual QPointF vertex_at(const QPointF &scene_point) { return scene_point; }

private:
    void remove_preview();
    void report_invalid_name(const QString &message);

    const RecordSchema *model_class_;
    std::optional<NamePrompt> prompt_;
    int min_vertices_;
    ModelBuilder model_builder_;
    CommandExecutor command_executor_;
    PreviewFactory preview_factory_;
    StatusMessages status_messages_;
    QList<QPointF> points_;
    GraphicsItemPointer<QGraphicsItem> preview_;
};
