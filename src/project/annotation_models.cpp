/*
 * Defines the fields, defaults and reading rules of the annotation records, and finds the right
 * record class for a tag or for an untagged group member. Each class has one schema, built on
 * first use; its constructor applies the defaults from it, and the two classes with arrows fill in
 * their arrow list afterwards, in the constructor and again in a hook run after a read. The tag
 * table leads from a tag or a kind to a schema. Group members carry no tag, so their kind is
 * inferred from their keys, which recurses through nested groups down to a fixed depth.
 */
#include "project/annotation_models.h"

#include "project/record_schema.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The JSON form in which the schemas below state their default points: an array of x then y.
Json point(double x, double y)
{
    return Json::array({ x, y });
}

bool is_origin(const QPointF &p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

// Steps 2 and 3 of the arrow rule: one arrow to a given non-origin `end_pos`, else one
// arrow to (50, 0); a given origin `end_pos` itself stays.
PointList single_arrow(const QPointF &end_pos, bool end_pos_given)
{
    // For example a given `end_pos` of (120, 30) yields one arrow to (120, 30). A given (0, 0) or
    // a missing `end_pos` yields one to (50, 0), since an arrow to the origin would have no
    // length.
    if (end_pos_given && !is_origin(end_pos))
        return { end_pos };
    return { QPointF(50.0, 0.0) };
}

// The mask of provided fields has one bit per field, placed by the field's index in its schema.
// The index must stay below 64, as a wider shift is undefined for this type.
std::uint64_t field_bit(const RecordSchema &schema, std::string_view name)
{
    return std::uint64_t(1) << schema.index_of(name);
}

void annotation_after_read(Record &record, std::uint64_t provided)
{
    // Worked out on the first read and then kept, because a field's index does not change once its
    // schema is built.
    static const std::uint64_t END_POS = field_bit(AnnotationModel::record_schema(), "end_pos");
    auto &model = static_cast<AnnotationModel &>(record);
    // A missing or empty arrow list (a dump of a record whose arrows were all removed
    // comes back this way) is rebuilt, so a sample always has an arrow.
    if (model.end_positions.empty())
        model.end_positions = single_arrow(model.end_pos, (provided & END_POS) != 0);
}

void zpso_after_read(Record &record, std::uint64_t provided)
{
    static const std::uint64_t END_POS = field_bit(ZPSOModel::record_schema(), "end_pos");
    static const std::uint64_t END_POSITIONS = field_bit(ZPSOModel::record_schema(), "end_positions");
    auto &model = static_cast<ZPSOModel &>(record);
    // A ZPSO box may have no arrow: only a map without the list gets one.
    if (!(provided & END_POSITIONS))
        model.end_positions = single_arrow(model.end_pos, (provided & END_POS) != 0);
}

// Member kinds in the order that settles ties.
const std::array<const RecordSchema *, 7> &member_schemas()
{
    // The array order is the tie order, so moving an entry can change the class a stored member
    // comes back as. ZPSO and plomb are not candidates; a plomb has exactly the keys of a text, so
    // keys alone could not tell the two apart.
    static const std::array<const RecordSchema *, 7> schemas = {
        &AnnotationModel::record_schema(),
        &TextModel::record_schema(),
        &LogoModel::record_schema(),
        &HighlightModel::record_schema(),
        &ZoneModel::record_schema(),
        &ShapeModel::record_schema(),
        &GroupModel::record_schema(),
    };
    return schemas;
}

// A member map becomes the member kind that accepts it and takes the most of its keys;
// the earlier kind wins a tie. Trying the kinds by falling key count finds that kind
// without building the others.
std::shared_ptr<Record> infer_member(const Json &map, const RecordReadContext &context, QString *reason)
{
    const auto &schemas = member_schemas();
    // Pairs of key count and index into the schemas; the index is needed to find the schema again
    // after the sort.
    std::array<std::pair<int, std::size_t>, 7> order;
    for (std::size_t i = 0; i < schemas.size(); ++i)
        order[i] = { schemas[i]->count_known_keys(map), i };
    // The sort must be stable: equal counts then keep the array order, which is the tie rule. A
    // map with only `id` and `points` scores 2 for both highlight and zone, and the highlight is
    // tried first.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    // A refusal by one candidate is no error while another may still accept the map, so no issues
    // are collected here. The depth is passed on all the same, since a nested group needs it to
    // enforce the nesting limit.
    const RecordReadContext quiet { nullptr, context.depth };
    for (const auto &[count, index] : order) {
        // Counts fall from here on, so the remaining kinds share no key with the map either. An
        // empty map therefore matches nothing, even though some kinds could fill in most of their
        // fields.
        if (count == 0)
            break;
        if (std::shared_ptr<Record> record = schemas[index]->build(map, quiet))
            return record;
    }
    if (reason) {
        // Say why the closest kind refused it.
        const auto &[count, index] = order.front();
        if (count == 0) {
            *reason = QStringLiteral("aucun type de membre ne convient");
        } else {
            // The quiet attempts kept no issues, so the closest kind is built once more just to
            // collect them. This costs a second pass, made only when the caller wants a reason.
            std::vector<FieldIssue> issues;
            schemas[index]->build(map, RecordReadContext { &issues, context.depth });
            *reason = QStringLiteral("aucun type de membre ne convient (%1)")
                          .arg(validation_message(schemas[index]->kind_name(), issues));
        }
    }
    return nullptr;
}

// Reads the member list of a group, called through the group schema. One unusable element refuses
// the whole list, and `out` is assigned only once all elements have been read, so a failure leaves
// it as it was. `reason` is written only when the context collects issues.
bool read_group_members(const Json &value, MemberList &out, const RecordReadContext &context, QString &reason)
{
    const bool explain = context.issues != nullptr;
    if (!value.is_array()) {
        if (explain)
            reason = QStringLiteral("liste d'objets attendue");
        return false;
    }
    // This bounds the recursion: reading a member may build a nested group, whose schema calls
    // this function again one level deeper. The test comes before any element is read, so even an
    // empty list is refused at that depth.
    if (context.depth >= MAX_RECORD_NESTING) {
        if (explain)
            reason = QStringLiteral("groupes imbriqués sur plus de %1 niveaux").arg(MAX_RECORD_NESTING);
        return false;
    }
    const Json::array_t &items = value.get_ref<const Json::array_t &>();
    const RecordReadContext inner { context.issues, context.depth + 1 };
    MemberList members;
    members.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json &item = items[i];
        if (!item.is_object()) {
            if (explain)
                reason = QStringLiteral("élément %1\u00a0: objet attendu").arg(i + 1);
            return false;
        }
        QString why;
        std::shared_ptr<Record> member = infer_member(item, inner, explain ? &why : nullptr);
        if (!member) {
            if (explain)
                reason = QStringLiteral("élément %1\u00a0: %2").arg(i + 1).arg(why);
            return false;
        }
        // The cast relies on the candidate schemas all building classes derived from
        // AnnotationRecord; a new candidate must keep to that.
        members.push_back(std::static_pointer_cast<AnnotationRecord>(std::move(member)));
    }
    out = std::move(members);
    return true;
}

