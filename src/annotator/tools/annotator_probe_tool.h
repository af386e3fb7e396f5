#pragma once

#include "editor/tools/base_tool.h"
#include "foundation/json.h"
#include "foundation/qt_safety.h"

#include <QGraphicsLineItem>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class AnnotationModel;

// Places samples and probes. "prelevement": a drag from the number box (press) to the arrow
// tip (release) makes the next numbered sample; the first plain click after an activation
// tells how in a toast. "sv" and "sd": a click opens the link dialog
// and makes a probe box labelled with the linked samples' numbers, its arrows fanned to the
// right. Each mark is one AddItemsCommand on the annotation history.
class CreateProbeTool : public BaseTool
{
public:
    static constexpr int MIN_DRAG_LENGTH = 5; // Manhattan, scene units
    static constexpr int NO_SAMPLE_TOAST_MS = 3000;
    // Told once per activation to the user who clicks the sample tool without dragging.
    static constexpr const char *DRAG_HINT
        = "Glissez du point de prélèvement jusqu'à la pointe de sa flèche pour placer un prélèvement.";

    explicit CreateProbeTool(ToolOwner *owner, QString probe_type = QStringLiteral("prelevement"),
        std::optional<ToolServices> services = std::nullopt);
    ~CreateProbeTool() override;
    // The tool table's factories of the three tool ids.
    static std::unique_ptr<BaseTool> make_sample_tool(ToolOwner *owner);
    static std::unique_ptr<BaseTool> make_sv_tool(ToolOwner *owner);
    static std::unique_ptr<BaseTool> make_sd_tool(ToolOwner *owner);

    void activate() override;
    void deactivate() override;
    void on_press(QMouseEvent *event) override;
    void on_move(QMouseEvent *event) override;
    void on_release(QMouseEvent *event) override;

    const QString &probe_type() const { return probe_type_; }
    const std::optional<QPointF> &start_pos() const { return start_pos_; }
    // The dashed line of a drag in progress; null while idle.
    QGraphicsLineItem *preview_item() const { return preview_item_.get(); }

    // "SV: " or "SD: " and the numbers in natural order, joined by ", ".
    static QString probe_label(const QString &probe_type, QStringList numbers);

private:
    void reset();
    void finish_sample(const QPointF &release_point);
    void place_probe(const QPointF &click);
    // The style the next mark takes (the tab's next_probe_style); without a tab the initial
    // style sized by the background.
    Json probe_style();
    // The style's look for a new record.
    void apply_style(AnnotationModel &record, const Json &style, const QString &default_head);
    // Runs the add command; failures are reported to the user here, where the click started.
    void add_record(std::shared_ptr<AnnotationModel> record);
    void show_toast(const QString &kind, const QString &message, int duration_ms);

    QString probe_type_;
    std::optional<QPointF> start_pos_;
    bool drag_hint_shown_ = false;
    GraphicsItemPointer<QGraphicsLineItem> preview_item_;
};
