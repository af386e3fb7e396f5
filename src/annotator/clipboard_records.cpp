#include "annotator/clipboard_records.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/plan_models.h"
#include "project/project_file_system.h"
#include "project/project_manager.h"
#include "project/record.h"
#include "project/record_links.h"

#include <string_view>

namespace clipboard_records {

namespace {

// The lead letters' default colour: untagged dumps tell a lead letter from a text by it alone.
constexpr const char CLIPBOARD_PLOMB_COLOR[] = "#096A09";

bool clipboard_has(const Json &map, const char *key)
{
    return map.contains(key);
}

void clipboard_shift_point(Json &value, double dx, double dy)
{
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return;
    value[0] = value[0].get<double>() + dx;
    value[1] = value[1].get<double>() + dy;
}

void clipboard_shift_key(Json &map, const char *key, double dx, double dy)
{
    if (map.contains(key))
        clipboard_shift_point(map[key], dx, dy);
}

void clipboard_shift_points(Json &map, const char *key, double dx, double dy)
{
    auto found = map.find(key);
    if (found == map.end() || !found->is_array())
        return;
    for (Json &point : *found)
        clipboard_shift_point(point, dx, dy);
}

void clipboard_shift_number(Json &map, const char *key, double delta)
{
    auto found = map.find(key);
    if (found != map.end() && found->is_number())
        *found = found->get<double>() + delta;
}

// One annotation map by the first rule its keys match. A group's members move with it, each by
// its own rule, so a pasted group lies where the copy's members would.
void shift_annotation_map(Json &map, double d)
{
    if (clipboard_has(map, "start_pos")) {
        clipboard_shift_key(map, "start_pos", d, d);
        clipboard_shift_key(map, "end_pos", d, d);
        clipboard_shift_points(map, "end_positions", d, d);
        // A ZPSO box is drawn at `position`, which follows `start_pos`.
        clipboard_shift_key(map, "position", d, d);
    } else if (clipboard_has(map, "position")) {
        clipboard_shift_key(map, "position", d, d);
        if (clipboard_has(map, "linked_probe_ids"))
            map["linked_probe_ids"] = Json::array();
    } else if (clipboard_has(map, "points")) {
        clipboard_shift_points(map, "points", d, d);
    } else if (auto members = map.find("child_models"); members != map.end() && members->is_array()) {
        for (Json &member : *members) {
            if (member.is_object())
                shift_annotation_map(member, d);
        }
    }
}

// A duplicate moves along x only, by the first rule its keys match; groups stay where they are.
void shift_duplicate_map(Json &map, double dx)
{
    if (clipboard_has(map, "start_pos")) {
        clipboard_shift_key(map, "start_pos", dx, 0.0);
        clipboard_shift_key(map, "end_pos", dx, 0.0);
        clipboard_shift_points(map, "end_positions", dx, 0.0);
        clipboard_shift_key(map, "position", dx, 0.0);
    } else if (clipboard_has(map, "position")) {
        clipboard_shift_key(map, "position", dx, 0.0);
    } else if (clipboard_has(map, "p1") || clipboard_has(map, "p2")) {
        clipboard_shift_key(map, "p1", dx, 0.0);
        clipboard_shift_key(map, "p2", dx, 0.0);
    } else if (clipboard_has(map, "points")) {
        clipboard_shift_points(map, "points", dx, 0.0);
    } else if (clipboard_has(map, "x")) {
        clipboard_shift_number(map, "x", dx);
    }
}

void shift_plan_map(Json &map, const std::string &type, double d)
{
    if (type == "wall" || type == "stairs" || type == "dimensionline") {
        clipboard_shift_key(map, "p1", d, d);
        clipboard_shift_key(map, "p2", d, d);
    } else if (type == "door" || type == "window" || type == "furniture" || type == "plantext") {
        clipboard_shift_number(map, "x", d);
        clipboard_shift_number(map, "y", d);
    } else if (type == "room") {
        clipboard_shift_points(map, "points", d, d);
    }
}

QString clipboard_document_text(const char *key, Json array)
{
    Json document = Json::object();
    document[key] = std::move(array);
    // ASCII only: accents travel as \u escapes, as every program reading the clipboard expects.
    return QString::fromStdString(document.dump(-1, ' ', true));
}

} // namespace

QString annotation_clipboard_text(const AnnotationList &records)
{
    Json array = Json::array();
    for (const auto &record : records) {
        if (record)
            array.push_back(record->to_tagged_json());
    }
    return clipboard_document_text(ANNOTATION_KEY, std::move(array));
}

QString plan_clipboard_text(const PlanObjectList &records)
{
    Json array = Json::array();
    for (const auto &record : records) {
        if (record)
            array.push_back(record->to_json());
    }
    return clipboard_document_text(PLAN_KEY, std::move(array));
}

std::optional<Json> read_clipboard_array(const QString &text, const char *key)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > MAX_PROJECT_JSON_SIZE)
        return std::nullopt;
    std::optional<Json> document = project_file_system::parse_project_json(bytes);
    if (!document || !document->is_object())
        return std::nullopt;
    auto found = document->find(key);
    if (found == document->end() || !found->is_array())
        return std::nullopt;
    return std::move(*found);
}