// Adds the fields that texts and plombs have in common, which is all of them; the two differ only
// in default text and colour. The fields are added to the caller's builder, which the caller then
// finishes with `build`. As the builder's type depends on K, each call in the chain needs the
// `template` keyword to parse.
template <class K>
void add_text_like_fields(SchemaBuilder<K> &builder, const char *default_text, const char *default_color)
{
    builder.template required<&K::id>("id")
        .template with_default<&K::layer_id>("layer_id", "default")
        .template required<&K::position>("position")
        .template with_default<&K::text>("text", default_text)
        .template with_default<&K::color_hex>("color_hex", default_color)
        .template with_default<&K::font_family>("font_family", "Arial")
        .template with_default<&K::font_size>("font_size", 32)
        .template with_default<&K::angle>("angle", 0.0)
        .template with_default<&K::is_bold>("is_bold", false)
        .template with_default<&K::is_italic>("is_italic", false)
        .template with_default<&K::has_background>("has_background", false)
        .template with_default<&K::background_color>("background_color", "#FFFFFF")
        .template with_default<&K::has_border>("has_border", false)
        .template with_default<&K::border_color>("border_color", "#000000")
        .template with_default<&K::text_wrap_width>("text_wrap_width", 0);
}

// The schema is held as a function, not as a reference, so that the table can be constexpr and a
// schema is built only when someone asks for it.
struct TagEntry
{
    std::string_view tag;
    AnnotationKind kind;
    const RecordSchema &(*schema)();
};

