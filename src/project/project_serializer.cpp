/*
 * Turns the project's records and settings into one JSON document, and such a document into bytes,
 * with progress reported only while the annotation list is walked.
 */
#include "project/project_serializer.h"

#include "project/record_conversions.h"

namespace project_serializer {

Json serialize_annotations(const AnnotationList &annotations, const ProgressCallback &progress)
{
    Json list = Json::array();
    const std::size_t count = annotations.size();
    // The JSON value has no reserve of its own, so the room is reserved on the array inside it.
    list.get_ref<Json::array_t &>().reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // With 250 annotations, i = 0, 100 and 200 report 20, 24 and 28; a list of exactly 100
        // reports nothing. Null entries count in i as well.
        if (progress && count > 100 && i % 100 == 0)
            progress(20 + int(double(i + 1) / double(count) * 10.0));
        // A null pointer is left out, so the array can be shorter than the list.
        if (annotations[i])
            list.push_back(annotations[i]->to_tagged_json());
    }
    return list;
}

Json serialize_plan_objects(const PlanObjectList &plan_objects)
{
    Json list = Json::array();
    list.get_ref<Json::array_t &>().reserve(plan_objects.size());
    for (const auto &record : plan_objects) {
        if (record)
            list.push_back(record->to_json());
    }
    return list;
}

Json serialize_project(const QString &version, const QString &image_filename,
    const ImageAdjustmentSettings &image_adjustments, const LayerList &layers, const PlanObjectList &plan_objects,
    const AnnotationList &annotations, const ProgressCallback &progress)
{
    Json document = Json::object();
    document["version"] = record_conversion::to_utf8(version);
    document["image_filename"] = record_conversion::to_utf8(image_filename);
    document["image_adjustments"] = image_adjustments.to_json();
    document["layers"] = layers_to_json(layers);
    document["plan_objects"] = serialize_plan_objects(plan_objects);
    document["annotations"] = serialize_annotations(annotations, progress);
    return document;
}

QByteArray to_json_text(const Json &document)
{
    const std::string text = document.dump(2, ' ', true);
    // Copies the bytes, since the string is gone once the function returns.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace project_serializer
