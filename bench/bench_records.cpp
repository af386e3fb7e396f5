// Cost of the record layer against the JSON library it sits on: building records from a
// parsed document must cost no more than the parse, and dumping them no more than the
// JSON library's own text dump.

#include "project/annotation_models.h"
#include "project/plan_models.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts the top-level records only: 1000 plan records and 4000 annotations. The members inside
// groups come on top of it.
constexpr int RECORD_COUNT = 5000;
// Odd, so that the median is one measured time: index 9 / 2 = 4 of the sorted list.
constexpr int RUNS = 9;

// The two lists stay apart because they are written under separate keys and rebuilt by separate
// factories. Their order is part of the data: the final text comparison fails if a list is
// reordered.
struct Records
{
    std::vector<std::shared_ptr<PlanRecord>> plan;
    std::vector<std::shared_ptr<AnnotationRecord>> annotations;
};

// Makes random records. Every random draw comes from the one generator, so adding, removing or
// moving a draw changes all the records made after it. The ids come from new_record_id(), outside
// that generator.
class Maker
{
public:
    explicit Maker(unsigned seed)
        : random_(seed)
    { }

    double coord(double limit = 4000.0)
    {
        // Rounded to two decimals: 1234.5678 becomes 123456.78, then 123457, then 1234.57.
        // Rounding can also reach the limit itself, as 3999.996 gives 4000.
        return std::round(std::uniform_real_distribution<>(0.0, limit)(random_) * 100.0) / 100.0;
    }
    // The distribution includes both ends, hence count - 1: pick(4) gives 0 to 3. The count must
    // be at least 1.
    int pick(int count) { return std::uniform_int_distribution<>(0, count - 1)(random_); }
    QPointF point() { return QPointF(coord(), coord()); }
    // The corners are independent points, so an outline may cross itself.
    PointList polygon(int corners)
    {
        PointList points;
        for (int i = 0; i < corners; ++i)
            points.push_back(point());
        return points;
    }

    std::shared_ptr<AnnotationRecord> sample(int number)
    {
        auto record = std::make_shared<AnnotationModel>();
        record->id = new_record_id();
        // Values 2 and 3 both end as "prelevement", so about half of the samples are of that type
        // and a quarter each are "sv" and "sd".
        const int type = pick(4);
        record->probe_type = type == 0 ? QStringLiteral("sv")
            : type == 1                ? QStringLiteral("sd")
                                       : QStringLiteral("prelevement");
        // For number 7 this gives "SV7", "SD7" or plain "7".
        record->number = type == 0 ? QStringLiteral("SV%1").arg(number)
            : type == 1            ? QStringLiteral("SD%1").arg(number)
                                   : QString::number(number);
        record->start_pos = point();
        // Emptied first so that the list holds exactly the arrows drawn below, whatever a new
        // model starts with.
        record->end_positions.clear();
        // The arrow count is drawn once, in the loop's initialiser, and is 1 to 3. The list is
        // therefore never empty when front() is read below.
        for (int i = 0, arrows = 1 + pick(3); i < arrows; ++i)
            record->end_positions.push_back(point());
        record->end_pos = record->end_positions.front();
        record->comment = pick(3) == 0 ? QStringLiteral("Plâtre peint, mur nord") : QString();
        record->result = pick(3) == 0 ? QStringLiteral("Positif") : QStringLiteral("Non analysé");
        if (record->result == QStringLiteral("Positif"))
            record->color_hex = QStringLiteral("#FF0000");
        // Types 0 and 1 are "sv" and "sd". The linked ids are newly made and are not taken from
        // other records of the set.
        if (type < 2)
            record->linked_probe_ids = { new_record_id(), new_record_id() };
        return record;
    }

    std::shared_ptr<AnnotationRecord> zpso()
    {
        auto record = std::make_shared<ZPSOModel>();
        record->position = point();
        // Both positions hold the same point, so it is drawn once and copied.
        record->start_pos = record->position;
        record->text = QStringLiteral("ZPSO: 1, 2, 3");
        record->linked_probe_ids = { new_record_id(), new_record_id(), new_record_id() };
        record->end_positions = { point(), point() };
        record->end_pos = record->end_positions.front();
        return record;
    }

    // K must be an annotation record with id, position, text, angle and is_bold; the callers use
    // TextModel and PlombModel.
    template <class K> std::shared_ptr<AnnotationRecord> text_like(const QString &text)
    {
        auto record = std::make_shared<K>();
        record->id = new_record_id();
        record->position = point();
        record->text = text;
        // One of eight steps of 45, from 0 to 315.
        record->angle = double(pick(8) * 45);
        record->is_bold = pick(2) == 0;
        return record;
    }