// The one place that ties tag, kind and schema together; the lookups at the end all search it. A
// new kind needs a row here, and the array size has to grow with it. The row order is also the
// order of `annotation_tags`.
constexpr std::array<TagEntry, 9> TAGS = { {
    { "annotation", AnnotationKind::Annotation, &AnnotationModel::record_schema },
    { "zpso", AnnotationKind::Zpso, &ZPSOModel::record_schema },
    { "text", AnnotationKind::Text, &TextModel::record_schema },
    { "plomb", AnnotationKind::Plomb, &PlombModel::record_schema },
    { "logo", AnnotationKind::Logo, &LogoModel::record_schema },
    { "group", AnnotationKind::Group, &GroupModel::record_schema },
    { "highlight", AnnotationKind::Highlight, &HighlightModel::record_schema },
    { "shape", AnnotationKind::Shape, &ShapeModel::record_schema },
    { "zone", AnnotationKind::Zone, &ZoneModel::record_schema },
} };

// Exact, case-sensitive match. The pointer leads into the static table, so it stays valid for the
// whole run; an unknown tag gives null.
const TagEntry *entry_for_tag(std::string_view tag)
{
    for (const TagEntry &entry : TAGS) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

} // namespace

const QStringList &annotation_line_styles()
{
    // "Plein" is also the default named in the annotation schema, so it has to stay in this list.
    // The same goes for the arrowheads below.
    static const QStringList styles
        = { QStringLiteral("Plein"), QStringLiteral("Tirets"), QStringLiteral("Pointillés") };
    return styles;
}

const QStringList &annotation_arrowhead_styles()
{
    static const QStringList styles = { QStringLiteral("Plein"), QStringLiteral("Ouvert"), QStringLiteral("Point") };
    return styles;
}

const QStringList &shape_type_names()
{
    // The strings are the values of `shape_type` themselves, accents included: "étoile" and
    // "flèche" carry theirs while "eclair" has none. A respelled entry is a different value.
    // "cercle" has to stay, being the schema's default.
    static const QStringList names = {
        QStringLiteral("cercle"),
        QStringLiteral("carré"),
        QStringLiteral("triangle"),
        QStringLiteral("étoile"),
        QStringLiteral("rectangle"),
        QStringLiteral("ellipse"),
        QStringLiteral("losange"),
        QStringLiteral("hexagone"),
        QStringLiteral("octogone"),
        QStringLiteral("croix"),
        QStringLiteral("chevron"),
        QStringLiteral("eclair"),
        QStringLiteral("danger"),
        QStringLiteral("goutte"),
        QStringLiteral("ventilation"),
        QStringLiteral("flèche"),
        QStringLiteral("trait"),
    };
    return names;
}

const QStringList &highlight_shape_modes()
{
    static const QStringList modes
        = { QStringLiteral("polygon"), QStringLiteral("rectangle"), QStringLiteral("ellipse") };
    return modes;
}

// ---- AnnotationModel

