#pragma once

#include "foundation/json.h"
#include "project/image_adjustment_settings.h"
#include "project/layer_record.h"
#include "project/project_state.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Records to the project document, and the document to the exact text of `project.json`.
namespace project_serializer {

// Called with each progress value while a long list is serialised.
using ProgressCallback = std::function<void(int value)>;

// One tagged map per top-level record, `type` last. With more than 100 records the
// callback receives 20 + the whole part of ((i + 1) / n) * 10 for i = 0, 100, 200, ...
Json serialize_annotations(const AnnotationList &annotations, const ProgressCallback &progress = {});
// The records' own maps, which carry their `type`.
Json serialize_plan_objects(const PlanObjectList &plan_objects);

// The document with its six keys in file order.
Json serialize_project(const QString &version, const QString &image_filename,
    const ImageAdjustmentSettings &image_adjustments, const LayerList &layers, const PlanObjectList &plan_objects,
    const AnnotationList &annotations, const ProgressCallback &progress = {});

// The text form of project and autosave documents: indent 2, ": " separators, every
// character outside ASCII as a \u escape, reals in their shortest form with ".0" on
// whole values, and no final newline. Throws nlohmann's type_error on invalid UTF-8.
QByteArray to_json_text(const Json &document);

} // namespace project_serializer
