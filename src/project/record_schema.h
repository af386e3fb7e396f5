#pragma once

#include "project/record.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Groups nest; a map nested deeper than this is refused rather than followed.
inline constexpr int MAX_RECORD_NESTING = 32;

// State of one construction: where issues go (none: stop at the first) and how deep
// in nested groups it is.
struct RecordReadContext
{
    std::vector<FieldIssue> *issues = nullptr;
    int depth = 0;
};

// Turns the map form of a member list into records. On failure `reason` says why.
using MemberReader = bool (*)(const Json &value, MemberList &out, const RecordReadContext &context, QString &reason);
// A kind's own rule, run after the given values were read and the defaults applied;
// `provided` has bit i set when the map held field i.
using AfterReadHook = void (*)(Record &record, std::uint64_t provided);

using FieldValue = std::variant<std::monostate, QString, int, double, bool, QPointF, PointList, QStringList>;

// The table of one record kind and the one generic layer that serves every kind from it.
// Built once per kind through SchemaBuilder; immutable afterwards.
class RecordSchema
{
public:
    struct Slot
    {
        FieldSpec spec;
        void *(*address)(Record &record) = nullptr;
        FieldValue default_value;
        // Texts that arrive often (the default, the allowed values): reading one of them
        // shares the stored string instead of decoding a new one.
        std::vector<std::pair<std::string, QString>> known_texts;
        MemberReader read_members = nullptr;
    };

    RecordSchema(std::string kind_name, std::string tag, std::vector<Slot> field_slots,
        std::shared_ptr<Record> (*create_blank)(), AfterReadHook after_read);

    std::string_view kind_name() const { return kind_name_; }
    std::string_view tag() const { return tag_; }
    const std::vector<FieldSpec> &fields() const { return specs_; }
    int field_count() const { return int(slots_.size()); }
    // -1 when the kind has no such field.
    int index_of(std::string_view name) const;
    // How many keys of the map are fields of this kind (0 for anything but an object).
    int count_known_keys(const Json &map) const;

    // Null on failure, with the issues in context.issues when it is given.
    std::shared_ptr<Record> build(const Json &map, const RecordReadContext &context) const;
    void apply_defaults(Record &record) const;

    // `spare` reserves room for keys the caller appends (a tag), so the object is not regrown.
    Json dump(const Record &record, std::size_t spare = 0) const;
    Json value_of(const Record &record, int index) const;
    // The text field `id` as held, without the map form; empty for a kind without one.
    QString id_of(const Record &record) const;
    // The text field at `index` as held, without the map form; empty for another type or index.
    QString text_of(const Record &record, int index) const;
    bool assign(Record &record, int index, const Json &value) const;
    bool equal(const Record &a, const Record &b) const;
    // As equal, the named fields left out.
    bool equal_except(const Record &a, const Record &b, std::initializer_list<std::string_view> ignored_fields) const;
    // Replaces the members a shallow copy still shares by deep copies.
    void deepen(Record &copy) const;
    // Writes into `target` every field of `source` (both of this kind) that differs, members as
    // deep copies; whether any did.
    bool copy_differing(Record &target, const Record &source) const;

private:
    int find_slot(std::string_view key, int hint) const;

    std::string kind_name_;
    std::string tag_;
    std::vector<Slot> slots_;
    std::vector<FieldSpec> specs_;
    std::shared_ptr<Record> (*create_blank_)() = nullptr;
    AfterReadHook after_read_ = nullptr;
    std::uint64_t required_mask_ = 0;
    int id_index_ = -1;
};