const RecordSchema &AnnotationModel::record_schema()
{
    using K = AnnotationModel;
    // The list of arrows defaults to empty on purpose: `annotation_after_read` takes an empty list
    // as the sign to rebuild one from `end_pos`. A non-empty default would keep a map that gives
    // only `end_pos` from getting its own arrow.
    static const RecordSchema schema
        = SchemaBuilder<K>("AnnotationModel", "annotation")
              .required<&K::id>("id")
              .with_default<&K::layer_id>("layer_id", "default")
              .with_default<&K::probe_type>("probe_type", "prelevement")
              .required<&K::start_pos>("start_pos")
              .with_default<&K::end_pos>("end_pos", point(50.0, 0.0))
              .with_default<&K::end_positions>("end_positions", Json::array())
              .with_default<&K::number>("number", "1")
              .with_default<&K::font_family>("font_family", "Arial")
              .with_default<&K::color_hex>("color_hex", "#000000")
              .with_default<&K::box_size>("box_size", 20)
              .with_default<&K::line_width>("line_width", 3)
              .with_default<&K::comment>("comment", "")
              .with_default<&K::result>("result", "Non analysé")
              .with_default<&K::has_box_background>("has_box_background", true)
              .one_of<&K::line_style>("line_style", "Plein", annotation_line_styles())
              .one_of<&K::arrowhead_style>("arrowhead_style", "Plein", annotation_arrowhead_styles())
              .with_default<&K::show_number>("show_number", true)
              .with_default<&K::linked_probe_ids>("linked_probe_ids", Json::array())
              .after_read(&annotation_after_read)
              .build();
    return schema;
}

AnnotationModel::AnnotationModel()
{
    record_schema().apply_defaults(*this);
    // The defaults leave the list empty, so a new record gets its arrow here. With `false` the
    // result is one arrow to (50, 0), the same point as the default `end_pos`.
    end_positions = single_arrow(end_pos, false);
}

// `end_pos` mirrors the first arrow, so moving arrow 0 updates both. With two arrows, index 1
// moves only the second tip, while index 2 or -1 matches no arrow and moves `end_pos` alone.
// Handles other than START and END change nothing.
void AnnotationModel::move_handle_to(
    HandleType handle, const QPointF &point, const std::optional<QPointF> &, int arrow_index)
{
    if (handle == HandleType::START) {
        start_pos = point;
    } else if (handle == HandleType::END) {
        if (arrow_index >= 0 && std::size_t(arrow_index) < end_positions.size()) {
            end_positions[std::size_t(arrow_index)] = point;
            if (arrow_index == 0)
                end_pos = point;
        } else {
            end_pos = point;
        }
    }
}

// ---- ZPSOModel

const RecordSchema &ZPSOModel::record_schema()
{
    using K = ZPSOModel;
    // Unlike an annotation, a ZPSO box needs only its position: the id is generated when missing.
    // Line and arrowhead styles are declared here without a list of allowed values.
    static const RecordSchema schema = SchemaBuilder<K>("ZPSOModel", "zpso")
                                           .generated_id<&K::id>("id")
                                           .with_default<&K::layer_id>("layer_id", "default")
                                           .required<&K::position>("position")
                                           .with_default<&K::text>("text", "ZPSO")
                                           .with_default<&K::linked_probe_ids>("linked_probe_ids", Json::array())
                                           .with_default<&K::font_family>("font_family", "Arial")
                                           .with_default<&K::color_hex>("color_hex", "#000000")
                                           .with_default<&K::box_size>("box_size", 20)
                                           .with_default<&K::has_box_background>("has_box_background", true)
                                           .with_default<&K::start_pos>("start_pos", point(0.0, 0.0))
                                           .with_default<&K::end_pos>("end_pos", point(50.0, 0.0))
                                           .with_default<&K::end_positions>("end_positions", Json::array())
                                           .with_default<&K::line_width>("line_width", 3)
                                           .with_default<&K::line_style>("line_style", "Plein")
                                           .with_default<&K::arrowhead_style>("arrowhead_style", "Plein")
                                           .after_read(&zpso_after_read)
                                           .build();
    return schema;
}

ZPSOModel::ZPSOModel()
{
    record_schema().apply_defaults(*this);
    end_positions = single_arrow(end_pos, false);
}

// The box and the start of its arrows move as one, so START writes the same point to both fields.
// For END an index that matches no arrow changes nothing, where an annotation would still move its
// `end_pos`; this suits a box that may have no arrow.
void ZPSOModel::move_handle_to(HandleType handle, const QPointF &point, const std::optional<QPointF> &, int arrow_index)
{
    if (handle == HandleType::START) {
        start_pos = point;
        position = point;
    } else if (handle == HandleType::END && arrow_index >= 0 && std::size_t(arrow_index) < end_positions.size()) {
        end_positions[std::size_t(arrow_index)] = point;
        if (arrow_index == 0)
            end_pos = point;
    }
}

