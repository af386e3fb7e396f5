/*
 * Reads, writes, compares and copies records field by field from a table of slots, so that a
 * record type describes its fields once. Each slot gives a field's address inside a record as an
 * untyped pointer, and the slot's field type decides what that pointer is cast to; the two must
 * agree everywhere. build turns a JSON object into a new record and either reports problems or
 * gives up at the first one, while dump does the reverse. Slot positions double as bit positions
 * in 64-bit masks that track which fields were provided and which are required. Lists of member
 * records are held by shared pointer, so copying them needs a deep copy.
 */
#include "project/record_schema.h"

#include "project/record_conversions.h"

#include <algorithm>

using namespace record_conversion;

namespace {

// Reading returns only this code; the message is made by describe, and only when the caller
// collects issues, so a silent read builds no text.
enum class Problem : std::uint8_t {
    None,
    NotText,
    NotInteger,
    NotReal,
    NotFlag,
    NotPoint,
    NotPointList,
    NotTextList,
    NotAllowed,
    Members,
};

// With the fuzzy comparison, x = 100 and x = 100.0000000000001 would pass as the same point and a
// tiny move would be lost.
bool same_point(const QPointF &a, const QPointF &b)
{
    // QPointF's own == is fuzzy; records compare exactly.
    return a.x() == b.x() && a.y() == b.y();
}

// The four-iterator form of std::equal also compares lengths, so a list that is a prefix of
// another is not equal to it.
bool same_points(const PointList &a, const PointList &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_point);
}

// Order matters. A null member equals only another null, and two pointers to the same object are
// equal without comparing their fields.
bool same_members(const MemberList &a, const MemberList &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const std::shared_ptr<AnnotationRecord> &x, const std::shared_ptr<AnnotationRecord> &y) {
            if (!x || !y)
                return x == y;
            return x == y || x->equals(*y);
        });
}

QString quoted_list(const QStringList &values)
{
    QStringList quoted;
    for (const QString &value : values)
        quoted.append(QStringLiteral("« %1 »").arg(value));
    return quoted.join(QStringLiteral(", "));
}

// Gives the French text shown for a problem. `member_reason` is used for member lists alone, where
// the reader of the members has already worded the cause.
QString describe(Problem problem, const RecordSchema::Slot &slot, const Json &value, const QString &member_reason)
{
    switch (problem) {
    case Problem::None:
        break;
    case Problem::NotText:
        return QStringLiteral("texte attendu");
    case Problem::NotInteger:
        return QStringLiteral("nombre entier attendu");
    case Problem::NotReal:
        return QStringLiteral("nombre attendu");
    case Problem::NotFlag:
        return QStringLiteral("booléen attendu");
    case Problem::NotPoint:
        return QStringLiteral("point [x, y] attendu");
    case Problem::NotPointList:
        return QStringLiteral("liste de points [x, y] attendue");
    case Problem::NotTextList:
        return QStringLiteral("liste de textes attendue");
    case Problem::NotAllowed: {
        // Taking the value as a string is valid here because read_text returns NotAllowed only
        // after checking that it is one. Text over 60 characters is cut to 60 plus an ellipsis,
        // which keeps the message short.
        QString given = to_qstring(value.get_ref<const std::string &>());
        if (given.size() > 60)
            given = given.left(60) + QStringLiteral("…");
        return QStringLiteral("valeur « %1 » non admise (valeurs admises\u00a0: %2)")
            .arg(given, quoted_list(slot.spec.allowed_values));
    }
    case Problem::Members:
        return member_reason;
    }
    return QString();
}

// When the field has allowed values, known_texts lists exactly those, so a miss in the loop means
// the value is refused. Otherwise the list holds at most the default, and a miss is simply an
// ordinary text.
Problem read_text(const RecordSchema::Slot &slot, const Json &value, QString &out)
{
    if (!value.is_string())
        return Problem::NotText;
    const std::string &text = value.get_ref<const std::string &>();
    for (const auto &[bytes, shared] : slot.known_texts) {
        if (bytes == text) {
            // Copying the shared QString takes a reference to its buffer instead of converting the
            // bytes again; text_json later recognises the value by that buffer.
            out = shared;
            return Problem::None;
        }
    }
    if (!slot.spec.allowed_values.isEmpty())
        return Problem::NotAllowed;
    out = to_qstring(text);
    return Problem::None;
}

