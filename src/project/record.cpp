/*
 * Implements the operations common to all records by handing them to the schema of the record's
 * kind. Access by name first turns the name into a field index, then lets the schema read or write
 * that field. Copies start from the kind's own shallow_copy and are then deepened, and comparisons
 * require both records to have the same schema object. The annotation and plan classes add their
 * tag and narrower return types. The record_layer functions build records from maps and differ in
 * how they report failure.
 */
#include "project/record.h"

#include "project/record_schema.h"

#include <QUuid>

// Joins the issues with " ; ", each as "field : reason", or as the bare reason when the issue
// concerns the whole map.
QString validation_message(std::string_view kind_name, const std::vector<FieldIssue> &issues)
{
    QStringList parts;
    for (const FieldIssue &issue : issues) {
        if (issue.field.empty())
            parts.append(issue.reason);
        else
            parts.append(QStringLiteral("%1 : %2").arg(QString::fromStdString(issue.field), issue.reason));
    }
    return QStringLiteral("Données invalides pour %1\u00a0: %2")
        .arg(QString::fromUtf8(kind_name.data(), qsizetype(kind_name.size())), parts.join(QStringLiteral(" ; ")));
}

// The base is initialised before the members, so the message is composed while kind_name and
// issues are still intact; only then are they moved. message_ is read back from what(), which
// keeps the two texts the same.
RecordValidationError::RecordValidationError(std::string kind_name, std::vector<FieldIssue> issues)
    : std::runtime_error(validation_message(kind_name, issues).toStdString())
    , kind_name_(std::move(kind_name))
    , issues_(std::move(issues))
    , message_(QString::fromUtf8(what()))
{ }

std::vector<std::string> RecordValidationError::field_names() const
{
    std::vector<std::string> names;
    for (const FieldIssue &issue : issues_)
        names.push_back(issue.field);
    return names;
}

QString new_record_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::string_view Record::kind_name() const
{
    return schema().kind_name();
}

const std::vector<FieldSpec> &Record::field_specs() const
{
    return schema().fields();
}

const FieldSpec *Record::field_spec(std::string_view name) const
{
    const int index = schema().index_of(name);
    // index_of gives a negative number for an unknown name, which must be caught before the cast
    // to an unsigned index.
    return index < 0 ? nullptr : &schema().fields()[std::size_t(index)];
}

bool Record::has_field(std::string_view name) const
{
    return schema().index_of(name) >= 0;
}

Json Record::to_json() const
{
    return schema().dump(*this);
}

Json Record::get_field(std::string_view name) const
{
    // An unknown name is not stopped here: its negative index goes on to value_of. text_field and
    // set_field pass theirs on the same way.
    return schema().value_of(*this, schema().index_of(name));
}

QString Record::record_id() const
{
    return schema().id_of(*this);
}

QString Record::text_field(std::string_view name) const
{
    return schema().text_of(*this, schema().index_of(name));
}

bool Record::set_field(std::string_view name, const Json &value)
{
    return schema().assign(*this, schema().index_of(name), value);
}

std::shared_ptr<Record> Record::deep_copy() const
{
    // Until deepen has run, the copy shares its group members with this record, so it must not be
    // changed or handed out earlier.
    std::shared_ptr<Record> copy = shallow_copy();
    schema().deepen(*copy);
    return copy;
}

std::shared_ptr<Record> Record::copy_with(const Json &replacements) const
{
    std::shared_ptr<Record> copy = deep_copy();
    // Replacements that are not an object leave a plain deep copy.
    if (replacements.is_object()) {
        for (const auto &[name, value] : replacements.items())
            copy->set_field(name, value);
    }
    return copy;
}

bool Record::equals(const Record &other) const
{
    if (this == &other)
        return true;
    // There is one schema object per kind, so comparing addresses compares kinds. It comes first
    // because the field comparison reads both records through this one table.
    return &schema() == &other.schema() && schema().equal(*this, other);
}

bool Record::copy_fields_from(const Record &source)
{
    if (&schema() != &source.schema())
        return false;
    // Copying a record onto itself writes nothing but still counts as success.
    if (this != &source)
        schema().copy_differing(*this, source);
    return true;
}

bool Record::equals_except(const Record &other, std::initializer_list<std::string_view> ignored_fields) const
{
    return &schema() == &other.schema() && schema().equal_except(*this, other, ignored_fields);
}

// The default for kinds without handles, matching offers_move_handle, which returns false unless
// overridden.
void Record::move_handle_to(HandleType, const QPointF &, const std::optional<QPointF> &, int)
{ }

std::string_view AnnotationRecord::tag() const
{
    return schema().tag();
}

Json AnnotationRecord::to_tagged_json() const
{
    Json out = schema().dump(*this, 1);
    // No record field is called "type": append without the ordered map's key search.
    out.get_ref<Json::object_t &>().Json::object_t::Container::emplace_back("type", std::string(tag()));
    return out;
}

// Works by exclusion: a kind added to AnnotationKind counts as a possible group member until it is
// named here.
bool AnnotationRecord::is_group_member_kind() const
{
    const AnnotationKind own = kind();
    return own != AnnotationKind::Plomb && own != AnnotationKind::Zpso;
}

// The cast needs no check, since shallow_copy makes an object of this record's own kind. The
// Record:: prefix matters: without it the function would call itself. The three similar functions
// below follow the same pattern.
std::shared_ptr<AnnotationRecord> AnnotationRecord::deep_copy() const
{
    return std::static_pointer_cast<AnnotationRecord>(Record::deep_copy());
}

std::shared_ptr<AnnotationRecord> AnnotationRecord::copy_with(const Json &replacements) const
{
    return std::static_pointer_cast<AnnotationRecord>(Record::copy_with(replacements));
}

std::string_view PlanRecord::tag() const
{
    return schema().tag();
}

std::shared_ptr<PlanRecord> PlanRecord::deep_copy() const
{
    return std::static_pointer_cast<PlanRecord>(Record::deep_copy());
}

std::shared_ptr<PlanRecord> PlanRecord::copy_with(const Json &replacements) const
{
    return std::static_pointer_cast<PlanRecord>(Record::copy_with(replacements));
}

namespace record_layer {

std::shared_ptr<Record> build(const RecordSchema &schema, const Json &map)
{
    std::vector<FieldIssue> issues;
    std::shared_ptr<Record> record = schema.build(map, RecordReadContext { &issues, 0 });
    // A null record is the sign of failure; the issues gathered on the way then move into the
    // exception.
    if (!record)
        throw RecordValidationError(std::string(schema.kind_name()), std::move(issues));
    return record;
}

std::shared_ptr<Record> try_build(const RecordSchema &schema, const Json &map, std::vector<FieldIssue> *issues)
{
    // The caller's pointer goes through unchanged, null included, and the null result is returned
    // instead of raising.
    return schema.build(map, RecordReadContext { issues, 0 });
}

} // namespace record_layer