std::optional<std::string> annotation_tag_for_map(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    if (auto type = map.find("type"); type != map.end() && type->is_string()) {
        const std::string tag = type->get<std::string>();
        if (annotation_kind_for_tag(tag))
            return tag;
    }
    if (clipboard_has(map, "probe_type"))
        return std::string("annotation");
    if (clipboard_has(map, "linked_probe_ids"))
        return std::string("zpso");
    if (clipboard_has(map, "font_family")) {
        const auto color = map.find("color_hex");
        const bool lead_green
            = color != map.end() && color->is_string() && color->get<std::string>() == CLIPBOARD_PLOMB_COLOR;
        return std::string(lead_green ? "plomb" : "text");
    }
    if (clipboard_has(map, "image_b64"))
        return std::string("logo");
    if (clipboard_has(map, "child_models"))
        return std::string("group");
    if (clipboard_has(map, "shape_mode"))
        return std::string("highlight");
    if (clipboard_has(map, "shape_type"))
        return std::string("shape");
    if (clipboard_has(map, "name"))
        return std::string("zone");
    return std::nullopt;
}

void renew_member_ids(Json &map, QHash<QString, QString> *copies)
{
    auto members = map.find("child_models");
    if (members == map.end() || !members->is_array())
        return;
    for (Json &member : *members) {
        if (!member.is_object())
            continue;
        const QString fresh = new_record_id();
        if (const auto former = member.find("id"); copies && former != member.end() && former->is_string())
            copies->insert(QString::fromStdString(former->get<std::string>()), fresh);
        member["id"] = fresh.toStdString();
        renew_member_ids(member, copies);
    }
}

namespace {

// A group and its members share one layer, so that they show, hide and go with it: pasted
// members join the target layer with their group, as pasted single marks do.
void give_members_layer(Json &map, const std::string &target)
{
    auto members = map.find("child_models");
    if (members == map.end() || !members->is_array())
        return;
    for (Json &member : *members) {
        if (!member.is_object())
            continue;
        member["layer_id"] = target;
        give_members_layer(member, target);
    }
}

QString former_id(const Json &map)
{
    const auto id = map.find("id");
    return id != map.end() && id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString();
}

// A probe whose label is made from its links ("SV: 1, 2") is named by them, not numbered.
bool numbered_by_links(const AnnotationModel &mark)
{
    return record_links::made_label(mark, {}).has_value();
}

} // namespace

void number_new_records(AnnotationList &records, ProjectManager &project_manager)
{
    // Members of a pasted group are numbered too: a number is never given twice. The copies
    // follow each other in the order of the numbers they were copied with, whatever the order of
    // the selection they came from, so results and links stay on the numbers that carried them.
    std::vector<std::shared_ptr<AnnotationModel>> marks;
    for (const std::shared_ptr<AnnotationModel> &mark : held_samples_and_probes(records)) {
        if (!numbered_by_links(*mark))
            marks.push_back(mark);
    }
    std::stable_sort(
        marks.begin(), marks.end(), [](const auto &a, const auto &b) { return natural_less(a->number, b->number); });
    AnnotationList pending;
    for (const std::shared_ptr<AnnotationModel> &mark : marks) {
        mark->number = project_manager.get_next_number(mark->probe_type, pending);
        pending.push_back(mark);
    }
}

AnnotationList build_pasted_annotations(
    const Json &array, const QString &layer_id, double offset, ProjectManager &project_manager)
{
    AnnotationList records;
    if (!array.is_array())
        return records;
    const std::string layer = layer_id.toStdString();
    // Copied id -> its copy's id, group members included: links follow the copies they name.
    QHash<QString, QString> copies;
    for (const Json &entry : array) {
        const std::optional<std::string> tag = annotation_tag_for_map(entry);
        if (!tag)
            continue;
        Json map = entry;
        const QString fresh = new_record_id();
        if (const QString former = former_id(entry); !former.isEmpty())
            copies.insert(former, fresh);
        map["id"] = fresh.toStdString();
        map["layer_id"] = layer;
        give_members_layer(map, layer);
        renew_member_ids(map, &copies);
        shift_annotation_map(map, offset);
        std::shared_ptr<AnnotationRecord> record = make_annotation_record(*tag, map);
        if (record)
            records.push_back(std::move(record));
    }
    number_new_records(records, project_manager);
    record_links::relink_incoming(records, project_manager.document(), copies);
    return records;
}

AnnotationList build_duplicated_annotations(const AnnotationList &records, double dx, ProjectManager &project_manager)
{
    AnnotationList copies;
    for (const auto &record : records) {
        if (!record)
            continue;
        Json map = record->to_json();
        map["id"] = new_record_id().toStdString();
        renew_member_ids(map, nullptr);
        if (dx != 0.0)
            shift_duplicate_map(map, dx);
        if (std::shared_ptr<AnnotationRecord> copy = make_annotation_record(record->tag(), map))
            copies.push_back(std::move(copy));
    }
    number_new_records(copies, project_manager);
    // The originals are held: links keep naming them, and made labels name their numbers.
    record_links::relink_incoming(copies, project_manager.document());
    return copies;
}

PlanObjectList build_pasted_plan_records(const Json &array, double offset)
{
    PlanObjectList records;
    if (!array.is_array())
        return records;
    for (const Json &entry : array) {
        if (!entry.is_object())
            continue;
        const auto type = entry.find("type");
        if (type == entry.end() || !type->is_string() || !plan_kind_for_tag(type->get<std::string>()))
            continue;
        const std::string model_type = type->get<std::string>();
        Json map = entry;
        map["id"] = new_record_id().toStdString();
        shift_plan_map(map, model_type, offset);
        try {
            if (std::shared_ptr<PlanRecord> record = make_plan_record(map))
                records.push_back(std::move(record));
        } catch (const RecordValidationError &e) {
            logger().warning(QStringLiteral("Impossible de créer le modèle %1: %2")
                                 .arg(QString::fromStdString(model_type), e.message()));
        }
    }
    return records;
}

} // namespace clipboard_records
