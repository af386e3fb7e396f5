/*
 * Turns a parsed project document into a LoadedProject, keeping the records that can be built and
 * noting an error for those refused. build_loaded_project() drives one Reader through plan
 * objects, image adjustments, layers and annotations, has it join its error lists, then moves
 * records on unlisted layers to the default one. A bad entry does not stop the load, but a
 * document that is not an object throws. Migration and the structure check are separate steps that
 * the build does not run itself. The last functions word the errors and mends for the user.
 */
#include "project/project_document.h"

#include "project/held_records.h"

#include "foundation/app_errors.h"
#include "foundation/constants.h"
#include "foundation/error_classification.h"
#include "foundation/logger.h"
#include "project/annotation_limits.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/record_conversions.h"
#include "project/record_schema.h"

namespace project_document {

namespace {

// Shown in messages in place of an id or a type that the entry lacks.
const QString UNKNOWN = QStringLiteral("inconnu");

// Strings come out without quotes, other values as compact JSON: the number 12 gives "12". The
// replace handler matters because dump() would otherwise throw on invalid UTF-8, in the middle of
// reporting another failure.
QString text_of(const Json &value)
{
    if (value.is_string())
        return record_conversion::to_qstring(value.get_ref<const std::string &>());
    return QString::fromStdString(value.dump(-1, ' ', true, Json::error_handler_t::replace));
}

// The entry's `id` as shown in messages, "inconnu" without one.
QString entry_id(const Json &entry)
{
    if (!entry.is_object())
        return UNKNOWN;
    const auto it = entry.find("id");
    if (it == entry.end() || it->is_null())
        return UNKNOWN;
    // An empty string id is returned as it is, whereas entry_type() turns an empty type into
    // "inconnu".
    return text_of(*it);
}

// The entry's `type` as messages show it, whether or not the tag is a known one.
QString entry_type(const Json &entry)
{
    if (!entry.is_object())
        return UNKNOWN;
    const auto it = entry.find("type");
    if (it == entry.end() || it->is_null())
        return UNKNOWN;
    const QString text = text_of(*it);
    return text.isEmpty() ? UNKNOWN : text;
}

// Presence alone counts: a key whose value is null still marks the entry.
bool holds(const Json &entry, const char *key)
{
    return entry.contains(key);
}

// The kind chosen by the keys an untagged entry holds; nullopt when none fits. A legend
// (an old kind no longer supported) also gives nullopt and sets `legend`.
std::optional<AnnotationKind> kind_by_keys(const Json &entry, bool &legend)
{
    // The first matching key decides, so the order of the tests is part of the result: an entry
    // holding both font_family and shape_type becomes a text, not a shape. Moving a test can
    // change the kind of entries that hold several of these keys.
    legend = false;
    if (holds(entry, "probe_type"))
        return AnnotationKind::Annotation;
    if (holds(entry, "linked_probe_ids"))
        return AnnotationKind::Zpso;
    if (holds(entry, "font_family")) {
        // Lead notes and plain texts hold the same key, and only the colour tells them apart. The
        // match is exact: "#096a09" in lower case, a missing colour or one that is not a string
        // gives a text.
        const auto colour = entry.find("color_hex");
        const bool lead_green
            = colour != entry.end() && colour->is_string() && colour->get_ref<const std::string &>() == "#096A09";
        return lead_green ? AnnotationKind::Plomb : AnnotationKind::Text;
    }
    if (holds(entry, "image_b64"))
        return AnnotationKind::Logo;
    if (holds(entry, "entries")) {
        legend = true;
        return std::nullopt;
    }
    if (holds(entry, "child_models"))
        return AnnotationKind::Group;
    if (holds(entry, "shape_mode"))
        return AnnotationKind::Highlight;
    if (holds(entry, "shape_type"))
        return AnnotationKind::Shape;
    // Both keys are required; points without a name match nothing.
    if (holds(entry, "points") && holds(entry, "name"))
        return AnnotationKind::Zone;
    return std::nullopt;
}

// Returns a reference to the member, or to a shared empty array when it is absent or null. Nothing
// is copied, so the document must outlive the result. A member of another type is returned
// unchanged, which is why the callers test is_array().
const Json &member_or_empty(const Json &document, const char *key)
{
    static const Json empty = Json::array();
    const auto it = document.find(key);
    return it == document.end() || it->is_null() ? empty : *it;
}

QString exception_text(const std::exception &error)
{
    const UserError user = UserError::from_exception(error);
    return user.type_name + QStringLiteral(": ") + user.message;
}

const QString NOT_AN_OBJECT = QStringLiteral("L'entrée n'est pas un objet JSON");

// Reads the lists of one document into out. It keeps references to out and to the progress
// callback, so both must outlive it. Errors wait in one list per category until finish() joins
// them; before that call out.errors holds none of them.
class Reader
{
public:
    Reader(LoadedProject &out, const ProgressCallback &progress)
        : out_(out)
        , progress_(progress)
    { }