// Writes straight into the record, so a failed read can leave the record half filled. build
// therefore works on a fresh record and drops it on failure.
Problem read_slot(const RecordSchema::Slot &slot, Record &record, const Json &value, const RecordReadContext &context,
    QString &member_reason)
{
    void *address = slot.address(record);
    switch (slot.spec.type) {
    case FieldType::Text:
        return read_text(slot, value, *static_cast<QString *>(address));
    case FieldType::Integer:
        return integer_from(value, *static_cast<int *>(address), false) ? Problem::None : Problem::NotInteger;
    case FieldType::Real:
        return real_from(value, *static_cast<double *>(address)) ? Problem::None : Problem::NotReal;
    case FieldType::Flag:
        return flag_from(value, *static_cast<bool *>(address)) ? Problem::None : Problem::NotFlag;
    case FieldType::Point:
        return point_from(value, *static_cast<QPointF *>(address)) ? Problem::None : Problem::NotPoint;
    case FieldType::PointList:
        return point_list_from(value, *static_cast<PointList *>(address)) ? Problem::None : Problem::NotPointList;
    case FieldType::TextList:
        return text_list_from(value, *static_cast<QStringList *>(address)) ? Problem::None : Problem::NotTextList;
    case FieldType::MemberList:
        return slot.read_members(value, *static_cast<MemberList *>(address), context, member_reason) ? Problem::None
                                                                                                     : Problem::Members;
    }
    return Problem::NotText;
}

// The default must already hold the C++ type of the slot, as typed_default ensures; std::get
// throws on any other type.
void store_default(const RecordSchema::Slot &slot, Record &record)
{
    void *address = slot.address(record);
    switch (slot.spec.type) {
    case FieldType::Text:
        *static_cast<QString *>(address) = std::get<QString>(slot.default_value);
        break;
    case FieldType::Integer:
        *static_cast<int *>(address) = std::get<int>(slot.default_value);
        break;
    case FieldType::Real:
        *static_cast<double *>(address) = std::get<double>(slot.default_value);
        break;
    case FieldType::Flag:
        *static_cast<bool *>(address) = std::get<bool>(slot.default_value);
        break;
    case FieldType::Point:
        *static_cast<QPointF *>(address) = std::get<QPointF>(slot.default_value);
        break;
    case FieldType::PointList:
        *static_cast<PointList *>(address) = std::get<PointList>(slot.default_value);
        break;
    case FieldType::TextList:
        *static_cast<QStringList *>(address) = std::get<QStringList>(slot.default_value);
        break;
    // A member list has no stored default value: its default is the empty list.
    case FieldType::MemberList:
        static_cast<MemberList *>(address)->clear();
        break;
    }
}

Json text_json(const RecordSchema::Slot &slot, const QString &text)
{
    // A text read from a known value still shares its buffer; its bytes are at hand.
    for (const auto &[bytes, shared] : slot.known_texts) {
        // Comparing the buffer address and size avoids comparing characters. A text with the same
        // content but its own buffer misses here and is converted below, with the same result.
        if (text.constData() == shared.constData() && text.size() == shared.size())
            return Json(bytes);
    }
    return Json(to_utf8(text));
}

Json slot_json(const RecordSchema::Slot &slot, const Record &record)
{
    // The address function takes a non-const record because it also serves writes; nothing is
    // written through the pointer here.
    const void *address = slot.address(const_cast<Record &>(record));
    switch (slot.spec.type) {
    case FieldType::Text:
        return text_json(slot, *static_cast<const QString *>(address));
    case FieldType::Integer:
        return Json(*static_cast<const int *>(address));
    case FieldType::Real:
        return Json(*static_cast<const double *>(address));
    case FieldType::Flag:
        return Json(*static_cast<const bool *>(address));
    case FieldType::Point:
        return point_json(*static_cast<const QPointF *>(address));
    case FieldType::PointList: {
        const PointList &points = *static_cast<const PointList *>(address);
        // Created as an array rather than a default Json, which would be null, so an empty list is
        // written as [] and its items can be reserved and filled directly.
        Json out(Json::value_t::array);
        Json::array_t &items = out.get_ref<Json::array_t &>();
        items.reserve(points.size());
        for (const QPointF &point : points)
            items.push_back(point_json(point));
        return out;
    }
    case FieldType::TextList: {
        const QStringList &texts = *static_cast<const QStringList *>(address);
        Json out(Json::value_t::array);
        Json::array_t &items = out.get_ref<Json::array_t &>();
        items.reserve(std::size_t(texts.size()));
        for (const QString &text : texts)
            items.emplace_back(to_utf8(text));
        return out;
    }
    case FieldType::MemberList: {
        const MemberList &members = *static_cast<const MemberList *>(address);
        Json out(Json::value_t::array);
        Json::array_t &items = out.get_ref<Json::array_t &>();
        items.reserve(members.size());
        // A null member is written as a JSON null, which keeps the places of the members after it.
        for (const std::shared_ptr<AnnotationRecord> &member : members)
            items.push_back(member ? member->to_json() : Json());
        return out;
    }
    }
    return Json();
}

} // namespace