    std::shared_ptr<AnnotationRecord> logo()
    {
        auto record = std::make_shared<LogoModel>();
        record->id = new_record_id();
        record->position = point();
        record->width = 120;
        // A small PNG in base64, about 6 KB of text.
        QByteArray bytes(4500, '\0');
        // Each byte is drawn, so the encoded text varies instead of repeating one character.
        for (char &byte : bytes)
            byte = char(pick(256));
        // Base64 is plain ASCII, so reading it as Latin-1 loses nothing. 4500 bytes give 4500 / 3
        // * 4 = 6000 characters, with no padding.
        record->image_b64 = QString::fromLatin1(bytes.toBase64());
        return record;
    }

    std::shared_ptr<AnnotationRecord> shape()
    {
        auto record = std::make_shared<ShapeModel>();
        record->position = point();
        // The range follows the list's size, so a shape type added there is drawn without a change
        // here.
        record->shape_type = shape_type_names()[pick(int(shape_type_names().size()))];
        record->angle = double(pick(360));
        return record;
    }

    std::shared_ptr<AnnotationRecord> highlight()
    {
        auto record = std::make_shared<HighlightModel>();
        record->id = new_record_id();
        // Draws among the first three modes, so the list must hold at least three.
        record->shape_mode = highlight_shape_modes()[pick(3)];
        // An ellipse gets two points, the other modes four.
        record->points = polygon(record->shape_mode == QStringLiteral("ellipse") ? 2 : 4);
        return record;
    }

    std::shared_ptr<AnnotationRecord> zone()
    {
        auto record = std::make_shared<ZoneModel>();
        record->points = polygon(4 + pick(5));
        // The accented letter makes the escaped text dump do real work.
        record->name = QStringLiteral("Séjour %1").arg(pick(20));
        return record;
    }

    // Makes a group of 2 to 4 members, where `depth` is the number of further group levels allowed
    // inside it.
    std::shared_ptr<AnnotationRecord> group(int depth)
    {
        MemberList members;
        for (int i = 0, count = 2 + pick(3); i < count; ++i) {
            // At depth 0 only cases 0 to 3 can be drawn, which ends the recursion. A call with
            // depth 1 may hold groups, but those hold none.
            switch (pick(depth > 0 ? 5 : 4)) {
            case 0:
                members.push_back(sample(i + 1));
                break;
            case 1:
                members.push_back(text_like<TextModel>(QStringLiteral("Membre")));
                break;
            case 2:
                members.push_back(shape());
                break;
            case 3:
                members.push_back(highlight());
                break;
            default:
                members.push_back(group(depth - 1));
                break;
            }
        }
        return GroupModel::from_members(std::move(members));
    }

    std::shared_ptr<PlanRecord> plan_record()
    {
        // Walls take two of the eight values, and 7 falls to the default, a room.
        switch (pick(8)) {
        case 0:
        case 1: {
            auto wall = std::make_shared<WallModel>();
            wall->id = new_record_id();
            wall->p1 = point();
            wall->p2 = point();
            return wall;
        }
        case 2: {
            auto door = std::make_shared<DoorModel>();
            door->id = new_record_id();
            door->x = coord();
            door->y = coord();
            door->angle = 90.0;
            // Draws 1 or -1, never 0.
            door->hinge_side = pick(2) ? 1 : -1;
            return door;
        }
        case 3: {
            auto window = std::make_shared<WindowModel>();
            window->id = new_record_id();
            window->x = coord();
            window->y = coord();
            return window;
        }
        case 4: {
            auto stairs = std::make_shared<StairsModel>();
            stairs->id = new_record_id();
            stairs->p1 = point();
            stairs->p2 = point();
            return stairs;
        }
        case 5: {
            auto furniture = std::make_shared<FurnitureModel>();
            furniture->id = new_record_id();
            furniture->symbol_type = QStringLiteral("bathtub");
            furniture->x = coord();
            furniture->y = coord();
            return furniture;
        }
        case 6: {
            auto text = std::make_shared<PlanTextModel>();
            text->id = new_record_id();
            text->x = coord();
            text->y = coord();
            text->text = QStringLiteral("Chambre 2");
            return text;
        }
        default: {
            auto room = std::make_shared<RoomModel>();
            room->id = new_record_id();
            room->points = polygon(4 + pick(4));
            return room;
        }
        }
    }

private:
    std::mt19937 random_;
};

