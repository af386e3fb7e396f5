#pragma once

#include "project/record.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The nine annotation kinds. Each publishes its field table through record_schema();
// the public members are the fields, in declaration order. A default-constructed record
// holds the table's defaults (a generated id where the table says so, required fields
// left empty for the creator to fill).

// Allowed values, in the order the panels offer them.
const QStringList &annotation_line_styles(); // "Plein", "Tirets", "Pointillés"
const QStringList &annotation_arrowhead_styles(); // "Plein", "Ouvert", "Point"
const QStringList &shape_type_names(); // the 17 symbols, "cercle" first
const QStringList &highlight_shape_modes(); // "polygon", "rectangle", "ellipse"

// A sample ("prelevement") or a visual or destructive probe ("sv", "sd"): a numbered box
// at `start_pos` with one arrow per point of `end_positions`. Constructed from a map it
// always has at least one arrow.
class AnnotationModel final : public RecordKind<AnnotationModel, AnnotationRecord>
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Annotation;
    static const RecordSchema &record_schema();

    AnnotationModel();
    explicit AnnotationModel(RecordBlank) { }

    bool offers_move_handle() const override { return true; }
    // START moves the box; END moves the arrow tip `arrow_index` (and `end_pos` with the
    // first one), or only `end_pos` when the index is outside the list.
    void move_handle_to(HandleType handle, const QPointF &point, const std::optional<QPointF> &centre = std::nullopt,
        int arrow_index = 0) override;

    QString id;
    QString layer_id;
    QString probe_type;
    QPointF start_pos;
    QPointF end_pos;
    PointList end_positions;
    QString number;
    QString font_family;
    QString color_hex;
    int box_size = 0;
    int line_width = 0;
    QString comment;
    QString result;
    bool has_box_background = false;
    QString line_style;
    QString arrowhead_style;
    bool show_number = false;
    QStringList linked_probe_ids;
};

// A box listing the samples of one "Zone à Similitude d'Ouvrage", with zero or more arrows.
class ZPSOModel final : public RecordKind<ZPSOModel, AnnotationRecord>
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Zpso;
    static const RecordSchema &record_schema();

    ZPSOModel();
    explicit ZPSOModel(RecordBlank) { }

    bool offers_move_handle() const override { return true; }
    // START moves `start_pos` and `position` together; END moves the arrow tip
    // `arrow_index` (and `end_pos` with the first one); an index outside the list changes nothing.
    void move_handle_to(HandleType handle, const QPointF &point, const std::optional<QPointF> &centre = std::nullopt,
        int arrow_index = 0) override;

    QString id;
    QString layer_id;
    QPointF position;
    QString text;
    QStringList linked_probe_ids;
    QString font_family;
    QString color_hex;
    int box_size = 0;
    bool has_box_background = false;
    QPointF start_pos;
    QPointF end_pos;
    PointList end_positions;
    int line_width = 0;
    QString line_style;
    QString arrowhead_style;
};

// The fifteen fields that free texts and lead letters share; not a record by itself.
struct TextLikeFields
{
    QString id;
    QString layer_id;
    QPointF position;
    QString text;
    QString color_hex;
    QString font_family;
    int font_size = 0;
    double angle = 0.0;
    bool is_bold = false;
    bool is_italic = false;
    bool has_background = false;
    QString background_color;
    bool has_border = false;
    QString border_color;
    int text_wrap_width = 0;
};

// A free text centred at `position`.
class TextModel final : public RotatableRecordKind<TextModel, AnnotationRecord>, public TextLikeFields
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Text;
    static const RecordSchema &record_schema();

    TextModel();
    explicit TextModel(RecordBlank) { }
};

// A lead letter ("Plomb"): the fields of a text, green by default.
class PlombModel final : public RotatableRecordKind<PlombModel, AnnotationRecord>, public TextLikeFields
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Plomb;
    static const RecordSchema &record_schema();

    PlombModel();
    explicit PlombModel(RecordBlank) { }
};

// A picture (PNG bytes in base64) centred at `position`.
class LogoModel final : public RotatableRecordKind<LogoModel, AnnotationRecord>
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Logo;
    static const RecordSchema &record_schema();

    LogoModel();
    explicit LogoModel(RecordBlank) { }

    QString id;
    QString layer_id;
    QPointF position;
    int width = 0;
    double angle = 0.0;
    QString image_b64;
};

// A named symbol centred at `position`.
class ShapeModel final : public RotatableRecordKind<ShapeModel, AnnotationRecord>
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Shape;
    static const RecordSchema &record_schema();

    ShapeModel();
    explicit ShapeModel(RecordBlank) { }

    QString id;
    QString layer_id;
    QPointF position;
    int size = 0;
    double angle = 0.0;
    QString shape_type;
    QString color_hex;
    bool is_filled = false;
    int line_width = 0;
};

// A translucent coloured area: a polygon, a rectangle (four corners) or an ellipse
// (two opposite corners of its bounds).
class HighlightModel final : public RecordKind<HighlightModel, AnnotationRecord>
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Highlight;
    static const RecordSchema &record_schema();

    HighlightModel();
    explicit HighlightModel(RecordBlank) { }

    QString id;
    QString layer_id;
    PointList points;
    QString color_hex;
    int alpha = 0;
    QString shape_mode;
};

// A named room polygon.
class ZoneModel final : public RecordKind<ZoneModel, AnnotationRecord>
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Zone;
    static const RecordSchema &record_schema();

    ZoneModel();
    explicit ZoneModel(RecordBlank) { }

    QString id;
    QString layer_id;
    PointList points;
    QString name;
    QString color_hex;
    bool show_name = false;
    bool show_contour = false;
    int line_opacity = 0;
};

// Records grouped to move and scale together. Only the group sits in the project's list;
// its members are shared with whoever built it.
class GroupModel final : public RecordKind<GroupModel, AnnotationRecord>
{
public:
    static constexpr AnnotationKind KIND = AnnotationKind::Group;
    static const RecordSchema &record_schema();

    GroupModel();
    explicit GroupModel(RecordBlank) { }

    // A new group (generated id, layer "default", scale 1.0) holding these very records.
    // Raises RecordValidationError on `child_models` when a member is missing or of a kind
    // a group cannot hold (lead letters, ZPSO boxes).
    static std::shared_ptr<GroupModel> from_members(MemberList members);

    QString id;
    QString layer_id;
    double scale = 0.0;
    MemberList child_models;
};

// Kinds by tag. "annotation", "zpso", "text", "plomb", "logo", "group", "highlight",
// "shape", "zone", in this order.
const std::vector<std::string_view> &annotation_tags();
std::optional<AnnotationKind> annotation_kind_for_tag(std::string_view tag);
std::string_view annotation_tag(AnnotationKind kind);
const RecordSchema &annotation_schema(AnnotationKind kind);

// The record of the tagged kind. Null when the tag names no annotation kind; raises
// RecordValidationError when it does and the map does not fit that kind.
std::shared_ptr<AnnotationRecord> make_annotation_record(std::string_view tag, const Json &map);
// Never raises: null for an unknown tag and for a map that does not fit (issues appended
// when `issues` is given; an unknown tag adds none).
std::shared_ptr<AnnotationRecord> try_make_annotation_record(
    std::string_view tag, const Json &map, std::vector<FieldIssue> *issues = nullptr);
