#pragma once

#include "project/record.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The eight plan kinds, in plan units (50 to the metre). Every kind holds its tag in its
// field `type`, which accepts no other value; every record needs an `id`.

const QStringList &door_styles(); // "classic", "pocket", "garage"

// A wall along the axis p1-p2.
class WallModel final : public RecordKind<WallModel, PlanRecord>
{
public:
    static constexpr PlanKind KIND = PlanKind::Wall;
    static const RecordSchema &record_schema();

    WallModel();
    explicit WallModel(RecordBlank) { }

    QString type;
    QString id;
    QPointF p1;
    QPointF p2;
    double thickness = 0.0;
    QString color_hex;
};

// A flight of stairs along the axis p1-p2.
class StairsModel final : public RecordKind<StairsModel, PlanRecord>
{
public:
    static constexpr PlanKind KIND = PlanKind::Stairs;
    static const RecordSchema &record_schema();

    StairsModel();
    explicit StairsModel(RecordBlank) { }

    QString type;
    QString id;
    QPointF p1;
    QPointF p2;
    double width = 0.0;
    QString color_hex;
};

// A dimension line between p1 and p2.
class DimensionLineModel final : public RecordKind<DimensionLineModel, PlanRecord>
{
public:
    static constexpr PlanKind KIND = PlanKind::DimensionLine;
    static const RecordSchema &record_schema();

    DimensionLineModel();
    explicit DimensionLineModel(RecordBlank) { }

    QString type;
    QString id;
    QPointF p1;
    QPointF p2;
    QString color_hex;
};

// The fields doors and windows share, dumped before their own. Never stored by itself.
class OpeningModel : public PlanRecord
{
public:
    bool offers_move_handle() const override { return true; }
    // ROTATION with a centre (the x, y the record had when the drag began) turns the
    // opening towards the point; anything else changes nothing.
    void move_handle_to(HandleType handle, const QPointF &point, const std::optional<QPointF> &centre = std::nullopt,
        int arrow_index = 0) override;

    QString id;
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;
    double width = 0.0;
    double thickness = 0.0;
    QString color_hex;

protected:
    OpeningModel() = default;
    OpeningModel(const OpeningModel &) = default;
    OpeningModel &operator=(const OpeningModel &) = default;
};

class DoorModel final : public RecordKind<DoorModel, OpeningModel>
{
public:
    static constexpr PlanKind KIND = PlanKind::Door;
    static const RecordSchema &record_schema();

    DoorModel();
    explicit DoorModel(RecordBlank) { }

    QString type;
    QString door_style;
    // 1 or -1; the plan tab flips them by negating.
    int hinge_side = 0;
    int swing_side = 0;
};

class WindowModel final : public RecordKind<WindowModel, OpeningModel>
{
public:
    static constexpr PlanKind KIND = PlanKind::Window;
    static const RecordSchema &record_schema();

    WindowModel();
    explicit WindowModel(RecordBlank) { }

    QString type;
};

// A furniture symbol centred at (x, y); a symbol text no tool writes draws the default symbol.
class FurnitureModel final : public RotatableRecordKind<FurnitureModel, PlanRecord>
{
public:
    static constexpr PlanKind KIND = PlanKind::Furniture;
    static const RecordSchema &record_schema();

    FurnitureModel();
    explicit FurnitureModel(RecordBlank) { }

    QString type;
    QString id;
    QString symbol_type;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double angle = 0.0;
    QString color_hex;
};

// A text whose box has its top-left corner at (x, y).
class PlanTextModel final : public RotatableRecordKind<PlanTextModel, PlanRecord>
{
public:
    static constexpr PlanKind KIND = PlanKind::PlanText;
    static const RecordSchema &record_schema();

    PlanTextModel();
    explicit PlanTextModel(RecordBlank) { }

    QString type;
    QString id;
    double x = 0.0;
    double y = 0.0;
    QString text;
    int font_size = 0;
    double angle = 0.0;
    QString color_hex;
};

// A named room polygon.
class RoomModel final : public RecordKind<RoomModel, PlanRecord>
{
public:
    static constexpr PlanKind KIND = PlanKind::Room;
    static const RecordSchema &record_schema();

    RoomModel();
    explicit RoomModel(RecordBlank) { }

    QString type;
    QString id;
    PointList points;
    QString name;
    QString color_hex;
};

// "wall", "stairs", "dimensionline", "door", "window", "furniture", "plantext", "room".
const std::vector<std::string_view> &plan_tags();
std::optional<PlanKind> plan_kind_for_tag(std::string_view tag);
std::string_view plan_tag(PlanKind kind);
const RecordSchema &plan_schema(PlanKind kind);

// The record of the kind the map's `type` names. Null when `type` is missing, not text or
// names no plan kind (such entries are skipped); raises RecordValidationError when the
// kind is known and the map does not fit it.
std::shared_ptr<PlanRecord> make_plan_record(const Json &map);
// Never raises: null in both cases (issues appended when given; an unknown type adds none).
std::shared_ptr<PlanRecord> try_make_plan_record(const Json &map, std::vector<FieldIssue> *issues = nullptr);