    void read_plan_objects(const Json &entries)
    {
        if (!entries.is_array())
            return;
        for (const Json &entry : entries) {
            if (!entry.is_object()) {
                plan_errors_.push_back({ LoadError::Category::PlanObject, UNKNOWN, UNKNOWN, NOT_AN_OBJECT });
                continue;
            }
            // An entry whose type is missing, not a string or not a plan tag is passed over
            // without an error or a log line. Only entries that claim a known plan kind can fail
            // below.
            const auto type = entry.find("type");
            if (type == entry.end() || !type->is_string() || !plan_kind_for_tag(type->get_ref<const std::string &>()))
                continue;
            std::vector<FieldIssue> issues;
            QString failure;
            // A refusal, which returns null and fills issues, and an exception both end as a text
            // in failure, so the reporting after the block serves the two cases. A success leaves
            // by continue and never reaches it.
            try {
                if (auto record = try_make_plan_record(entry, &issues)) {
                    out_.plan_objects.push_back(std::move(record));
                    continue;
                }
                // Safe to dereference without a test: the same tag was matched before the try
                // block.
                const auto kind = plan_kind_for_tag(type->get_ref<const std::string &>());
                failure = validation_message(plan_schema(*kind).kind_name(), issues);
            } catch (const std::exception &e) {
                failure = exception_text(e);
            }
            const QString id = entry_id(entry);
            const QString tag = entry_type(entry);
            logger().warning(
                QStringLiteral("Échec de la création du modèle '%1' pour l'objet %2: %3").arg(tag, id, failure));
            plan_errors_.push_back({ LoadError::Category::PlanObject, id, tag, failure });
        }
    }

    void read_annotations(const Json &entries)
    {
        if (!entries.is_array())
            return;
        const int count = int(entries.size());
        // Short lists load without any progress call: the callback must be set and the list must
        // hold at least 51 entries.
        const bool stepped = progress_ && count > 50;
        // The count goes on from the plan entries, so annotations follow them on the same progress
        // scale.
        int value = out_.plan_entry_count;
        int position = 0;
        for (const Json &entry : entries) {
            ++position;
            const Outcome outcome = read_annotation(entry);
            if (stepped) {
                if (outcome == Outcome::Built || outcome == Outcome::Failed || outcome == Outcome::Unexpected)
                    ++value;
                // An unexpected failure reports at once, with a text giving its position. Other
                // entries report only at positions 10, 20, 30 and so on, with an empty text.
                if (outcome == Outcome::Unexpected)
                    progress_(value, QStringLiteral("Chargement des annotations... (%1/%2)").arg(position).arg(count));
                else if (position % 10 == 0)
                    progress_(value, QString());
            }
        }
    }

    void read_layers(const Json &document)
    {
        // A project without layers is valid: an absent or null field leaves the list empty and
        // adds no error.
        const auto it = document.find("layers");
        if (it == document.end() || it->is_null())
            return;
        // A field of the wrong type counts as one error, however much it holds, and the rest of
        // the project still loads.
        if (!it->is_array()) {
            layer_errors_.push_back({ LoadError::Category::Layer, UNKNOWN, QStringLiteral("calque"),
                QStringLiteral("Le champ 'layers' doit être une liste") });
            return;
        }
        for (const Json &entry : *it) {
            // An entry that gives no layer is reported and left out. Annotations that name it are
            // moved to the default layer later, by mend_missing_layers().
            if (auto layer = LayerRecord::from_json(entry)) {
                out_.layers.append(std::move(*layer));
                continue;
            }
            const QString id = entry_id(entry);
            logger().warning(QStringLiteral("Calque illisible ignoré : %1").arg(id));
            layer_errors_.push_back({ LoadError::Category::Layer, id, QStringLiteral("calque"),
                entry.is_object() ? QStringLiteral("Le calque n'a pas d'identifiant texte") : NOT_AN_OBJECT });
        }
    }