Records make_records()
{
    // A fixed seed, so that runs of the same build measure the same mix of records.
    Maker maker(20240611);
    Records records;
    for (int i = 0; i < RECORD_COUNT; ++i) {
        // Indexes 0, 5, 10 up to 4995 become plan records; the others go on to the roll below.
        if (i % 5 == 0) {
            records.plan.push_back(maker.plan_record());
            continue;
        }
        const int roll = maker.pick(100);
        // The limits are cumulative, so their order matters: each kind's share is its limit less
        // the one before. Texts get 62 - 50 = 12 in 100, logos 71 - 70 = 1, and groups the last 3.
        if (roll < 45)
            records.annotations.push_back(maker.sample(i));
        else if (roll < 50)
            records.annotations.push_back(maker.zpso());
        else if (roll < 62)
            records.annotations.push_back(maker.text_like<TextModel>(QStringLiteral("Pièce humide")));
        else if (roll < 70)
            records.annotations.push_back(maker.text_like<PlombModel>(QStringLiteral("AB")));
        else if (roll < 71)
            records.annotations.push_back(maker.logo());
        else if (roll < 80)
            records.annotations.push_back(maker.shape());
        else if (roll < 88)
            records.annotations.push_back(maker.highlight());
        else if (roll < 97)
            records.annotations.push_back(maker.zone());
        else
            records.annotations.push_back(maker.group(1));
    }
    return records;
}

// The project document's two record lists, as the project file holds them.
Json dump_records(const Records &records)
{
    Json document = Json::object();
    // Created as an array so that an empty list is written as [] and not as null.
    Json plan = Json::array();
    for (const auto &record : records.plan)
        plan.push_back(record->to_json());
    Json annotations = Json::array();
    // Annotations carry their kind in the entry, since build_records() reads "type" to choose the
    // class.
    for (const auto &record : records.annotations)
        annotations.push_back(record->to_tagged_json());
    // Moved, because a deep copy of the list would be counted in the records_dump time.
    document["plan_objects"] = std::move(plan);
    document["annotations"] = std::move(annotations);
    return document;
}

Records build_records(const Json &document)
{
    Records records;
    // The document is const, so a missing key cannot be created by []: both lists must be present.
    for (const Json &entry : document["plan_objects"])
        records.plan.push_back(make_plan_record(entry));
    for (const Json &entry : document["annotations"]) {
        // Borrows the string held in the document instead of copying it; a "type" that is not a
        // string throws.
        const std::string &tag = entry["type"].get_ref<const std::string &>();
        records.annotations.push_back(make_annotation_record(tag, entry));
    }
    return records;
}

// The median time of `work`; what it returns is released after the clock stops, so the
// clean-up of one run is not counted in the next.
template <class Work> double median_ms(Work work)
{
    std::vector<double> times;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto result = work();
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    const Records source = make_records();
    int groups = 0;
    // Adds 1 for each top-level group; groups nested in others are not counted.
    for (const auto &record : source.annotations)
        groups += record->kind() == AnnotationKind::Group;
    // The project file's text form: two-space indentation, non-ASCII escaped.
    const std::string text = dump_records(source).dump(2, ' ', true);

    std::printf("input_records: %d records\n", RECORD_COUNT);
    std::printf("input_plan_records: %zu records\n", source.plan.size());
    std::printf("input_annotation_records: %zu records\n", source.annotations.size());
    std::printf("input_groups: %d records\n", groups);
    std::printf("input_text: %zu bytes\n", text.size());

    // Parsed once outside the clock, so that the build is timed without the parse.
    const Json parsed = Json::parse(text);
    const double parse_ms = median_ms([&] { return Json::parse(text); });
    const Records built = build_records(parsed);
    const double build_ms = median_ms([&] { return build_records(parsed); });
    // Made before the timings below, so that they measure only the writing of text from a finished
    // document.
    const Json dumped = dump_records(built);
    const double dump_ms = median_ms([&] { return dump_records(built); });
    const double json_dump_ms = median_ms([&] { return dumped.dump(2, ' ', true); });
    const double json_dump_compact_ms = median_ms([&] { return dumped.dump(); });

    // The text has gone through parse, build and dump, and must come back byte for byte. A field
    // lost or altered in rebuilding ends the run here with status 1, before any timing is printed.
    if (dumped.dump(2, ' ', true) != text) {
        std::fprintf(stderr, "round trip changed the document\n");
        return 1;
    }

    std::printf("json_parse: %.2f ms\n", parse_ms);
    std::printf("records_build: %.2f ms\n", build_ms);
    std::printf("records_dump: %.2f ms\n", dump_ms);
    std::printf("json_dump: %.2f ms\n", json_dump_ms);
    std::printf("json_dump_compact: %.2f ms\n", json_dump_compact_ms);
    // Below 1 the build is the cheaper: 30 ms against a 40 ms parse gives 0.75. The goals are only
    // printed; missing one leaves the exit status at 0.
    std::printf("ratio build_vs_parse: %.2f (goal <= 1.0)\n", build_ms / parse_ms);
    // Measured against the indented, escaped dump, the project file's form; the compact time is
    // printed for information only.
    std::printf("ratio dump_vs_json_dump: %.2f (goal <= 1.0)\n", dump_ms / json_dump_ms);
    return 0;
}
