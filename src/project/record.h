#pragma once

#include "foundation/json.h"
#include "project/handle_type.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class AnnotationRecord;
class PlanRecord;
class RecordSchema;

using PointList = std::vector<QPointF>;
// Members of a group: the very records the group holds, never copies.
using MemberList = std::vector<std::shared_ptr<AnnotationRecord>>;

// Declared kind of a record field, as each kind publishes it.
enum class FieldType : std::uint8_t { Text, Integer, Real, Flag, Point, PointList, TextList, MemberList };

enum class FieldPresence : std::uint8_t {
    Defaulted, // takes the declared default when the map lacks it
    Required, // a map without it fails
    GeneratedId, // receives new_record_id() when the map lacks it
};

// One field of a kind's table, in declaration order.
struct FieldSpec
{
    std::string name;
    FieldType type = FieldType::Text;
    FieldPresence presence = FieldPresence::Defaulted;
    // In map form; null unless the presence is Defaulted.
    Json default_value;
    // Empty: any text. Compared exactly, accents and case included.
    QStringList allowed_values;
};

// One reason a map was refused. `field` is empty when the map itself is wrong.
struct FieldIssue
{
    std::string field;
    QString reason;
};

// A map that could not become a record. Every offending field is listed, in the
// kind's declaration order; what() is message() in UTF-8.
class RecordValidationError : public std::runtime_error
{
public:
    RecordValidationError(std::string kind_name, std::vector<FieldIssue> issues);

    const std::string &kind_name() const { return kind_name_; }
    const std::vector<FieldIssue> &issues() const { return issues_; }
    std::vector<std::string> field_names() const;
    // French, ready for the load error summary.
    const QString &message() const { return message_; }

private:
    std::string kind_name_;
    std::vector<FieldIssue> issues_;
    QString message_;
};

QString validation_message(std::string_view kind_name, const std::vector<FieldIssue> &issues);

// A fresh version 4 UUID in lower-case hexadecimal with hyphens, the form every record id takes.
QString new_record_id();

// Selects the constructor that leaves every field for the record layer to fill.
struct RecordBlank
{
    explicit RecordBlank() = default;
};

// Base of every annotation and plan record: typed public members described by one
// static table per kind, which drives construction from a map, the dump, equality and
// copies. Later writes to the members are not validated.
class Record
{
public:
    virtual ~Record() = default;

    // The table of this record's kind; one object per kind, alive for the whole run.
    virtual const RecordSchema &schema() const = 0;

    std::string_view kind_name() const;
    const std::vector<FieldSpec> &field_specs() const;
    // Null when the kind has no such field.
    const FieldSpec *field_spec(std::string_view name) const;
    bool has_field(std::string_view name) const;

    // Every field, in declaration order; group members are dumped the same way, untagged.
    Json to_json() const;
    // One field in map form; null when the kind has no such field.
    Json get_field(std::string_view name) const;
    // The field `id` as held (no map form made on the way): what lookups by id compare. Empty
    // for a kind without one.
    QString record_id() const;
    // A text field as held (no map form made on the way); empty when the kind has no text field
    // of that name.
    QString text_field(std::string_view name) const;
    // An unvalidated write: the construction conversions apply, except that a real
    // written into an integer field is truncated towards zero and allowed sets are not
    // checked. False, with the record unchanged, when the kind has no such field or the
    // value cannot be held by the field's type. A group's `child_models` written this way
    // gets new member records built from the maps.
    bool set_field(std::string_view name, const Json &value);

    // Nested lists and group members copied too.
    std::shared_ptr<Record> deep_copy() const;
    // A deep copy with the given fields written as by set_field; keys the kind lacks and
    // values its fields cannot hold are skipped.
    std::shared_ptr<Record> copy_with(const Json &replacements) const;

    // Writes the value of every field of `source` that differs from this record's (group members
    // as deep copies), so that this object, shared with whoever holds it, reads as `source`. False,
    // with nothing written, for a record of another kind.
    bool copy_fields_from(const Record &source);

    // Same kind and every field equal (points exactly, group members deeply).
    bool equals(const Record &other) const;
    // Same kind and every field equal but the named ones (which need not be fields of the kind).
    bool equals_except(const Record &other, std::initializer_list<std::string_view> ignored_fields) const;