    // Call once, after all the reads, since it replaces out.errors and empties the annotation
    // list. The order, annotations then plan objects then layers, decides which errors
    // load_error_summary() shows in detail, as it prints only the first ten.
    void finish()
    {
        out_.errors = std::move(annotation_errors_);
        out_.errors.insert(out_.errors.end(), plan_errors_.begin(), plan_errors_.end());
        out_.errors.insert(out_.errors.end(), layer_errors_.begin(), layer_errors_.end());
    }

private:
    // Failed: the record check refused it, or it is not an object. Unexpected: any other failure.
    enum class Outcome { Built, Skipped, Invalid, Failed, Unexpected };

    // Finds the kind of one entry, first by its tag and then by its keys, builds the record and
    // takes it only if it passes both limits. Whatever goes wrong is logged, and no std::exception
    // raised while building leaves the method, so the loop in read_annotations() goes on.
    Outcome read_annotation(const Json &entry)
    {
        if (!entry.is_object()) {
            annotation_errors_.push_back({ LoadError::Category::Annotation, UNKNOWN, UNKNOWN, NOT_AN_OBJECT });
            return Outcome::Invalid;
        }
        const QString id = entry_id(entry);
        std::optional<AnnotationKind> kind;
        const auto type = entry.find("type");
        if (type != entry.end() && type->is_string())
            kind = annotation_kind_for_tag(type->get_ref<const std::string &>());
        if (!kind) {
            // Only a type that says something is worth a warning; a missing, null or empty one
            // goes straight to the keys. An unknown tag does not lose the entry: with type "foo"
            // and a shape_type key it is warned about, then read as a shape.
            const bool named = type != entry.end() && !type->is_null()
                && !(type->is_string() && type->get_ref<const std::string &>().empty());
            if (named)
                logger().warning(QStringLiteral("Type d'annotation non reconnu : '%1' pour l'annotation %2")
                                     .arg(text_of(*type), id));
            bool legend = false;
            kind = kind_by_keys(entry, legend);
            if (legend) {
                logger().warning(QStringLiteral(
                    "Type d'annotation 'legend' non supporté (fonctionnalité supprimée) pour l'annotation %1")
                                     .arg(id));
                // Skipped entries are logged but join no error list, so they do not appear in the
                // counts or the summary shown to the user.
                return Outcome::Skipped;
            }
            if (!kind) {
                logger().warning(QStringLiteral("Type d'annotation non reconnu pour l'annotation %1").arg(id));
                return Outcome::Skipped;
            }
        }
        try {
            std::vector<FieldIssue> issues;
            const RecordSchema &schema = annotation_schema(*kind);
            // The tag comes from the schema, not from the entry, so an entry recognised by its
            // keys alone is built like a tagged one.
            if (auto record = try_make_annotation_record(schema.tag(), entry, &issues)) {
                // A record beyond what a record may hold would stall the canvas: left out.
                if (const std::optional<QString> why = annotation_limits::limit_violation(*record)) {
                    logger().error(QStringLiteral("Annotation %1 écartée : %2").arg(id, *why));
                    annotation_errors_.push_back({ LoadError::Category::Annotation, id, entry_type(entry), *why });
                    return Outcome::Invalid;
                }
                // Every record the project holds is drawn, one item for it and one for each of its
                // members: past what the canvas takes, a record is left out and told, never held
                // unseen (a save would write it back, a delete of everything would leave it).
                const int items = int(record_and_member_ids(*record).size());
                // Tested before the record is counted, so a refused one takes no room: with two
                // places left, a record of three items is refused and a later one of two is still
                // taken. Which records stay therefore depends on their order in the file.
                if (items_ + items > MAX_SCENE_ITEMS) {
                    const QString why
                        = QStringLiteral("au-delà de la limite de %1 objets affichables").arg(MAX_SCENE_ITEMS);
                    logger().error(QStringLiteral("Annotation %1 écartée : %2").arg(id, why));
                    annotation_errors_.push_back({ LoadError::Category::Annotation, id, entry_type(entry), why });
                    return Outcome::Invalid;
                }
                items_ += items;
                out_.annotations.push_back(std::move(record));
                return Outcome::Built;
            }
            const QString message = validation_message(schema.kind_name(), issues);
            logger().error(QStringLiteral("Validation échouée pour l'annotation %1: %2").arg(id, message));
            annotation_errors_.push_back({ LoadError::Category::Annotation, id, entry_type(entry), message });
            return Outcome::Invalid;
        } catch (const std::exception &e) {
            // Catching here, for each entry, keeps one failing record from ending the whole load.
            const QString message = exception_text(e);
            logger().error(
                QStringLiteral("Erreur inattendue lors du chargement de l'annotation %1: %2").arg(id, message));
            annotation_errors_.push_back({ LoadError::Category::Annotation, id, entry_type(entry), message });
            return Outcome::Unexpected;
        }
    }