// ---- TextModel and PlombModel

const RecordSchema &TextModel::record_schema()
{
    // The lambda gives the shared helper a named builder to fill, while the static still holds a
    // finished, const schema that is built once.
    static const RecordSchema schema = [] {
        SchemaBuilder<TextModel> builder("TextModel", "text");
        add_text_like_fields(builder, "Nouveau Texte", "#000000");
        return builder.build();
    }();
    return schema;
}

TextModel::TextModel()
{
    record_schema().apply_defaults(*this);
}

const RecordSchema &PlombModel::record_schema()
{
    static const RecordSchema schema = [] {
        SchemaBuilder<PlombModel> builder("PlombModel", "plomb");
        add_text_like_fields(builder, "A", "#096A09");
        return builder.build();
    }();
    return schema;
}

PlombModel::PlombModel()
{
    record_schema().apply_defaults(*this);
}

// ---- LogoModel

const RecordSchema &LogoModel::record_schema()
{
    using K = LogoModel;
    // The width is the only size a logo stores; there is no height field. A map without picture
    // data is refused, so it cannot turn into an empty logo.
    static const RecordSchema schema = SchemaBuilder<K>("LogoModel", "logo")
                                           .required<&K::id>("id")
                                           .with_default<&K::layer_id>("layer_id", "default")
                                           .required<&K::position>("position")
                                           .with_default<&K::width>("width", 100)
                                           .with_default<&K::angle>("angle", 0.0)
                                           .required<&K::image_b64>("image_b64")
                                           .build();
    return schema;
}

LogoModel::LogoModel()
{
    record_schema().apply_defaults(*this);
}

// ---- ShapeModel

const RecordSchema &ShapeModel::record_schema()
{
    using K = ShapeModel;
    // Position is the only required field, which matters when a group member is inferred. A map
    // holding just `position` scores 1 for text, logo and shape; the first two refuse it for want
    // of an id, and it becomes a circle of size 50.
    static const RecordSchema schema = SchemaBuilder<K>("ShapeModel", "shape")
                                           .generated_id<&K::id>("id")
                                           .with_default<&K::layer_id>("layer_id", "default")
                                           .required<&K::position>("position")
                                           .with_default<&K::size>("size", 50)
                                           .with_default<&K::angle>("angle", 0.0)
                                           .one_of<&K::shape_type>("shape_type", "cercle", shape_type_names())
                                           .with_default<&K::color_hex>("color_hex", "#000000")
                                           .with_default<&K::is_filled>("is_filled", true)
                                           .with_default<&K::line_width>("line_width", 3)
                                           .build();
    return schema;
}

ShapeModel::ShapeModel()
{
    record_schema().apply_defaults(*this);
}

// ---- HighlightModel

const RecordSchema &HighlightModel::record_schema()
{
    using K = HighlightModel;
    // The id is required here but generated for a zone. A map with only `points` therefore fails
    // as a highlight and is read as a zone, although the highlight is tried first.
    static const RecordSchema schema = SchemaBuilder<K>("HighlightModel", "highlight")
                                           .required<&K::id>("id")
                                           .with_default<&K::layer_id>("layer_id", "default")
                                           .required<&K::points>("points")
                                           .with_default<&K::color_hex>("color_hex", "#FF0000")
                                           .with_default<&K::alpha>("alpha", 80)
                                           .one_of<&K::shape_mode>("shape_mode", "polygon", highlight_shape_modes())
                                           .build();
    return schema;
}

HighlightModel::HighlightModel()
{
    record_schema().apply_defaults(*this);
}

// ---- ZoneModel

const RecordSchema &ZoneModel::record_schema()
{
    using K = ZoneModel;
    static const RecordSchema schema = SchemaBuilder<K>("ZoneModel", "zone")
                                           .generated_id<&K::id>("id")
                                           .with_default<&K::layer_id>("layer_id", "default")
                                           .required<&K::points>("points")
                                           .with_default<&K::name>("name", "Nouvelle Zone")
                                           .with_default<&K::color_hex>("color_hex", "#4a90e2")
                                           .with_default<&K::show_name>("show_name", true)
                                           .with_default<&K::show_contour>("show_contour", true)
                                           .with_default<&K::line_opacity>("line_opacity", 200)
                                           .build();
    return schema;
}