namespace record_schema_detail {

// Checks a table's default against its field type when it is converted, so a wrong table entry
// fails with the field's name instead of surfacing later as a bad variant access in store_default.
FieldValue typed_default(FieldType type, const Json &value, std::string_view field)
{
    bool ok = false;
    FieldValue out;
    switch (type) {
    case FieldType::Text:
        if (value.is_string()) {
            out = to_qstring(value.get_ref<const std::string &>());
            ok = true;
        }
        break;
    case FieldType::Integer: {
        int number = 0;
        ok = integer_from(value, number, false);
        out = number;
        break;
    }
    case FieldType::Real: {
        double number = 0.0;
        ok = real_from(value, number);
        out = number;
        break;
    }
    case FieldType::Flag: {
        bool flag = false;
        ok = flag_from(value, flag);
        out = flag;
        break;
    }
    case FieldType::Point: {
        QPointF point;
        ok = point_from(value, point);
        out = point;
        break;
    }
    case FieldType::PointList: {
        PointList points;
        ok = point_list_from(value, points);
        out = std::move(points);
        break;
    }
    case FieldType::TextList: {
        QStringList texts;
        ok = text_list_from(value, texts);
        out = std::move(texts);
        break;
    }
    // Leaves `ok` false, so giving a member list a default value is an error, whatever the value.
    case FieldType::MemberList:
        break;
    }
    if (!ok)
        throw std::logic_error("record table default does not fit its field: " + std::string(field));
    return out;
}

// Pairs each text's UTF-8 bytes with a ready-made QString for read_text and text_json. Allowed
// values take precedence; the default is listed on its own only when the field accepts free text.
std::vector<std::pair<std::string, QString>> known_texts(const Json &default_value, const QStringList &allowed)
{
    std::vector<std::pair<std::string, QString>> texts;
    if (!allowed.isEmpty()) {
        for (const QString &value : allowed)
            texts.emplace_back(value.toStdString(), value);
    } else if (default_value.is_string()) {
        const std::string &bytes = default_value.get_ref<const std::string &>();
        texts.emplace_back(bytes, to_qstring(bytes));
    }
    return texts;
}

} // namespace record_schema_detail

RecordSchema::RecordSchema(std::string kind_name, std::string tag, std::vector<Slot> field_slots,
    std::shared_ptr<Record> (*create_blank)(), AfterReadHook after_read)
    : kind_name_(std::move(kind_name))
    , tag_(std::move(tag))
    , slots_(std::move(field_slots))
    , create_blank_(create_blank)
    , after_read_(after_read)
{
    // The provided and required masks have one bit per slot in a 64-bit integer, so a 65th field
    // could not be tracked.
    if (slots_.size() > 64)
        throw std::logic_error("record table too large: " + kind_name_);
    specs_.reserve(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        specs_.push_back(slots_[i].spec);
        // Bit i stands for slot i: if slots 0 and 3 are required, the mask is 1 + 8 = 9.
        if (slots_[i].spec.presence == FieldPresence::Required)
            required_mask_ |= std::uint64_t(1) << i;
        // The id is recognised by both name and type, so id_of can read the field as a QString
        // without checking again. A table without such a field keeps an index below zero.
        if (slots_[i].spec.name == "id" && slots_[i].spec.type == FieldType::Text)
            id_index_ = int(i);
    }
}

