#pragma once

#include "foundation/json.h"
#include "project/image_adjustment_settings.h"
#include "project/layer_record.h"
#include "project/project_state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The rules of a project document, apart from any file or window: its kind by path,
// migration, the structure check, and the records, layers and adjustments read from it
// into a fresh set, with the entries that could not be read.
namespace project_document {

// "packaged" (".qvproj"), "legacy" (".locproj_v3", ".locproj"), "zip" or "unknown";
// the suffix is compared without regard to case.
QString detect_project_type(const QString &path);

// Brings the document to CURRENT_VERSION in place (a missing version counts as "1.0"),
// logging the change. Every older version is read with the current rules. Throws
// ValueError when the document is not a JSON object.
Json &migrate_project_data(Json &document);

// `annotations` and `plan_objects`, when present, are arrays.
struct StructureCheck
{
    bool valid = false;
    std::optional<QString> message;
};
StructureCheck validate_project_json_structure(const Json &document);

// One entry that could not be read.
struct LoadError
{
    enum class Category { Annotation, PlanObject, Layer };
    Category category = Category::Annotation;
    QString id;
    QString type;
    QString error;
};

// What a document holds, read into lists of its own; the open project is not touched.
struct LoadedProject
{
    PlanObjectList plan_objects;
    AnnotationList annotations;
    LayerList layers;
    ImageAdjustmentSettings image_adjustments;
    // Annotation errors first, then plan errors, then layer errors.
    std::vector<LoadError> errors;
    // What the reader put right so that the project holds together (records naming a layer the
    // file lacks, moved to the first layer), one French line each.
    QStringList mends;
    int annotation_entry_count = 0;
    int plan_entry_count = 0;

    int error_count(LoadError::Category category) const;
};

// Receives the value of the load's progress and, when not null, a new label. Called only
// while reading more than 50 annotation entries.
using ProgressCallback = std::function<void(int value, const QString &label)>;

// Reads every entry it can; throws ValueError when the document is not an object.
LoadedProject build_loaded_project(const Json &document, const ProgressCallback &progress = {});

// The text of the "Erreurs de chargement" box: the counts, the first ten errors (each cut
// to 100 characters), "... et {k} autre(s) erreur(s)" beyond them, then the mends.
QString load_error_summary(const LoadedProject &loaded);
// The warning toast of a load with errors.
QString load_error_toast(const LoadedProject &loaded);
// "- {type} (ID: {id}): {error}" for the error, cut as in the summary.
QString load_error_line(const LoadError &error);

} // namespace project_document
