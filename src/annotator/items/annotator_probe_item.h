#pragma once

#include "annotator/items/base_annotation_item.h"
#include "annotator/items/probe_mark_geometry.h"
#include "project/project_state.h"
#include "project/record_links.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AnnotationModel;
class ProjectManager;

// Shows a sample ("prelevement") or a visual or destructive probe ("sv", "sd"): a rounded box
// holding the record's number, centred on start_pos, and one arrow to each tip, in the record's
// colour (which, for a probe linked to samples, the document keeps following their results). The
// item never turns or scales, so its frame is the scene shifted by start_pos.
class AnnotationItem : public BaseAnnotationItem
{
public:
    static constexpr const char *POSITIVE_COLOR = record_links::POSITIVE_COLOR;
    static constexpr const char *NEGATIVE_COLOR = record_links::NEGATIVE_COLOR;
    static constexpr const char *NO_RESULT_COLOR = record_links::NO_RESULT_COLOR;

    // `record` must be an AnnotationModel; `project_manager` (which may be null) is where the
    // linked samples are looked up, and must outlive the item.
    AnnotationItem(
        std::shared_ptr<AnnotationRecord> record, ProjectManager *project_manager, QGraphicsItem *parent = nullptr);

    // Rebuilds the figure at start_pos from the record; writes nothing.
    void update_from_model() override;
    // Also notes in _selected_arrow_index which tip an END answer was for.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;

    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const ProbeMarkGeometry &geometry() const { return geometry_; }

    // The first sample or probe with this id among the records, members of groups included; null if none.
    static const AnnotationModel *find_linked_record(const AnnotationList &records, const QString &id);
    static const AnnotationModel *find_linked_record(const ProjectManager &project, const QString &id);
    std::optional<int> selected_arrow_index() const override { return _selected_arrow_index; }

    ProjectManager *pm = nullptr;
    // The arrow whose tip the last END answer was for; none before the first.
    std::optional<int> _selected_arrow_index;

protected:
    QRectF bounds_of_look() const override;

private:
    const AnnotationModel &record() const;
    // The arrow tips in the item's frame.
    QList<QPointF> arrow_tips() const;
    ProbeMarkGeometry build_geometry(QList<QPointF> tips) const;
    // The box, the arrows and the selection circles, in the item's frame.
    void draw_mark(QPainter *painter) const;

    ProbeMarkGeometry geometry_ { std::nullopt, {}, 0, 0 };
};