// `hint` must not be negative, but may equal the slot count, as happens after a match on the last
// slot; the full search then runs. A wrong hint costs time and never changes the answer when names
// are unique.
int RecordSchema::find_slot(std::string_view key, int hint) const
{
    // Maps usually list the fields in declaration order: try the one after the last match first.
    const int count = int(slots_.size());
    if (hint < count && slots_[std::size_t(hint)].spec.name == key)
        return hint;
    for (int i = 0; i < count; ++i) {
        if (slots_[std::size_t(i)].spec.name == key)
            return i;
    }
    return -1;
}

// Returns -1 for an unknown name. value_of, text_of and assign accept that index and answer with
// null, an empty text or false.
int RecordSchema::index_of(std::string_view name) const
{
    return find_slot(name, 0);
}

int RecordSchema::count_known_keys(const Json &map) const
{
    if (!map.is_object())
        return 0;
    int count = 0;
    int hint = 0;
    for (const auto &entry : map.get_ref<const Json::object_t &>()) {
        const int index = find_slot(entry.first, hint);
        if (index >= 0) {
            ++count;
            // An unknown key leaves the hint where it was: with slots id, x, y and keys id, x,
            // note, y, the search for y still starts at y.
            hint = index + 1;
        }
    }
    return count;
}

// Returns null when anything is wrong. Without `context.issues` it stops at the first problem;
// with it, it goes on to the end so that every problem is reported in one reading. Unknown keys
// are skipped without an issue.
std::shared_ptr<Record> RecordSchema::build(const Json &map, const RecordReadContext &context) const
{
    if (!map.is_object()) {
        if (context.issues)
            context.issues->push_back({ std::string(), QStringLiteral("objet JSON attendu") });
        return nullptr;
    }
    // The map's values are read into this new record, so no existing record is touched when the
    // reading fails.
    std::shared_ptr<Record> record = create_blank_();
    std::uint64_t provided = 0;
    std::vector<std::pair<int, QString>> problems;
    int hint = 0;
    for (const auto &[key, value] : map.get_ref<const Json::object_t &>()) {
        const int index = find_slot(key, hint);
        if (index < 0)
            continue;
        hint = index + 1;
        // Set before the value is read, so a required field with a bad value is reported for that
        // value and not a second time as missing.
        provided |= std::uint64_t(1) << index;
        const Slot &slot = slots_[std::size_t(index)];
        QString member_reason;
        const Problem problem = read_slot(slot, *record, value, context, member_reason);
        if (problem == Problem::None)
            continue;
        if (!context.issues)
            return nullptr;
        problems.emplace_back(index, describe(problem, slot, value, member_reason));
    }
    // With a required mask of 9 (slots 0 and 3) and slots 0, 1 and 2 provided, the mask is 7; 7 &
    // 9 is 1, not 9, so slot 3 is found missing below.
    if ((provided & required_mask_) != required_mask_) {
        if (!context.issues)
            return nullptr;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if ((required_mask_ >> i & 1) && !(provided >> i & 1))
                problems.emplace_back(int(i), QStringLiteral("champ requis manquant"));
        }
    }
    if (!problems.empty()) {
        // Problems arrive in the map's key order, with missing fields last; sorting by slot lists
        // them in the order of the table, however the map was written.
        std::stable_sort(
            problems.begin(), problems.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &[index, reason] : problems)
            context.issues->push_back({ slots_[std::size_t(index)].spec.name, std::move(reason) });
        return nullptr;
    }
    // Only keys absent from the map are filled in, so a given id is kept and a new one is made
    // just when there is none. Absent fields with another presence keep the value of the blank
    // record.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (provided >> i & 1)
            continue;
        const Slot &slot = slots_[i];
        if (slot.spec.presence == FieldPresence::Defaulted)
            store_default(slot, *record);
        else if (slot.spec.presence == FieldPresence::GeneratedId)
            *static_cast<QString *>(slot.address(*record)) = new_record_id();
    }
    // Runs last, when every field has its value, and receives the mask so that it can tell a value
    // that was given from one filled in here.
    if (after_read_)
        after_read_(*record, provided);
    return record;
}

// Unlike build, this overwrites without asking what the record holds: defaulted fields lose their
// value and a generated id is replaced by a new one. Required fields are left alone.
void RecordSchema::apply_defaults(Record &record) const
{
    for (const Slot &slot : slots_) {
        if (slot.spec.presence == FieldPresence::Defaulted)
            store_default(slot, record);
        else if (slot.spec.presence == FieldPresence::GeneratedId)
            *static_cast<QString *>(slot.address(record)) = new_record_id();
    }
}

