#pragma once

#include "annotator/items/base_annotation_item.h"
#include "annotator/items/probe_mark_geometry.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ProjectManager;
class ZPSOModel;

// Shows a ZPSO box: the box of the sample item, always present, sized on the record's text,
// with arrows only to the record's tips. Its label colours each linked sample's number by
// that sample's asbestos result; the box is drawn in the record's colour, which the document
// keeps following all of them. Placed at start_pos and never turned or scaled.
class ZPSOItem : public BaseAnnotationItem
{
public:
    static constexpr const char *LABEL_PREFIX = "ZPSO: ";

    // One run of the coloured label line, in the item's frame.
    struct LabelSegment
    {
        QString text;
        QRectF rect;
        QColor color;
    };

    // `record` must be a ZPSOModel; `project_manager` (which may be null) is where the linked
    // samples are looked up, and must outlive the item.
    ZPSOItem(
        std::shared_ptr<AnnotationRecord> record, ProjectManager *project_manager, QGraphicsItem *parent = nullptr);

    // Rebuilds the figure from the record and the linked samples' results; writes nothing.
    void update_from_model() override;
    // START, BODY, END (noting the arrow in _selected_arrow_index) or none.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    std::optional<int> selected_arrow_index() const override { return _selected_arrow_index; }

    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const ProbeMarkGeometry &geometry() const { return geometry_; }

    // The numbers of a text that begins exactly with "ZPSO:": the rest cut at commas, each
    // piece trimmed, empty pieces dropped. Empty for any other text.
    static QStringList _parse_zpso_numbers(const QString &text);
    // The result of the first linked sample carrying this number; none without a project
    // manager or such a sample.
    std::optional<QString> _get_probe_result_by_number(const QString &number) const;
    // The label line as drawn: the black prefix, then each number (with its ", " but the
    // last) in its result's colour; empty when the text holds no numbers.
    QList<LabelSegment> label_segments() const;

    ProjectManager *pm = nullptr;
    std::optional<int> _selected_arrow_index;

protected:
    QRectF bounds_of_look() const override;

private:
    const ZPSOModel &record() const;
    QList<QPointF> arrow_tips() const;
    ProbeMarkGeometry build_geometry(QList<QPointF> tips) const;
    // Whether the kept label still gives each number the colour of its sample's result now.
    bool labels_current() const;
    // The box, its label, the arrows and the selection circles, in the item's frame.
    void draw_box(QPainter *painter) const;

    ProbeMarkGeometry geometry_ { std::nullopt, {}, 0, 0 };
    // The label as last laid out, and the numbers of the text it was laid out from.
    QList<LabelSegment> segments_;
    QStringList numbers_;
};