ZoneModel::ZoneModel()
{
    record_schema().apply_defaults(*this);
}

// ---- GroupModel

const RecordSchema &GroupModel::record_schema()
{
    using K = GroupModel;
    // The member list goes through `read_group_members`, which is where reading a group becomes
    // recursive.
    static const RecordSchema schema = SchemaBuilder<K>("GroupModel", "group")
                                           .generated_id<&K::id>("id")
                                           .with_default<&K::layer_id>("layer_id", "default")
                                           .with_default<&K::scale>("scale", 1.0)
                                           .required_members<&K::child_models>("child_models", &read_group_members)
                                           .build();
    return schema;
}

GroupModel::GroupModel()
{
    record_schema().apply_defaults(*this);
}

// Groups existing records without copying them: the group shares ownership of the members it is
// given. The list is checked before the group is made, and the first absent or unsuitable member
// throws a RecordValidationError on `child_models`. An empty list passes.
std::shared_ptr<GroupModel> GroupModel::from_members(MemberList members)
{
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::shared_ptr<AnnotationRecord> &member = members[i];
        QString reason;
        // The null test has to come first, as the next branch calls into the member.
        if (!member)
            reason = QStringLiteral("élément %1\u00a0: membre absent").arg(i + 1);
        else if (!member->is_group_member_kind())
            reason = QStringLiteral("élément %1\u00a0: %2 ne peut pas faire partie d'un groupe")
                         .arg(i + 1)
                         .arg(QString::fromUtf8(member->kind_name().data(), qsizetype(member->kind_name().size())));
        if (!reason.isEmpty())
            throw RecordValidationError("GroupModel", { { "child_models", reason } });
    }
    auto group = std::make_shared<GroupModel>();
    group->child_models = std::move(members);
    return group;
}

// ---- kinds by tag

const std::vector<std::string_view> &annotation_tags()
{
    // The views point at the string literals of the table, so they stay valid for the whole run.
    static const std::vector<std::string_view> tags = [] {
        std::vector<std::string_view> out;
        for (const TagEntry &entry : TAGS)
            out.push_back(entry.tag);
        return out;
    }();
    return tags;
}

std::optional<AnnotationKind> annotation_kind_for_tag(std::string_view tag)
{
    const TagEntry *entry = entry_for_tag(tag);
    return entry ? std::optional<AnnotationKind>(entry->kind) : std::nullopt;
}

std::string_view annotation_tag(AnnotationKind kind)
{
    for (const TagEntry &entry : TAGS) {
        if (entry.kind == kind)
            return entry.tag;
    }
    // A kind without a row in the table gives an empty tag, which no lookup by tag will find.
    return {};
}

const RecordSchema &annotation_schema(AnnotationKind kind)
{
    for (const TagEntry &entry : TAGS) {
        if (entry.kind == kind)
            return entry.schema();
    }
    // A reference cannot be null, so a kind without a row gets the annotation schema; the caller
    // cannot tell this from a real match.
    return AnnotationModel::record_schema();
}

// An unknown tag gives null before the map is looked at. The cast relies on each schema in the
// table building a class derived from AnnotationRecord.
std::shared_ptr<AnnotationRecord> make_annotation_record(std::string_view tag, const Json &map)
{
    const TagEntry *entry = entry_for_tag(tag);
    if (!entry)
        return nullptr;
    return std::static_pointer_cast<AnnotationRecord>(record_layer::build(entry->schema(), map));
}

std::shared_ptr<AnnotationRecord> try_make_annotation_record(
    std::string_view tag, const Json &map, std::vector<FieldIssue> *issues)
{
    const TagEntry *entry = entry_for_tag(tag);
    // Nothing is added to `issues` for an unknown tag, so a caller that wants to report one has to
    // check the tag itself.
    if (!entry)
        return nullptr;
    return std::static_pointer_cast<AnnotationRecord>(record_layer::try_build(entry->schema(), map, issues));
}