namespace record_schema_detail {

template <class T> struct MemberPointer;
template <class C, class T> struct MemberPointer<T C::*>
{
    using type = T;
};

template <class T> constexpr FieldType field_type_of()
{
    if constexpr (std::is_same_v<T, QString>)
        return FieldType::Text;
    else if constexpr (std::is_same_v<T, int>)
        return FieldType::Integer;
    else if constexpr (std::is_same_v<T, double>)
        return FieldType::Real;
    else if constexpr (std::is_same_v<T, bool>)
        return FieldType::Flag;
    else if constexpr (std::is_same_v<T, QPointF>)
        return FieldType::Point;
    else if constexpr (std::is_same_v<T, PointList>)
        return FieldType::PointList;
    else if constexpr (std::is_same_v<T, QStringList>)
        return FieldType::TextList;
    else if constexpr (std::is_same_v<T, MemberList>)
        return FieldType::MemberList;
    else
        static_assert(!sizeof(T), "record fields hold text, integer, real, flag, point or list types only");
}

template <class K, auto Member> void *member_address(Record &record)
{
    return &(static_cast<K &>(record).*Member);
}

template <class K> std::shared_ptr<Record> create_blank()
{
    return std::make_shared<K>(RecordBlank {});
}

// The typed form of a table default; a default its field cannot hold is a programming
// error found the first time the table is built.
FieldValue typed_default(FieldType type, const Json &value, std::string_view field);
std::vector<std::pair<std::string, QString>> known_texts(const Json &default_value, const QStringList &allowed);

} // namespace record_schema_detail

// Declares a kind's fields in order:
//   SchemaBuilder<ShapeModel>("ShapeModel", "shape").generated_id<&ShapeModel::id>("id")...build()
template <class K> class SchemaBuilder
{
public:
    SchemaBuilder(std::string kind_name, std::string tag)
        : kind_name_(std::move(kind_name))
        , tag_(std::move(tag))
    { }

    template <auto Member> SchemaBuilder &required(const char *name)
    {
        return add<Member>(name, FieldPresence::Required, Json(), {}, nullptr);
    }
    template <auto Member> SchemaBuilder &generated_id(const char *name)
    {
        static_assert(std::is_same_v<typename record_schema_detail::MemberPointer<decltype(Member)>::type, QString>);
        return add<Member>(name, FieldPresence::GeneratedId, Json(), {}, nullptr);
    }
    template <auto Member> SchemaBuilder &with_default(const char *name, Json default_value)
    {
        return add<Member>(name, FieldPresence::Defaulted, std::move(default_value), {}, nullptr);
    }
    template <auto Member> SchemaBuilder &one_of(const char *name, Json default_value, QStringList allowed)
    {
        static_assert(std::is_same_v<typename record_schema_detail::MemberPointer<decltype(Member)>::type, QString>);
        return add<Member>(name, FieldPresence::Defaulted, std::move(default_value), std::move(allowed), nullptr);
    }
    template <auto Member> SchemaBuilder &required_members(const char *name, MemberReader reader)
    {
        static_assert(std::is_same_v<typename record_schema_detail::MemberPointer<decltype(Member)>::type, MemberList>);
        return add<Member>(name, FieldPresence::Required, Json(), {}, reader);
    }
    SchemaBuilder &after_read(AfterReadHook hook)
    {
        after_read_ = hook;
        return *this;
    }

    RecordSchema build()
    {
        return RecordSchema(std::move(kind_name_), std::move(tag_), std::move(slots_),
            &record_schema_detail::create_blank<K>, after_read_);
    }

private:
    template <auto Member>
    SchemaBuilder &add(
        const char *name, FieldPresence presence, Json default_value, QStringList allowed, MemberReader reader)
    {
        using T = typename record_schema_detail::MemberPointer<decltype(Member)>::type;
        RecordSchema::Slot slot;
        slot.spec.name = name;
        slot.spec.type = record_schema_detail::field_type_of<T>();
        slot.spec.presence = presence;
        slot.spec.allowed_values = std::move(allowed);
        if (presence == FieldPresence::Defaulted)
            slot.default_value = record_schema_detail::typed_default(slot.spec.type, default_value, name);
        slot.known_texts = record_schema_detail::known_texts(default_value, slot.spec.allowed_values);
        slot.spec.default_value = std::move(default_value);
        slot.address = &record_schema_detail::member_address<K, Member>;
        slot.read_members = reader;
        slots_.push_back(std::move(slot));
        return *this;
    }

    std::string kind_name_;
    std::string tag_;
    std::vector<RecordSchema::Slot> slots_;
    AfterReadHook after_read_ = nullptr;
};
