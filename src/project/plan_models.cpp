/*
 * Declares the fields, defaults and accepted values of each plan kind once, as a schema, and turns
 * JSON entries into records through them. An entry's `type` text is looked up in the TAGS table,
 * whose row leads to the schema that the record layer builds from. The default constructors take
 * their starting values from the same schemas, so a default is changed in one place. Each schema
 * is a function-local static, built at its first use and shared from then on.
 */
#include "project/plan_models.h"

#include "project/record_schema.h"

#include <array>

namespace {

// The accepted values of a `type` field: a list of one, so that one_of refuses the tag of another
// kind.
QStringList only(const char *tag)
{
    return { QString::fromLatin1(tag) };
}

// The seven fields of doors and windows, ahead of their own.
template <class K> SchemaBuilder<K> &add_opening_fields(SchemaBuilder<K> &builder)
{
    // The builder's type depends on K, so each call needs the word `template`, or the `<` would be
    // read as less-than. The default thickness equals a wall's 8, so a default opening is as deep
    // as a default wall.
    return builder.template required<&K::id>("id")
        .template required<&K::x>("x")
        .template required<&K::y>("y")
        .template with_default<&K::angle>("angle", 0.0)
        .template with_default<&K::width>("width", 80.0)
        .template with_default<&K::thickness>("thickness", 8.0)
        .template with_default<&K::color_hex>("color_hex", "#808080");
}

struct TagEntry
{
    std::string_view tag;
    PlanKind kind;
    // A function rather than a schema, so that the table can be constexpr and a schema is built
    // only when it is asked for.
    const RecordSchema &(*schema)();
};

// The lookups below all read this table, and its order is the order of plan_tags(). A new kind
// needs a row here and a larger array size; without the row its entries count as unknown and
// plan_schema gives the wall's schema for it.
constexpr std::array<TagEntry, 8> TAGS = { {
    { "wall", PlanKind::Wall, &WallModel::record_schema },
    { "stairs", PlanKind::Stairs, &StairsModel::record_schema },
    { "dimensionline", PlanKind::DimensionLine, &DimensionLineModel::record_schema },
    { "door", PlanKind::Door, &DoorModel::record_schema },
    { "window", PlanKind::Window, &WindowModel::record_schema },
    { "furniture", PlanKind::Furniture, &FurnitureModel::record_schema },
    { "plantext", PlanKind::PlanText, &PlanTextModel::record_schema },
    { "room", PlanKind::Room, &RoomModel::record_schema },
} };

// Null stands for an entry that names no plan kind: not an object, no `type`, a `type` that is not
// text, or an unknown tag. The match is exact, so "Wall" does not find "wall".
const TagEntry *entry_for_map(const Json &map)
{
    if (!map.is_object())
        return nullptr;
    const auto type = map.find("type");
    if (type == map.end() || !type->is_string())
        return nullptr;
    // Read by reference, without a copy; the is_string test above has to come first.
    const std::string &tag = type->get_ref<const std::string &>();
    for (const TagEntry &entry : TAGS) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

} // namespace

const QStringList &door_styles()
{
    static const QStringList styles = { QStringLiteral("classic"), QStringLiteral("pocket"), QStringLiteral("garage") };
    return styles;
}

const RecordSchema &WallModel::record_schema()
{
    using K = WallModel;
    // Nothing in this initialiser may default-construct a WallModel: that constructor asks for
    // this same schema, and entering a static's initialisation again from within is undefined
    // behaviour. The same holds for the other kinds.
    static const RecordSchema schema = SchemaBuilder<K>("WallModel", "wall")
                                           .one_of<&K::type>("type", "wall", only("wall"))
                                           .required<&K::id>("id")
                                           .required<&K::p1>("p1")
                                           .required<&K::p2>("p2")
                                           .with_default<&K::thickness>("thickness", 8.0)
                                           .with_default<&K::color_hex>("color_hex", "#A9A9A9")
                                           .build();
    return schema;
}

WallModel::WallModel()
{
    // Replaces the header's zero initialisers, so thickness starts at 8 (0.16 m at 50 units to the
    // metre). The RecordBlank constructor skips this step and keeps the zeros and empty strings.
    record_schema().apply_defaults(*this);
}

const RecordSchema &StairsModel::record_schema()
{
    using K = StairsModel;
    // The default width of 70 units is 1.4 m.
    static const RecordSchema schema = SchemaBuilder<K>("StairsModel", "stairs")
                                           .one_of<&K::type>("type", "stairs", only("stairs"))
                                           .required<&K::id>("id")
                                           .required<&K::p1>("p1")
                                           .required<&K::p2>("p2")
                                           .with_default<&K::width>("width", 70.0)
                                           .with_default<&K::color_hex>("color_hex", "#C0C0C0")
                                           .build();
    return schema;
}

StairsModel::StairsModel()
{
    record_schema().apply_defaults(*this);
}

const RecordSchema &DimensionLineModel::record_schema()
{
    using K = DimensionLineModel;
    // Only the two ends are stored, with no length field that could disagree with them after a
    // move.
    static const RecordSchema schema = SchemaBuilder<K>("DimensionLineModel", "dimensionline")
                                           .one_of<&K::type>("type", "dimensionline", only("dimensionline"))
                                           .required<&K::id>("id")
                                           .required<&K::p1>("p1")
                                           .required<&K::p2>("p2")
                                           .with_default<&K::color_hex>("color_hex", "#3498DB")
                                           .build();
    return schema;
}

DimensionLineModel::DimensionLineModel()
{
    record_schema().apply_defaults(*this);
}

void OpeningModel::move_handle_to(HandleType handle, const QPointF &point, const std::optional<QPointF> &centre, int)
{
    // Only `angle` is handed over as the value to turn; the arrow index is left unnamed because an
    // opening has no use for it.
    rotate_towards(angle, handle, point, centre);
}

const RecordSchema &DoorModel::record_schema()
{
    using K = DoorModel;
    // add_opening_fields takes the builder by non-const reference, which a temporary cannot bind
    // to, hence a named builder inside a lambda that runs once.
    static const RecordSchema schema = [] {
        SchemaBuilder<K> builder("DoorModel", "door");
        // The shared fields are declared first, so here `type` follows color_hex, while in the
        // kinds other than doors and windows it leads.
        add_opening_fields(builder)
            .one_of<&K::type>("type", "door", only("door"))
            .one_of<&K::door_style>("door_style", "classic", door_styles())
            .with_default<&K::hinge_side>("hinge_side", 1)
            .with_default<&K::swing_side>("swing_side", -1);
        return builder.build();
    }();
    return schema;
}

DoorModel::DoorModel()
{
    // Also fills the fields inherited from OpeningModel. The sides must leave their initial 0 for
    // 1 and -1, since a flip by negating would leave 0 unchanged.
    record_schema().apply_defaults(*this);
}

const RecordSchema &WindowModel::record_schema()
{
    using K = WindowModel;
    static const RecordSchema schema = [] {
        SchemaBuilder<K> builder("WindowModel", "window");
        add_opening_fields(builder).one_of<&K::type>("type", "window", only("window"));
        return builder.build();
    }();
    return schema;
}

WindowModel::WindowModel()
{
    record_schema().apply_defaults(*this);
}

const RecordSchema &FurnitureModel::record_schema()
{
    using K = FurnitureModel;
    // symbol_type is required but has no list of accepted values, so a symbol text unknown to the
    // tools is not refused by a list here.
    static const RecordSchema schema = SchemaBuilder<K>("FurnitureModel", "furniture")
                                           .one_of<&K::type>("type", "furniture", only("furniture"))
                                           .required<&K::id>("id")
                                           .required<&K::symbol_type>("symbol_type")
                                           .required<&K::x>("x")
                                           .required<&K::y>("y")
                                           .with_default<&K::width>("width", 50.0)
                                           .with_default<&K::height>("height", 50.0)
                                           .with_default<&K::angle>("angle", 0.0)
                                           .with_default<&K::color_hex>("color_hex", "#C0C0C0")
                                           .build();
    return schema;
}

FurnitureModel::FurnitureModel()
{
    record_schema().apply_defaults(*this);
}

const RecordSchema &PlanTextModel::record_schema()
{
    using K = PlanTextModel;
    // Only the id and the position are required: an entry without `text` reads "Texte" at size 20.
    static const RecordSchema schema = SchemaBuilder<K>("PlanTextModel", "plantext")
                                           .one_of<&K::type>("type", "plantext", only("plantext"))
                                           .required<&K::id>("id")
                                           .required<&K::x>("x")
                                           .required<&K::y>("y")
                                           .with_default<&K::text>("text", "Texte")
                                           .with_default<&K::font_size>("font_size", 20)
                                           .with_default<&K::angle>("angle", 0.0)
                                           .with_default<&K::color_hex>("color_hex", "#000000")
                                           .build();
    return schema;
}

PlanTextModel::PlanTextModel()
{
    record_schema().apply_defaults(*this);
}

const RecordSchema &RoomModel::record_schema()
{
    using K = RoomModel;
    // The outline is one required field in place of p1 and p2; a room without a name is called
    // "Pièce".
    static const RecordSchema schema = SchemaBuilder<K>("RoomModel", "room")
                                           .one_of<&K::type>("type", "room", only("room"))
                                           .required<&K::id>("id")
                                           .required<&K::points>("points")
                                           .with_default<&K::name>("name", "Pièce")
                                           .with_default<&K::color_hex>("color_hex", "#2ECC71")
                                           .build();
    return schema;
}

RoomModel::RoomModel()
{
    record_schema().apply_defaults(*this);
}

const std::vector<std::string_view> &plan_tags()
{
    // The views point at the string literals in TAGS, which live as long as the program, so
    // callers may keep them.
    static const std::vector<std::string_view> tags = [] {
        std::vector<std::string_view> out;
        for (const TagEntry &entry : TAGS)
            out.push_back(entry.tag);
        return out;
    }();
    return tags;
}

std::optional<PlanKind> plan_kind_for_tag(std::string_view tag)
{
    for (const TagEntry &entry : TAGS) {
        if (entry.tag == tag)
            return entry.kind;
    }
    return std::nullopt;
}

std::string_view plan_tag(PlanKind kind)
{
    for (const TagEntry &entry : TAGS) {
        if (entry.kind == kind)
            return entry.tag;
    }
    // An empty view tells the caller that the kind has no row in TAGS.
    return {};
}

const RecordSchema &plan_schema(PlanKind kind)
{
    for (const TagEntry &entry : TAGS) {
        if (entry.kind == kind)
            return entry.schema();
    }
    // The return type is a reference, so there is no null to give; a kind without a row gets the
    // wall's schema.
    return WallModel::record_schema();
}

std::shared_ptr<PlanRecord> make_plan_record(const Json &map)
{
    const TagEntry *entry = entry_for_map(map);
    if (!entry)
        return nullptr;
    // The cast is not checked at run time: it is right because the schemas in TAGS belong to
    // classes based on PlanRecord, and a row for another record type would break it.
    return std::static_pointer_cast<PlanRecord>(record_layer::build(entry->schema(), map));
}

std::shared_ptr<PlanRecord> try_make_plan_record(const Json &map, std::vector<FieldIssue> *issues)
{
    const TagEntry *entry = entry_for_map(map);
    if (!entry)
        return nullptr;
    // A null from a failed build stays null through the cast, so the result alone does not tell a
    // bad field from an unknown type; the issues do.
    return std::static_pointer_cast<PlanRecord>(record_layer::try_build(entry->schema(), map, issues));
}