    LoadedProject &out_;
    const ProgressCallback &progress_;
    // Items the records taken so far make on the canvas.
    int items_ = 0;
    std::vector<LoadError> annotation_errors_;
    std::vector<LoadError> plan_errors_;
    std::vector<LoadError> layer_errors_;
};

} // namespace

// Judges by the name alone; the file is not opened, and a path with another suffix or none gives
// "unknown".
QString detect_project_type(const QString &path)
{
    // Whatever case the suffix was typed or copied in, the file is what its suffix says: a
    // name the program wrote, or that a system lists in capitals, must open again.
    const auto ends_with
        = [&path](const char *suffix) { return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive); };
    if (ends_with(".qvproj"))
        return QStringLiteral("packaged");
    // Both suffixes are needed: a name ending in ".locproj_v3" does not end in ".locproj".
    if (ends_with(".locproj_v3") || ends_with(".locproj"))
        return QStringLiteral("legacy");
    if (ends_with(".zip"))
        return QStringLiteral("zip");
    return QStringLiteral("unknown");
}

// Changes the document in place and returns the same object. Only the version field is rewritten;
// the records keep their content.
Json &migrate_project_data(Json &document)
{
    if (!document.is_object())
        throw DocumentError(QStringLiteral("Le document du projet doit être un objet JSON"));
    const auto it = document.find("version");
    // An absent or null version counts as "1.0". One stored as a number is compared by its JSON
    // text, so 2.0 reads as "2.0".
    const QString version = it == document.end() || it->is_null() ? QStringLiteral("1.0") : text_of(*it);
    const QString current = QString::fromLatin1(CURRENT_VERSION);
    if (version != current) {
        logger().info(QStringLiteral("Migration du projet de la version %1 vers %2").arg(version, current));
        document["version"] = CURRENT_VERSION;
    }
    return document;
}

// Looks only at the type of the two main lists, not at their entries, and stops at the first
// fault. An absent list passes. Layers are not tested here: read_layers() reports a bad field
// itself.
StructureCheck validate_project_json_structure(const Json &document)
{
    if (!document.is_object())
        return { false, QStringLiteral("Le document du projet doit être un objet JSON") };
    const auto annotations = document.find("annotations");
    if (annotations != document.end() && !annotations->is_array())
        return { false, QStringLiteral("Le champ 'annotations' doit être une liste") };
    const auto plan_objects = document.find("plan_objects");
    if (plan_objects != document.end() && !plan_objects->is_array())
        return { false, QStringLiteral("Le champ 'plan_objects' doit être une liste") };
    return { true, std::nullopt };
}

int LoadedProject::error_count(LoadError::Category category) const
{
    int count = 0;
    for (const LoadError &error : errors)
        count += error.category == category ? 1 : 0;
    return count;
}

namespace {

// A record naming a layer the file does not list would be drawn by no layer and removed with
// none: it joins the default layer, which heads every project's list once it is shown.
void mend_missing_layers(LoadedProject &loaded)
{
    // The default layer is known from the start, so records on it stay in place even when the file
    // does not list it.
    QSet<QString> known { QString::fromLatin1(LayerRecord::DEFAULT_ID) };
    for (const LayerRecord &layer : std::as_const(loaded.layers))
        known.insert(layer.id);
    // The hash counts the records moved for each missing layer. Its iteration order is not fixed,
    // so order keeps the ids as they were first met and the messages come out the same at each
    // load.
    QHash<QString, int> moved;
    QStringList order;
    for_each_held_record(loaded.annotations, [&](const std::shared_ptr<AnnotationRecord> &record) {
        // A layer that is not a string, or is empty, names no missing layer and is left as it is.
        const Json layer = record->get_field("layer_id");
        if (!layer.is_string())
            return;
        const QString id = QString::fromStdString(layer.get<std::string>());
        if (id.isEmpty() || known.contains(id))
            return;
        record->set_field("layer_id", LayerRecord::DEFAULT_ID);
        if (!moved.contains(id))
            order << id;
        ++moved[id];
    });
    for (const QString &id : std::as_const(order)) {
        // One line per missing layer: three records on one and one on another give two lines, with
        // 3 and 1. The id is cut to 60 characters for display. It is filled in together with the
        // default name in one arg() call, so a "%3" inside an id is not taken for a place marker.
        loaded.mends << QStringLiteral("- %1 annotation(s) du calque absent « %2 » placée(s) dans le calque « %3 »")
                            .arg(moved.value(id))
                            .arg(id.left(60), QString::fromLatin1(LayerRecord::DEFAULT_NAME));
    }
}

} // namespace