Json RecordSchema::dump(const Record &record, std::size_t spare) const
{
    Json out(Json::value_t::object);
    Json::object_t &object = out.get_ref<Json::object_t &>();
    // `spare` reserves room for entries beyond the table's own, so that adding that many
    // afterwards needs no reallocation.
    object.reserve(slots_.size() + spare);
    // The names are unique by construction: skip the ordered map's search for an existing key.
    for (const Slot &slot : slots_)
        object.Json::object_t::Container::emplace_back(slot.spec.name, slot_json(slot, record));
    return out;
}

// An index outside the table gives JSON null, so the -1 of index_of can be passed on directly.
Json RecordSchema::value_of(const Record &record, int index) const
{
    if (index < 0 || index >= int(slots_.size()))
        return Json();
    return slot_json(slots_[std::size_t(index)], record);
}

QString RecordSchema::id_of(const Record &record) const
{
    if (id_index_ < 0)
        return QString();
    // Read only: the address function takes the record as it is declared for writes too.
    return *static_cast<const QString *>(slots_[std::size_t(id_index_)].address(const_cast<Record &>(record)));
}

QString RecordSchema::text_of(const Record &record, int index) const
{
    // The type is checked along with the range, because casting the address of a field of another
    // type to QString would be invalid.
    if (index < 0 || index >= int(slots_.size()) || slots_[std::size_t(index)].spec.type != FieldType::Text)
        return QString();
    return *static_cast<const QString *>(slots_[std::size_t(index)].address(const_cast<Record &>(record)));
}

// Sets one field of an existing record and returns false for an unknown index or a value of the
// wrong kind. Allowed values are not checked here as they are in build, so the caller has to check
// them first.
bool RecordSchema::assign(Record &record, int index, const Json &value) const
{
    if (index < 0 || index >= int(slots_.size()))
        return false;
    const Slot &slot = slots_[std::size_t(index)];
    void *address = slot.address(record);
    switch (slot.spec.type) {
    case FieldType::Text:
        if (!value.is_string())
            return false;
        *static_cast<QString *>(address) = to_qstring(value.get_ref<const std::string &>());
        return true;
    case FieldType::Integer: {
        // Converted into a local first, so a refused value leaves the field as it was; the real,
        // flag, point and member cases do the same.
        int number = 0;
        if (!integer_from(value, number, true))
            return false;
        *static_cast<int *>(address) = number;
        return true;
    }
    case FieldType::Real: {
        double number = 0.0;
        if (!real_from(value, number))
            return false;
        *static_cast<double *>(address) = number;
        return true;
    }
    case FieldType::Flag: {
        bool flag = false;
        if (!flag_from(value, flag))
            return false;
        *static_cast<bool *>(address) = flag;
        return true;
    }
    case FieldType::Point: {
        QPointF point;
        if (!point_from(value, point))
            return false;
        *static_cast<QPointF *>(address) = point;
        return true;
    }
    case FieldType::PointList:
        return point_list_from(value, *static_cast<PointList *>(address));
    case FieldType::TextList:
        return text_list_from(value, *static_cast<QStringList *>(address));
    case FieldType::MemberList: {
        MemberList members;
        QString reason;
        // The reason for a refusal is dropped, as the caller is told only that the value was not
        // taken.
        if (!slot.read_members(value, members, RecordReadContext {}, reason))
            return false;
        *static_cast<MemberList *>(address) = std::move(members);
        return true;
    }
    }
    return false;
}

// Compares every slot, the id included, so a copy given a new id is not equal to its source. Use
// equal_except to leave such fields out.
bool RecordSchema::equal(const Record &a, const Record &b) const
{
    return equal_except(a, b, {});
}