    // Whether move_handle_to does anything for this kind; callers test it first.
    virtual bool offers_move_handle() const { return false; }
    // Moves one handle to a scene point while it is dragged. Never fails: handles a kind
    // does not know change nothing. `centre` is the rotation centre (kinds that rotate
    // change nothing without it); `arrow_index` picks an arrow tip of samples, probes
    // and ZPSO boxes.
    virtual void move_handle_to(HandleType handle, const QPointF &point,
        const std::optional<QPointF> &centre = std::nullopt, int arrow_index = 0);

protected:
    Record() = default;
    Record(const Record &) = default;
    Record &operator=(const Record &) = default;

    // A member-wise copy of this record as its own kind; group members are still shared.
    virtual std::shared_ptr<Record> shallow_copy() const = 0;
};

inline bool operator==(const Record &a, const Record &b)
{
    return a.equals(b);
}

enum class AnnotationKind : std::uint8_t { Annotation, Zpso, Text, Plomb, Logo, Group, Highlight, Shape, Zone };

// Base of the nine annotation kinds, which the project keeps as shared records; a graphics
// item's `model` is the same object as the project's.
class AnnotationRecord : public Record
{
public:
    using KindEnum = AnnotationKind;

    virtual AnnotationKind kind() const = 0;
    // "annotation", "zpso", "text", ... as the project file and the clipboard name the kind.
    std::string_view tag() const;
    // The dump followed by the key "type" holding the tag, as top-level entries are stored.
    Json to_tagged_json() const;
    // Samples, probes, texts, logos, highlights, zones, shapes and groups may sit in a group.
    bool is_group_member_kind() const;

    std::shared_ptr<AnnotationRecord> deep_copy() const;
    std::shared_ptr<AnnotationRecord> copy_with(const Json &replacements) const;
};

enum class PlanKind : std::uint8_t { Wall, Stairs, DimensionLine, Door, Window, Furniture, PlanText, Room };

// Base of the eight plan kinds; each carries its own tag in its field `type`.
class PlanRecord : public Record
{
public:
    using KindEnum = PlanKind;

    virtual PlanKind kind() const = 0;
    // "wall", "door", ... the fixed value of the field `type`.
    std::string_view tag() const;

    std::shared_ptr<PlanRecord> deep_copy() const;
    std::shared_ptr<PlanRecord> copy_with(const Json &replacements) const;
};

namespace record_layer {

// The record the map describes, or RecordValidationError naming every offending field.
std::shared_ptr<Record> build(const RecordSchema &schema, const Json &map);
// Same without raising, for loops that try several kinds: null on failure, with the
// issues appended when `issues` is given (without it the check stops at the first).
std::shared_ptr<Record> try_build(
    const RecordSchema &schema, const Json &map, std::vector<FieldIssue> *issues = nullptr);

} // namespace record_layer

// Gives a kind K its table access, its typed constructors from maps and typed copies.
// K declares `static const RecordSchema &record_schema()`, `static constexpr KIND`, a
// default constructor that applies the table's defaults, and `explicit K(RecordBlank)`.
template <class K, class Base> class RecordKind : public Base
{
public:
    const RecordSchema &schema() const override { return K::record_schema(); }
    typename Base::KindEnum kind() const override { return K::KIND; }

    // Raises RecordValidationError.
    static std::shared_ptr<K> from_json(const Json &map)
    {
        return std::static_pointer_cast<K>(record_layer::build(K::record_schema(), map));
    }
    // Null on failure; see record_layer::try_build.
    static std::shared_ptr<K> try_from_json(const Json &map, std::vector<FieldIssue> *issues = nullptr)
    {
        return std::static_pointer_cast<K>(record_layer::try_build(K::record_schema(), map, issues));
    }

    std::shared_ptr<K> deep_copy() const { return std::static_pointer_cast<K>(Record::deep_copy()); }
    std::shared_ptr<K> copy_with(const Json &replacements) const
    {
        return std::static_pointer_cast<K>(Record::copy_with(replacements));
    }

protected:
    RecordKind() = default;
    RecordKind(const RecordKind &) = default;
    RecordKind &operator=(const RecordKind &) = default;

    std::shared_ptr<Record> shallow_copy() const override { return std::make_shared<K>(static_cast<const K &>(*this)); }
};

// A kind whose one handle rule is the rotation handle, turning K's `angle` about the centre.
template <class K, class Base> class RotatableRecordKind : public RecordKind<K, Base>
{
public:
    bool offers_move_handle() const override { return true; }
    void move_handle_to(
        HandleType handle, const QPointF &point, const std::optional<QPointF> &centre = std::nullopt, int = 0) override
    {
        rotate_towards(static_cast<K &>(*this).angle, handle, point, centre);
    }
};