LoadedProject build_loaded_project(const Json &document, const ProgressCallback &progress)
{
    if (!document.is_object())
        throw DocumentError(QStringLiteral("Le document du projet doit être un objet JSON"));
    LoadedProject loaded;
    const Json &plan_entries = member_or_empty(document, "plan_objects");
    const Json &annotation_entries = member_or_empty(document, "annotations");
    // Counts entries as the file lists them, including those refused later. The value must be set
    // before the annotations are read, because their progress starts from it.
    loaded.plan_entry_count = plan_entries.is_array() ? int(plan_entries.size()) : 0;
    loaded.annotation_entry_count = annotation_entries.is_array() ? int(annotation_entries.size()) : 0;

    Reader reader(loaded, progress);
    reader.read_plan_objects(plan_entries);
    const auto adjustments = document.find("image_adjustments");
    // Without the key, the settings keep the values LoadedProject starts with.
    if (adjustments != document.end())
        loaded.image_adjustments = ImageAdjustmentSettings::from_json(*adjustments);
    reader.read_layers(document);
    reader.read_annotations(annotation_entries);
    // The errors must be joined after the last read, and the layers mended after both layers and
    // annotations are in, or records on layers not yet read would be moved.
    reader.finish();
    mend_missing_layers(loaded);
    return loaded;
}

QString load_error_line(const LoadError &error)
{
    // The error text is cut to 100 characters, so one long validation message cannot fill the
    // dialog.
    return QStringLiteral("- %1 (ID: %2): %3").arg(error.type, error.id, error.error.left(100));
}

QString load_error_summary(const LoadedProject &loaded)
{
    const int total = int(loaded.errors.size());
    const int annotations = loaded.error_count(LoadError::Category::Annotation);
    const int plan = loaded.error_count(LoadError::Category::PlanObject);
    const int layers = loaded.error_count(LoadError::Category::Layer);
    QStringList lines;
    lines << QStringLiteral("%1 élément(s) n'ont pas pu être chargé(s) lors de l'ouverture du projet.").arg(total);
    lines << QString();
    // Categories without an error get no line.
    if (annotations > 0)
        lines << QStringLiteral("- %1 annotation(s)").arg(annotations);
    if (plan > 0)
        lines << QStringLiteral("- %1 objet(s) plan").arg(plan);
    if (layers > 0)
        lines << QStringLiteral("- %1 calque(s)").arg(layers);
    lines << QString();
    // The non-breaking space keeps the colon on the same line as the word before it.
    lines << QStringLiteral("Détails des erreurs\u00a0:");
    // Details stop at ten lines: with 13 errors, ten are listed and the line after them says 3
    // more.
    for (int i = 0; i < total && i < 10; ++i)
        lines << load_error_line(loaded.errors[std::size_t(i)]);
    if (total > 10)
        lines << QStringLiteral("... et %1 autre(s) erreur(s)").arg(total - 10);
    lines << QString();
    lines << QStringLiteral(
        "Le projet a été chargé avec les éléments valides. Les éléments invalides ont été ignorés.");
    // Mends are not errors: these records were loaded and only changed layer, so they come apart,
    // after the errors.
    if (!loaded.mends.isEmpty()) {
        lines << QString();
        lines << QStringLiteral("Corrections :");
        lines << loaded.mends;
    }
    return lines.join(QLatin1Char('\n'));
}

QString load_error_toast(const LoadedProject &loaded)
{
    const int total = int(loaded.errors.size());
    const int annotations = loaded.error_count(LoadError::Category::Annotation);
    const int plan = loaded.error_count(LoadError::Category::PlanObject);
    const int layers = loaded.error_count(LoadError::Category::Layer);
    // When a single category is concerned, the message names it directly instead of giving a total
    // with a breakdown.
    if (layers == 0 && plan == 0)
        return QStringLiteral("%1 annotation(s) n'ont pas pu être chargée(s)").arg(annotations);
    if (layers == 0 && annotations == 0)
        return QStringLiteral("%1 objet(s) plan n'ont pas pu être chargé(s)").arg(plan);
    // Three annotations and one plan object give a total of 4 followed by both counts in brackets;
    // layers join the list only when some failed.
    QString parts = QStringLiteral("%1 annotation(s), %2 objet(s) plan").arg(annotations).arg(plan);
    if (layers > 0)
        parts += QStringLiteral(", %1 calque(s)").arg(layers);
    return QStringLiteral("%1 élément(s) n'ont pas pu être chargé(s) (%2)").arg(total).arg(parts);
}

} // namespace project_document