bool RecordSchema::equal_except(
    const Record &a, const Record &b, std::initializer_list<std::string_view> ignored_fields) const
{
    // The casts exist for the address function alone; both records are only read. They must both
    // be of the type this table describes.
    Record &left = const_cast<Record &>(a);
    Record &right = const_cast<Record &>(b);
    for (const Slot &slot : slots_) {
        // Ignored fields are matched by name, and a name the table lacks has no effect.
        if (std::find(ignored_fields.begin(), ignored_fields.end(), slot.spec.name) != ignored_fields.end())
            continue;
        const void *x = slot.address(left);
        const void *y = slot.address(right);
        bool same = false;
        switch (slot.spec.type) {
        case FieldType::Text:
            same = *static_cast<const QString *>(x) == *static_cast<const QString *>(y);
            break;
        case FieldType::Integer:
            same = *static_cast<const int *>(x) == *static_cast<const int *>(y);
            break;
        case FieldType::Real:
            same = *static_cast<const double *>(x) == *static_cast<const double *>(y);
            break;
        case FieldType::Flag:
            same = *static_cast<const bool *>(x) == *static_cast<const bool *>(y);
            break;
        case FieldType::Point:
            same = same_point(*static_cast<const QPointF *>(x), *static_cast<const QPointF *>(y));
            break;
        case FieldType::PointList:
            same = same_points(*static_cast<const PointList *>(x), *static_cast<const PointList *>(y));
            break;
        case FieldType::TextList:
            same = *static_cast<const QStringList *>(x) == *static_cast<const QStringList *>(y);
            break;
        case FieldType::MemberList:
            same = same_members(*static_cast<const MemberList *>(x), *static_cast<const MemberList *>(y));
            break;
        }
        if (!same)
            return false;
    }
    return true;
}

// Brings `target` to the values of `source` while it stays the same object, so whoever shares it
// sees the new values. Fields already equal are not written, and the result tells whether any was.
bool RecordSchema::copy_differing(Record &target, const Record &source) const
{
    bool changed = false;
    Record &from = const_cast<Record &>(source);
    for (const Slot &slot : slots_) {
        void *to = slot.address(target);
        const void *value = slot.address(from);
        // The argument is a typed null pointer that is never read: it only tells the lambda which
        // type T to cast both addresses to.
        const auto copy = [&]<class T>(const T *) {
            T &held = *static_cast<T *>(to);
            const T &wanted = *static_cast<const T *>(value);
            if (!(held == wanted)) {
                held = wanted;
                changed = true;
            }
        };
        switch (slot.spec.type) {
        case FieldType::Text:
            copy(static_cast<const QString *>(nullptr));
            break;
        case FieldType::Integer:
            copy(static_cast<const int *>(nullptr));
            break;
        case FieldType::Real:
            copy(static_cast<const double *>(nullptr));
            break;
        case FieldType::Flag:
            copy(static_cast<const bool *>(nullptr));
            break;
        case FieldType::Point:
            // Does not go through `copy`, whose == is fuzzy for points and would skip a very small
            // move.
            if (!same_point(*static_cast<const QPointF *>(to), *static_cast<const QPointF *>(value))) {
                *static_cast<QPointF *>(to) = *static_cast<const QPointF *>(value);
                changed = true;
            }
            break;
        case FieldType::PointList:
            if (!same_points(*static_cast<const PointList *>(to), *static_cast<const PointList *>(value))) {
                *static_cast<PointList *>(to) = *static_cast<const PointList *>(value);
                changed = true;
            }
            break;
        case FieldType::TextList:
            copy(static_cast<const QStringList *>(nullptr));
            break;
        case FieldType::MemberList: {
            auto &held = *static_cast<MemberList *>(to);
            const auto &wanted = *static_cast<const MemberList *>(value);
            // When any member differs the whole list is rebuilt from deep copies, so the two
            // records never end up sharing the members copied here. When the lists are equal, the
            // target keeps its own member objects.
            if (!same_members(held, wanted)) {
                held.clear();
                for (const auto &member : wanted)
                    held.push_back(member ? member->deep_copy() : nullptr);
                changed = true;
            }
            break;
        }
        }
    }
    return changed;
}

// For use after a plain copy of a record, which copies the shared pointers of its member lists and
// so shares the members with the source. Other field types hold values and need nothing more.
void RecordSchema::deepen(Record &copy) const
{
    for (const Slot &slot : slots_) {
        if (slot.spec.type != FieldType::MemberList)
            continue;
        // Taken by reference, so each pointer is replaced in place; the source keeps its members,
        // and null entries stay null.
        for (std::shared_ptr<AnnotationRecord> &member : *static_cast<MemberList *>(slot.address(copy))) {
            if (member)
                member = member->deep_copy();
        }
    }
}
