/*
 * Builds records from JSON maps and checks what they accept, what they fill in, how they dump, and
 * how they are compared, copied, edited and chosen by tag. Most tests are driven by a table: a
 * slot ending in _data declares columns and rows, and Qt Test runs the slot of the same name
 * without the suffix once per row, where QFETCH reads the columns back. Maps travel as raw JSON
 * text and are parsed inside the test; results are compared mostly as dumped text, so number form
 * and key order count. Tests share no records, so they do not depend on running order.
 */
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/record_schema.h"
#include "support/json_text.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Looks the tag up among the annotation kinds first and the plan kinds second, so one set of
// tables can hold rows for both families. A mistyped tag in a row ends the whole run through
// qFatal instead of failing that row.
const RecordSchema &schema_for(const QByteArray &tag)
{
    // The view borrows the bytes of the tag and copies nothing, so it must not outlive the
    // argument. The length is passed explicitly, with a cast because QByteArray counts in a signed
    // type.
    const std::string_view name(tag.constData(), std::size_t(tag.size()));
    if (const auto kind = annotation_kind_for_tag(name))
        return annotation_schema(*kind);
    if (const auto kind = plan_kind_for_tag(name))
        return plan_schema(*kind);
    // qFatal does not return, which is why no return statement is needed after it.
    qFatal("no record kind tagged %s", tag.constData());
}

// For maps that are expected to be valid: the callers use the result without checking it for null.
std::shared_ptr<Record> build(const QByteArray &tag, const Json &map)
{
    return record_layer::build(schema_for(tag), map);
}

// For maps that may be refused: the tests read an empty pointer as a refusal. The issue list is
// optional; without it a caller learns that the map was refused but not which fields were at
// fault.
std::shared_ptr<Record> try_build(const QByteArray &tag, const Json &map, std::vector<FieldIssue> *issues = nullptr)
{
    return record_layer::try_build(schema_for(tag), map, issues);
}

// Collects the keys in the object's own iteration order, without sorting. Comparing the result
// with a list therefore checks order as well as presence: "type","id" does not match "id","type".
QStringList keys_of(const Json &object)
{
    QStringList keys;
    for (const auto &entry : object.items())
        keys << QString::fromStdString(entry.key());
    return keys;
}

// Keeps the order and any repeats of the issues, so a comparison also fails when a field is
// reported twice or out of turn.
QStringList issue_fields(const std::vector<FieldIssue> &issues)
{
    QStringList fields;
    for (const FieldIssue &issue : issues)
        fields << QString::fromStdString(issue.field);
    return fields;
}

// Compact text without spaces. Comparing text instead of values keeps an integer 2 apart from a
// real 2.0, a difference that many of the expected results rely on.
QString dumped(const Json &value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test has to be declared here
// to run. A _data slot is not run as a test by itself: it must carry the exact name of its test
// plus the suffix, otherwise the test finds no rows to fetch from.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void sample_arrow_rule_data();
    void sample_arrow_rule();
    void zpso_arrow_rule_data();
    void zpso_arrow_rule();

    void conversions_data();
    void conversions();
    void allowed_sets_data();
    void allowed_sets();
    void offending_fields_are_all_named_data();
    void offending_fields_are_all_named();
    void validation_error_carries_fields_and_message();

    void round_trip_keeps_declaration_order_data();
    void round_trip_keeps_declaration_order();
    void published_defaults_match_constructed_records_data();
    void published_defaults_match_constructed_records();
    void whole_reals_dump_with_fraction();
    void extra_keys_are_dropped();
    void generated_ids_are_lower_case_v4();

    void equality_compares_kind_and_every_field();
    void deep_copy_is_independent();
    void copy_with_replaces_without_validating();
    void set_field_writes_loosely_data();
    void set_field_writes_loosely();

    void annotation_factory_by_tag();
    void plan_factory_by_type_data();
    void plan_factory_by_type();
    void tagged_dump_ends_with_type();
};

// Rows for how a sample settles its arrow list. A list with entries is kept. A missing or empty
// list becomes one arrow at end_pos, unless end_pos is missing or sits at the origin, in which
// case the arrow goes to [50, 0]. The end_pos field itself is dumped as given, even where the
// arrow ignores it.
void TestRecords::sample_arrow_rule_data()
{
    // Columns have to exist before the first row, and the values streamed into a row must follow
    // the columns in order and in type.
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("end_pos");
    QTest::addColumn<QByteArray>("end_positions");

    // With neither key given, end_pos takes its default [50, 0] and the single arrow has the same
    // end.
    QTest::newRow("only id and start") << QByteArray(R"({"id": "s", "start_pos": [1, 2]})") << QByteArray("[50.0,0.0]")
                                       << QByteArray("[[50.0,0.0]]");
    QTest::newRow("end_pos without arrows")
        << QByteArray(R"({"id": "s", "start_pos": [1, 2], "end_pos": [120.0, 80.0]})") << QByteArray("[120.0,80.0]")
        << QByteArray("[[120.0,80.0]]");
    // An empty list counts as missing here: end_pos [10, 20] gives the list [[10, 20]]. ZPSO
    // records treat the same input differently.
    QTest::newRow("end_pos with empty arrows")
        << QByteArray(R"({"id": "s", "start_pos": [1, 2], "end_pos": [10, 20], "end_positions": []})")
        << QByteArray("[10.0,20.0]") << QByteArray("[[10.0,20.0]]");
    // The two fields part ways: end_pos stays [0, 0] as given, while the arrow falls back to [50,
    // 0], so no arrow is derived at the origin.
    QTest::newRow("origin end_pos, empty arrows")
        << QByteArray(R"({"id": "s", "start_pos": [1, 2], "end_pos": [0, 0], "end_positions": []})")
        << QByteArray("[0.0,0.0]") << QByteArray("[[50.0,0.0]]");
    // Negative zero compares equal to zero, so this still counts as the origin, yet its sign
    // survives into the dump as -0.0.
    QTest::newRow("origin as reals") << QByteArray(R"({"id": "s", "start_pos": [1, 2], "end_pos": [0.0, -0.0]})")
                                     << QByteArray("[0.0,-0.0]") << QByteArray("[[50.0,0.0]]");
    // The origin test has to work on converted numbers: the texts "0" and "0" must give the same
    // arrow as the numbers 0 and 0.
    QTest::newRow("origin as numeric text") << QByteArray(R"({"id": "s", "start_pos": [1, 2], "end_pos": ["0", "0"]})")
                                            << QByteArray("[0.0,0.0]") << QByteArray("[[50.0,0.0]]");
    // Given arrows win over end_pos. The point [9, 9] is neither added to the list nor replaced by
    // one of its entries.
    QTest::newRow("three arrows kept with a different end_pos")
        << QByteArray(R"({"id": "s", "start_pos": [1, 2], "end_pos": [9, 9],
                          "end_positions": [[1, 1], [2, 2], [3, 3]]})")
        << QByteArray("[9.0,9.0]") << QByteArray("[[1.0,1.0],[2.0,2.0],[3.0,3.0]]");
    // Nothing flows back from the list to end_pos, which keeps its default [50, 0] although the
    // one arrow ends at [7, 8].
    QTest::newRow("arrows without end_pos")
        << QByteArray(R"({"id": "s", "start_pos": [1, 2], "end_positions": [[7, 8]]})") << QByteArray("[50.0,0.0]")
        << QByteArray("[[7.0,8.0]]");
}

void TestRecords::sample_arrow_rule()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, end_pos);
    QFETCH(QByteArray, end_positions);

    const auto sample = AnnotationModel::from_json(json(map));
    const Json dump = sample->to_json();
    QCOMPARE(dumped(dump["end_pos"]), QString::fromLatin1(end_pos));
    QCOMPARE(dumped(dump["end_positions"]), QString::fromLatin1(end_positions));
    // Looks at the field in memory as well as the dump: whatever the row supplied, a constructed
    // sample has at least one arrow.
    QVERIFY(!sample->end_positions.empty());
}

// Unlike a sample, a ZPSO record tells an empty list from a missing key. An empty list is kept,
// meaning no arrows; a missing key brings in one arrow at end_pos, or at [50, 0] when end_pos is
// missing or at the origin.
void TestRecords::zpso_arrow_rule_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("end_pos");
    QTest::addColumn<QByteArray>("end_positions");

    QTest::newRow("empty list stays empty")
        << QByteArray(R"({"position": [0, 0], "end_positions": []})") << QByteArray("[50.0,0.0]") << QByteArray("[]");
    // A given end_pos does not refill an explicitly empty list: [5, 6] is stored in end_pos and
    // the list stays [].
    QTest::newRow("empty list with end_pos stays empty")
        << QByteArray(R"({"position": [0, 0], "end_pos": [5, 6], "end_positions": []})") << QByteArray("[5.0,6.0]")
        << QByteArray("[]");
    QTest::newRow("no key gives one arrow")
        << QByteArray(R"({"position": [0, 0]})") << QByteArray("[50.0,0.0]") << QByteArray("[[50.0,0.0]]");
    QTest::newRow("no key, end_pos given") << QByteArray(R"({"position": [0, 0], "end_pos": [30, 40]})")
                                           << QByteArray("[30.0,40.0]") << QByteArray("[[30.0,40.0]]");
    // Same fallback as for samples: end_pos remains [0, 0] and the derived arrow ends at [50, 0].
    QTest::newRow("no key, origin end_pos") << QByteArray(R"({"position": [0, 0], "end_pos": [0, 0]})")
                                            << QByteArray("[0.0,0.0]") << QByteArray("[[50.0,0.0]]");
    QTest::newRow("arrows kept") << QByteArray(R"({"position": [0, 0], "end_positions": [[1, 2], [3, 4]]})")
                                 << QByteArray("[50.0,0.0]") << QByteArray("[[1.0,2.0],[3.0,4.0]]");
}

void TestRecords::zpso_arrow_rule()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, end_pos);
    QFETCH(QByteArray, end_positions);

    // There is no check for a non-empty list here, because an empty one is a valid result for this
    // kind.
    const Json dump = ZPSOModel::from_json(json(map))->to_json();
    QCOMPARE(dumped(dump["end_pos"]), QString::fromLatin1(end_pos));
    QCOMPARE(dumped(dump["end_positions"]), QString::fromLatin1(end_positions));
}

// Rows that each put one value into one field of an otherwise valid record. The value column is
// JSON text, so true is a flag while "true" inside quotes is a text, and the two can be converted
// differently.
void TestRecords::conversions_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    // The field's dump after construction; empty when the value is refused.
    QTest::addColumn<QByteArray>("expected");

    // Two kinds are enough for the table: the text kind supplies the real field angle, and the
    // sample supplies integers, flags, texts, points and lists.
    const QByteArray text = "text";
    const QByteArray sample = "annotation";
    // Reals.
    QTest::newRow("integer for real") << text << QByteArray("angle") << QByteArray("45") << QByteArray("45.0");
    QTest::newRow("numeric text for real")
        << text << QByteArray("angle") << QByteArray(R"("3.5")") << QByteArray("3.5");
    // Spaces around a number in text are ignored, so " 7 " is read as 7.0.
    QTest::newRow("padded numeric text") << text << QByteArray("angle") << QByteArray(R"(" 7 ")") << QByteArray("7.0");
    QTest::newRow("word for real") << text << QByteArray("angle") << QByteArray(R"("abc")") << QByteArray();
    // Words that number parsers may accept as not-a-number or infinity are refused. JSON has no
    // number notation for such values, so a stored one could not be written back as a real.
    QTest::newRow("nan text for real") << text << QByteArray("angle") << QByteArray(R"("nan")") << QByteArray();
    QTest::newRow("inf text for real") << text << QByteArray("angle") << QByteArray(R"("inf")") << QByteArray();
    // Flags do not stand in for 1 or 0 in number fields, although the numbers 1 and 0 are accepted
    // in flag fields further down.
    QTest::newRow("flag for real") << text << QByteArray("angle") << QByteArray("true") << QByteArray();
    // A null is not the same as a missing key: leaving angle out gives its default, writing null
    // refuses the map.
    QTest::newRow("null for real") << text << QByteArray("angle") << QByteArray("null") << QByteArray();
    // Integers.
    QTest::newRow("whole real for integer") << sample << QByteArray("box_size") << QByteArray("2.0") << QByteArray("2");
    // Construction does not round: 2.0 is taken as 2 because nothing is lost, 2.5 is refused.
    // Writing a field later with set_field is looser and truncates.
    QTest::newRow("fraction for integer") << sample << QByteArray("box_size") << QByteArray("2.5") << QByteArray();
    QTest::newRow("numeric text for integer")
        << sample << QByteArray("box_size") << QByteArray(R"("12")") << QByteArray("12");
    // Text follows the same rule as numbers once it is read: "12.0" is whole and gives 12, "3.5"
    // in the next row is refused.
    QTest::newRow("whole real text for integer")
        << sample << QByteArray("box_size") << QByteArray(R"("12.0")") << QByteArray("12");
    QTest::newRow("real text for integer")
        << sample << QByteArray("box_size") << QByteArray(R"("3.5")") << QByteArray();
    QTest::newRow("negative integer") << sample << QByteArray("box_size") << QByteArray("-4") << QByteArray("-4");
    // The field is an int; 3000000000 lies above 2147483647, the largest 32-bit signed value, and
    // is refused instead of wrapping round or being clamped.
    QTest::newRow("integer beyond range")
        << sample << QByteArray("box_size") << QByteArray("3000000000") << QByteArray();
    QTest::newRow("flag for integer") << sample << QByteArray("box_size") << QByteArray("true") << QByteArray();
    // Flags.
    QTest::newRow("json true") << sample << QByteArray("show_number") << QByteArray("true") << QByteArray("true");
    QTest::newRow("json false") << sample << QByteArray("show_number") << QByteArray("false") << QByteArray("false");
    QTest::newRow("number 0") << sample << QByteArray("show_number") << QByteArray("0") << QByteArray("false");
    QTest::newRow("number 1") << sample << QByteArray("show_number") << QByteArray("1") << QByteArray("true");
    QTest::newRow("real 1.0") << sample << QByteArray("show_number") << QByteArray("1.0") << QByteArray("true");
    // Only 0 and 1 count as numeric flags. Unlike in C++, other non-zero numbers are not taken as
    // true.
    QTest::newRow("number 2") << sample << QByteArray("show_number") << QByteArray("2") << QByteArray();
    // The words true, false, yes, no, on and off are matched without regard to case, as the mixed
    // spellings in these rows show.
    QTest::newRow("word True") << sample << QByteArray("show_number") << QByteArray(R"("True")") << QByteArray("true");
    QTest::newRow("word FALSE") << sample << QByteArray("show_number") << QByteArray(R"("FALSE")")
                                << QByteArray("false");
    QTest::newRow("word yes") << sample << QByteArray("show_number") << QByteArray(R"("yes")") << QByteArray("true");
    QTest::newRow("word No") << sample << QByteArray("show_number") << QByteArray(R"("No")") << QByteArray("false");
    QTest::newRow("word on") << sample << QByteArray("show_number") << QByteArray(R"("on")") << QByteArray("true");
    QTest::newRow("word OFF") << sample << QByteArray("show_number") << QByteArray(R"("OFF")") << QByteArray("false");
    QTest::newRow("text 1") << sample << QByteArray("show_number") << QByteArray(R"("1")") << QByteArray("true");
    QTest::newRow("text 0") << sample << QByteArray("show_number") << QByteArray(R"("0")") << QByteArray("false");
    QTest::newRow("other word") << sample << QByteArray("show_number") << QByteArray(R"("maybe")") << QByteArray();
    // An empty text is refused for a flag; it is not read as false.
    QTest::newRow("empty word") << sample << QByteArray("show_number") << QByteArray(R"("")") << QByteArray();
    // Texts take text only.
    QTest::newRow("number for number") << sample << QByteArray("number") << QByteArray("7") << QByteArray();
    // Numbers are not turned into text. An id of 12 is refused and does not become "12", so ids
    // have to be quoted in the map.
    QTest::newRow("number for id") << sample << QByteArray("id") << QByteArray("12") << QByteArray();
    QTest::newRow("flag for text") << sample << QByteArray("comment") << QByteArray("false") << QByteArray();
    // The expected dump is the two quote characters, which keeps this row clear of the empty
    // column value that stands for a refusal.
    QTest::newRow("empty text") << sample << QByteArray("comment") << QByteArray(R"("")") << QByteArray(R"("")");
    // The expected bytes spell é in UTF-8 as C3 A9. The hex escape ends by itself after a9 because
    // the g that follows is not a hex digit; a following letter from a to f would be swallowed by
    // it.
    QTest::newRow("accented text") << sample << QByteArray("result") << QByteArray(R"("Négatif")")
                                   << QByteArray("\"N\xc3\xa9gatif\"");
    // Points and lists.
    QTest::newRow("integer pair for point")
        << sample << QByteArray("start_pos") << QByteArray("[3, 4]") << QByteArray("[3.0,4.0]");
    // Coordinates go through the same conversion as real fields, so "1.5" and "2" give [1.5,2.0].
    QTest::newRow("numeric text pair for point")
        << sample << QByteArray("start_pos") << QByteArray(R"(["1.5", "2"])") << QByteArray("[1.5,2.0]");
    QTest::newRow("one number for point") << sample << QByteArray("start_pos") << QByteArray("[3]") << QByteArray();
    // A point needs exactly two numbers. Extra coordinates refuse the value and are not cut off.
    QTest::newRow("three numbers for point")
        << sample << QByteArray("start_pos") << QByteArray("[1, 2, 3]") << QByteArray();
    QTest::newRow("object for point") << sample << QByteArray("start_pos") << QByteArray(R"({"x": 1, "y": 2})")
                                      << QByteArray();
    QTest::newRow("text for point") << sample << QByteArray("start_pos") << QByteArray(R"("1,2")") << QByteArray();
    QTest::newRow("list of points") << sample << QByteArray("end_positions") << QByteArray("[[1, 2], [3.5, 4]]")
                                    << QByteArray("[[1.0,2.0],[3.5,4.0]]");
    // One bad element refuses the whole list; the good points before it are not kept on their own.
    QTest::newRow("bad element in points")
        << sample << QByteArray("end_positions") << QByteArray("[[1, 2], 5]") << QByteArray();
    QTest::newRow("list of texts") << sample << QByteArray("linked_probe_ids") << QByteArray(R"(["a", "b"])")
                                   << QByteArray(R"(["a","b"])");
    QTest::newRow("number in texts") << sample << QByteArray("linked_probe_ids") << QByteArray(R"(["a", 1])")
                                     << QByteArray();
    // A single text is not wrapped into a list of one.
    QTest::newRow("text for list of texts")
        << sample << QByteArray("linked_probe_ids") << QByteArray(R"("a")") << QByteArray();
}

void TestRecords::conversions()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);

    // The starting map holds what the kind requires, so the field under test is the only possible
    // cause of a refusal.
    Json map = tag == "annotation" ? json(R"({"id": "r1", "start_pos": [0, 0]})")
                                   : json(R"({"id": "r1", "position": [0, 0]})");
    // Replaces the key when the starting map already has it, as for id and start_pos, and adds it
    // otherwise.
    map[field.toStdString()] = json(value);

    std::vector<FieldIssue> issues;
    const auto record = try_build(tag, map, &issues);
    if (expected.isEmpty()) {
        QVERIFY(!record);
        // The whole list is compared, so exactly one issue must be reported and it must name the
        // tested field. QCOMPARE leaves the function on a mismatch, which guarantees an entry for
        // the front() call that follows.
        QCOMPARE(issue_fields(issues), QStringList { QString::fromLatin1(field) });
        QVERIFY(!issues.front().reason.isEmpty());
        return;
    }
    // The issue list can be empty here, so front() is reached only when there is something to
    // show.
    QVERIFY2(record, issues.empty() ? "" : qPrintable(issues.front().reason));
    const Json stored = record->to_json()[field.toStdString()];
    QCOMPARE(dumped(stored), QString::fromUtf8(expected));
    // The dump keeps the declared type: integers stay integers, reals stay reals.
    const FieldType type = record->field_spec(field.toStdString())->type;
    if (type == FieldType::Integer)
        QVERIFY(stored.is_number_integer());
    if (type == FieldType::Real)
        QVERIFY(stored.is_number_float());
}

// Rows for fields limited to a set of words. The match is exact in case and accents, and the sets
// belong to a kind, not to a field name: line_style "plein" is refused for a sample and accepted
// for a ZPSO record.
void TestRecords::allowed_sets_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("sample line style Plein")
        << QByteArray("annotation") << QByteArray(R"({"id": "a", "start_pos": [0, 0], "line_style": "Plein"})") << true;
    QTest::newRow("sample line style lower case")
        << QByteArray("annotation") << QByteArray(R"({"id": "a", "start_pos": [0, 0], "line_style": "plein"})")
        << false;
    QTest::newRow("sample line style accented")
        << QByteArray("annotation") << QByteArray(R"({"id": "a", "start_pos": [0, 0], "line_style": "Pointillés"})")
        << true;
    QTest::newRow("sample line style without accent")
        << QByteArray("annotation") << QByteArray(R"({"id": "a", "start_pos": [0, 0], "line_style": "Pointilles"})")
        << false;
    QTest::newRow("sample arrowhead lower case")
        << QByteArray("annotation") << QByteArray(R"({"id": "a", "start_pos": [0, 0], "arrowhead_style": "ouvert"})")
        << false;
    // Not every field with a customary vocabulary is limited: probe_type takes any text, and so
    // does arrowhead_style of a ZPSO record below.
    QTest::newRow("sample probe type any text")
        << QByteArray("annotation") << QByteArray(R"({"id": "a", "start_pos": [0, 0], "probe_type": "autre"})") << true;
    QTest::newRow("zpso line style lower case")
        << QByteArray("zpso") << QByteArray(R"({"position": [0, 0], "line_style": "plein"})") << true;
    QTest::newRow("zpso arrowhead any text")
        << QByteArray("zpso") << QByteArray(R"({"position": [0, 0], "arrowhead_style": "Triangle"})") << true;
    QTest::newRow("shape eclair") << QByteArray("shape")
                                  << QByteArray(R"({"position": [0, 0], "shape_type": "eclair"})") << true;
    // Accents follow the stored words, not French spelling: eclair is stored without its accent,
    // flèche with it. Correcting a spelling in the set would make existing maps unreadable.
    QTest::newRow("shape accented eclair")
        << QByteArray("shape") << QByteArray(R"({"position": [0, 0], "shape_type": "éclair"})") << false;
    QTest::newRow("shape etoile without accent")
        << QByteArray("shape") << QByteArray(R"({"position": [0, 0], "shape_type": "etoile"})") << false;
    QTest::newRow("shape fleche accented")
        << QByteArray("shape") << QByteArray(R"({"position": [0, 0], "shape_type": "flèche"})") << true;
    QTest::newRow("highlight ellipse") << QByteArray("highlight")
                                       << QByteArray(R"({"id": "h", "points": [], "shape_mode": "ellipse"})") << true;
    QTest::newRow("highlight Ellipse") << QByteArray("highlight")
                                       << QByteArray(R"({"id": "h", "points": [], "shape_mode": "Ellipse"})") << false;
    QTest::newRow("door pocket") << QByteArray("door")
                                 << QByteArray(R"({"id": "d", "x": 0, "y": 0, "door_style": "pocket"})") << true;
    QTest::newRow("door sliding") << QByteArray("door")
                                  << QByteArray(R"({"id": "d", "x": 0, "y": 0, "door_style": "sliding"})") << false;
    // The type key of a plan record is itself a limited field: it may be left out, but when
    // present it must be the kind's own tag in lower case.
    QTest::newRow("window typed door") << QByteArray("window")
                                       << QByteArray(R"({"type": "door", "id": "w", "x": 0, "y": 0})") << false;
    QTest::newRow("window typed in capitals")
        << QByteArray("window") << QByteArray(R"({"type": "WINDOW", "id": "w", "x": 0, "y": 0})") << false;
    QTest::newRow("window typed window") << QByteArray("window")
                                         << QByteArray(R"({"type": "window", "id": "w", "x": 0, "y": 0})") << true;
    // symbol_type has to be given but is not limited, so an unknown symbol is still a valid
    // record.
    QTest::newRow("furniture unknown symbol")
        << QByteArray("furniture") << QByteArray(R"({"id": "f", "symbol_type": "piano", "x": 0, "y": 0})") << true;
}

void TestRecords::allowed_sets()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, map);
    QFETCH(bool, accepted);

    std::vector<FieldIssue> issues;
    const auto record = try_build(tag, json(map), &issues);
    // The explicit bool is needed because a shared pointer does not convert to bool implicitly and
    // QCOMPARE wants both sides of the same type.
    QCOMPARE(bool(record), accepted);
    if (!accepted) {
        QCOMPARE(issues.size(), std::size_t(1));
        // The words "non admise" tell a value outside the set from one of the wrong type; a
        // refusal for another reason would otherwise pass unnoticed.
        QVERIFY2(issues.front().reason.contains(QStringLiteral("non admise")), qPrintable(issues.front().reason));
    }
}

// A refused map reports all its faulty fields at once, in the order the kind declares them and not
// in the order of the map. Missing required fields, values of the wrong type and words outside a
// set appear in the same list.
void TestRecords::offending_fields_are_all_named_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("empty sample") << QByteArray("annotation") << QByteArray("{}") << QStringList { "id", "start_pos" };
    // The map starts with box_size, yet id is reported first. The faults are a fraction for an
    // integer, a number for a text, a text for a point and a word outside the set; the valid
    // comment is not listed.
    QTest::newRow("sample with three faults")
        << QByteArray("annotation")
        << QByteArray(R"({"box_size": 2.5, "id": 5, "start_pos": "x", "line_style": "gras", "comment": "ok"})")
        << QStringList { "id", "start_pos", "box_size", "line_style" };
    QTest::newRow("text without position")
        << QByteArray("text") << QByteArray(R"({"id": "t"})") << QStringList { "position" };
    QTest::newRow("lead letter empty") << QByteArray("plomb") << QByteArray("{}") << QStringList { "id", "position" };
    QTest::newRow("logo without picture")
        << QByteArray("logo") << QByteArray(R"({"id": "l", "position": [0, 0]})") << QStringList { "image_b64" };
    QTest::newRow("highlight without points")
        << QByteArray("highlight") << QByteArray(R"({"id": "h"})") << QStringList { "points" };
    // The missing id is not a fault here, because a zone generates one. The shape, ZPSO and group
    // rows below rely on the same rule, whereas text and lead letter records must be given theirs.
    QTest::newRow("zone needs only points") << QByteArray("zone") << QByteArray("{}") << QStringList { "points" };
    QTest::newRow("shape needs only position") << QByteArray("shape") << QByteArray("{}") << QStringList { "position" };
    QTest::newRow("zpso needs only position") << QByteArray("zpso") << QByteArray("{}") << QStringList { "position" };
    QTest::newRow("group needs members") << QByteArray("group") << QByteArray("{}") << QStringList { "child_models" };
    QTest::newRow("wall") << QByteArray("wall") << QByteArray(R"({"type": "wall"})")
                          << QStringList { "id", "p1", "p2" };
    // A field with a default can still be at fault: width may be left out, but a value that is not
    // a number is not quietly replaced by the default.
    QTest::newRow("door") << QByteArray("door") << QByteArray(R"({"width": "large"})")
                          << QStringList { "id", "x", "y", "width" };
    QTest::newRow("furniture without symbol")
        << QByteArray("furniture") << QByteArray(R"({"id": "f", "x": 1, "y": 2})") << QStringList { "symbol_type" };
    // A bad element is reported under the name of the list field, without its position in the
    // list.
    QTest::newRow("room") << QByteArray("room") << QByteArray(R"({"id": "r", "points": [[0, 0], "b"]})")
                          << QStringList { "points" };
    // When the map is not an object there is no field to blame, so the single issue has an empty
    // name. That is different from an empty issue list.
    QTest::newRow("not an object") << QByteArray("text") << QByteArray("[1, 2]") << QStringList { "" };
}

void TestRecords::offending_fields_are_all_named()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, map);
    QFETCH(QStringList, fields);

    std::vector<FieldIssue> issues;
    QVERIFY(!try_build(tag, json(map), &issues));
    QCOMPARE(issue_fields(issues), fields);
    // The quick form, used where several kinds are tried, refuses the same maps.
    QVERIFY(!try_build(tag, json(map)));
}

void TestRecords::validation_error_carries_fields_and_message()
{
    try {
        // Three different faults in one map: id is missing, position is null and font_size is a
        // word. Font_size comes first in the map but last in the error.
        TextModel::from_json(json(R"({"font_size": "grand", "position": null})"));
        // Reached only when no exception was thrown; without it an accepted map would let the test
        // pass.
        QFAIL("an invalid map was accepted");
    } catch (const RecordValidationError &error) {
        QCOMPARE(error.kind_name(), std::string("TextModel"));
        // The outer parentheses keep the preprocessor from splitting the braced list into several
        // macro arguments at its commas.
        QCOMPARE(error.field_names(), (std::vector<std::string> { "id", "position", "font_size" }));
        const QString message = error.message();
        QVERIFY(message.contains(QStringLiteral("TextModel")));
        for (const char *field : { "id", "position", "font_size" })
            QVERIFY2(message.contains(QString::fromLatin1(field)), qPrintable(message));
        // The what() text has to be the same message encoded as UTF-8, so code that knows only
        // std::exception still gets the field names.
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

// The maps are partial and some are shuffled, while the key lists are complete: a dump writes all
// declared fields in declaration order, including those filled in by default.
void TestRecords::round_trip_keeps_declaration_order_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("keys");

    // The map begins with linked_probe_ids, which the dump must move to the end. It also sets many
    // values away from their defaults, so a field lost on the way back would show up.
    QTest::newRow("sample") << QByteArray("annotation")
                            << QByteArray(R"({"linked_probe_ids": [], "id": "a1", "layer_id": "l2", "probe_type": "sv",
                                 "start_pos": [10.5, 20], "end_pos": [30, 40], "end_positions": [[30, 40], [50, 60]],
                                 "number": "SV3", "font_family": "Lexend", "color_hex": "#FF0000", "box_size": 24,
                                 "line_width": 2, "comment": "Plâtre", "result": "Positif",
                                 "has_box_background": false, "line_style": "Tirets", "arrowhead_style": "Point",
                                 "show_number": false})")
                            << QStringList { "id", "layer_id", "probe_type", "start_pos", "end_pos", "end_positions",
                                   "number", "font_family", "color_hex", "box_size", "line_width", "comment", "result",
                                   "has_box_background", "line_style", "arrowhead_style", "show_number",
                                   "linked_probe_ids" };
    QTest::newRow("zpso") << QByteArray("zpso") << QByteArray(R"({"id": "z1", "position": [5, 5], "text": "ZPSO: 1, 2",
                                "linked_probe_ids": ["a1", "a2"], "start_pos": [5, 5], "end_positions": []})")
                          << QStringList { "id", "layer_id", "position", "text", "linked_probe_ids", "font_family",
                                 "color_hex", "box_size", "has_box_background", "start_pos", "end_pos", "end_positions",
                                 "line_width", "line_style", "arrowhead_style" };
    // Shared by the text and lead letter rows, since both kinds declare the same fields in the
    // same order and differ in their defaults.
    const QStringList text_keys { "id", "layer_id", "position", "text", "color_hex", "font_family", "font_size",
        "angle", "is_bold", "is_italic", "has_background", "background_color", "has_border", "border_color",
        "text_wrap_width" };
    // Inside the raw literal the backslash and n stay two characters; the JSON parser turns them
    // into a line break, which the round trip must preserve.
    QTest::newRow("text") << QByteArray("text")
                          << QByteArray(R"({"id": "t1", "position": [1, 2], "text": "Cuisine\nEntrée", "angle": -45.5,
                                "is_bold": true, "text_wrap_width": 120})")
                          << text_keys;
    QTest::newRow("lead letter") << QByteArray(
        "plomb") << QByteArray(R"({"id": "p1", "position": [1, 2], "text": "AB", "color_hex": "#FF00FF"})")
                                 << text_keys;
    QTest::newRow("logo") << QByteArray("logo")
                          << QByteArray(R"({"id": "g1", "position": [3, 4], "width": 64, "angle": 90,
                                "image_b64": "iVBORw0KGgo="})")
                          << QStringList { "id", "layer_id", "position", "width", "angle", "image_b64" };
    QTest::newRow("shape") << QByteArray(
        "shape") << QByteArray(R"({"id": "s1", "position": [3, 4], "shape_type": "étoile", "is_filled": false})")
                           << QStringList { "id", "layer_id", "position", "size", "angle", "shape_type", "color_hex",
                                  "is_filled", "line_width" };
    QTest::newRow("highlight") << QByteArray("highlight")
                               << QByteArray(R"({"id": "h1", "points": [[0, 0], [10, 10]], "shape_mode": "ellipse",
                                     "alpha": 120})")
                               << QStringList { "id", "layer_id", "points", "color_hex", "alpha", "shape_mode" };
    QTest::newRow("zone") << QByteArray("zone")
                          << QByteArray(R"({"id": "zn", "points": [[0, 0], [10, 0], [10, 10]], "name": "Séjour",
                                "show_contour": false})")
                          << QStringList { "id", "layer_id", "points", "name", "color_hex", "show_name", "show_contour",
                                 "line_opacity" };
    // Groups can hold groups: the second child is itself a group with one child. The children
    // carry no type key, and the rebuilt group must still equal the first one.
    QTest::newRow("group") << QByteArray("group") << QByteArray(R"({"id": "gr", "scale": 2, "child_models": [
                                 {"id": "t1", "position": [1, 2]},
                                 {"child_models": [{"id": "h1", "points": [[0, 0]], "shape_mode": "rectangle"}]}]})")
                           << QStringList { "id", "layer_id", "scale", "child_models" };
    QTest::newRow("wall") << QByteArray("wall") << QByteArray(R"({"id": "w", "p1": [0, 0], "p2": [100, 0]})")
                          << QStringList { "type", "id", "p1", "p2", "thickness", "color_hex" };
    QTest::newRow("stairs") << QByteArray("stairs")
                            << QByteArray(R"({"id": "s", "p1": [0, 0], "p2": [0, 100], "width": 90})")
                            << QStringList { "type", "id", "p1", "p2", "width", "color_hex" };
    QTest::newRow("dimension line") << QByteArray("dimensionline")
                                    << QByteArray(R"({"id": "d", "p1": [0, 0], "p2": [50, 50]})")
                                    << QStringList { "type", "id", "p1", "p2", "color_hex" };
    // Doors and windows list their common fields first, so type comes after color_hex. The other
    // plan kinds in this table begin with type.
    QTest::newRow("door") << QByteArray("door")
                          << QByteArray(R"({"type": "door", "id": "d", "x": 10, "y": 20, "hinge_side": -1,
                                "door_style": "garage"})")
                          << QStringList { "id", "x", "y", "angle", "width", "thickness", "color_hex", "type",
                                 "door_style", "hinge_side", "swing_side" };
    // The map has no type key, but the dump must contain one, because type is a declared field
    // with a default for plan kinds.
    QTest::newRow("window") << QByteArray("window") << QByteArray(R"({"id": "w", "x": 10, "y": 20, "angle": 30})")
                            << QStringList { "id", "x", "y", "angle", "width", "thickness", "color_hex", "type" };
    QTest::newRow("furniture") << QByteArray("furniture")
                               << QByteArray(R"({"id": "f", "symbol_type": "wc", "x": 1, "y": 2, "angle": 180})")
                               << QStringList { "type", "id", "symbol_type", "x", "y", "width", "height", "angle",
                                      "color_hex" };
    QTest::newRow("plan text") << QByteArray("plantext")
                               << QByteArray(R"({"id": "p", "x": 1, "y": 2, "text": "Pièce 1"})")
                               << QStringList { "type", "id", "x", "y", "text", "font_size", "angle", "color_hex" };
    QTest::newRow("room") << QByteArray("room") << QByteArray(R"({"id": "r", "points": [[0, 0], [1, 0], [1, 1]]})")
                          << QStringList { "type", "id", "points", "name", "color_hex" };
}

void TestRecords::round_trip_keeps_declaration_order()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, map);
    QFETCH(QStringList, keys);

    const auto record = build(tag, json(map));
    const Json dump = record->to_json();
    QCOMPARE(keys_of(dump), keys);
    // The published field list is compared with the same keys as the dump, so the two cannot drift
    // apart unnoticed when a field is added or moved.
    QStringList declared;
    for (const FieldSpec &spec : record->field_specs())
        declared << QString::fromStdString(spec.name);
    QCOMPARE(declared, keys);

    // Through text and back, as a file would carry it.
    const auto again = build(tag, Json::parse(dump.dump(2, ' ', true)));
    QVERIFY(again->equals(*record));
    QCOMPARE(dumped(again->to_json()), dumped(dump));
}

// Maps with little more than the required fields, next to the complete record they must produce.
// Changing a default in a schema means changing the row here too, and alters how existing maps
// that omit the field are read.
void TestRecords::published_defaults_match_constructed_records_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text") << QByteArray("text") << QByteArray(R"({"id": "t", "position": [0, 0]})")
                          << QByteArray(R"({"id": "t", "layer_id": "default", "position": [0.0, 0.0],
                                "text": "Nouveau Texte", "color_hex": "#000000", "font_family": "Arial",
                                "font_size": 32, "angle": 0.0, "is_bold": false, "is_italic": false,
                                "has_background": false, "background_color": "#FFFFFF", "has_border": false,
                                "border_color": "#000000", "text_wrap_width": 0})");
    // Same fields as the text row above; only the default text "A" and the colour #096A09 differ.
    QTest::newRow("lead letter") << QByteArray("plomb") << QByteArray(R"({"id": "p", "position": [0, 0]})")
                                 << QByteArray(R"({"id": "p", "layer_id": "default", "position": [0.0, 0.0],
                                       "text": "A", "color_hex": "#096A09", "font_family": "Arial",
                                       "font_size": 32, "angle": 0.0, "is_bold": false, "is_italic": false,
                                       "has_background": false, "background_color": "#FFFFFF", "has_border": false,
                                       "border_color": "#000000", "text_wrap_width": 0})");
    // end_positions is not a plain default: it is the one arrow derived from the default end_pos.
    QTest::newRow("sample") << QByteArray("annotation") << QByteArray(R"({"id": "a", "start_pos": [1, 1]})")
                            << QByteArray(R"({"id": "a", "layer_id": "default", "probe_type": "prelevement",
                                  "start_pos": [1.0, 1.0], "end_pos": [50.0, 0.0], "end_positions": [[50.0, 0.0]],
                                  "number": "1", "font_family": "Arial", "color_hex": "#000000", "box_size": 20,
                                  "line_width": 3, "comment": "", "result": "Non analysé",
                                  "has_box_background": true, "line_style": "Plein", "arrowhead_style": "Plein",
                                  "show_number": true, "linked_probe_ids": []})");
    QTest::newRow("zone") << QByteArray("zone") << QByteArray(R"({"id": "z", "points": []})")
                          << QByteArray(R"({"id": "z", "layer_id": "default", "points": [], "name": "Nouvelle Zone",
                                "color_hex": "#4a90e2", "show_name": true, "show_contour": true,
                                "line_opacity": 200})");
    QTest::newRow("door") << QByteArray("door") << QByteArray(R"({"id": "d", "x": 0, "y": 0})")
                          << QByteArray(R"({"id": "d", "x": 0.0, "y": 0.0, "angle": 0.0, "width": 80.0,
                                "thickness": 8.0, "color_hex": "#808080", "type": "door", "door_style": "classic",
                                "hinge_side": 1, "swing_side": -1})");
    QTest::newRow("room") << QByteArray("room") << QByteArray(R"({"id": "r", "points": []})")
                          << QByteArray(R"({"type": "room", "id": "r", "points": [], "name": "Pièce",
                                "color_hex": "#2ECC71"})");
}

void TestRecords::published_defaults_match_constructed_records()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, expected);

    const auto record = build(tag, json(map));
    // The expected map is parsed and dumped again to drop its spacing and line breaks, while key
    // order and the form of numbers, such as 32 against 0.0, still have to match.
    QCOMPARE(dumped(record->to_json()), dumped(json(expected)));
    // What each kind publishes is what a construction fills in.
    const Json dump = record->to_json();
    const Json given = json(map);
    for (const FieldSpec &spec : record->field_specs()) {
        // Checks defaulted fields that the map leaves out. The arrow list is excluded because
        // construction derives it from end_pos, so its stored value need not be the published
        // default.
        if (spec.presence == FieldPresence::Defaulted && !given.contains(spec.name) && spec.name != "end_positions")
            QCOMPARE(dumped(dump[spec.name]), dumped(spec.default_value));
        // Fields that are required or filled in some other way must publish null, so that nobody
        // mistakes a value there for a usable default.
        if (spec.presence != FieldPresence::Defaulted)
            QVERIFY(spec.default_value.is_null());
    }
}

// The integers 0, 100 and 50 of the map come out as 0.0, 100.0 and 50.0, because a point holds
// reals. The full text is pinned down, so spacing, key order and default values count as well.
void TestRecords::whole_reals_dump_with_fraction()
{
    const auto wall = WallModel::from_json(json(R"({"id": "w", "p1": [0, 0], "p2": [100, 50]})"));
    QCOMPARE(QString::fromStdString(wall->to_json().dump()),
        QStringLiteral(R"({"type":"wall","id":"w","p1":[0.0,0.0],"p2":[100.0,50.0],"thickness":8.0,)"
                       R"("color_hex":"#A9A9A9"})"));
    QCOMPARE(wall->p1, QPointF(0.0, 0.0));
}

// Unknown keys are ignored and do not refuse the map. That includes type, which a text record does
// not declare; this is what lets a tagged dump be read back by the same kind.
void TestRecords::extra_keys_are_dropped()
{
    const auto text
        = TextModel::from_json(json(R"({"type": "text", "id": "t", "position": [0, 0], "legacy_flag": true, "z": 3})"));
    const Json dump = text->to_json();
    QVERIFY(!dump.contains("type"));
    QVERIFY(!dump.contains("legacy_flag"));
    QVERIFY(!dump.contains("z"));
}

void TestRecords::generated_ids_are_lower_case_v4()
{
    // Lower case without braces. The third group starts with the version digit 4, and the fourth
    // with 8, 9, a or b, which carry the variant bits.
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // Both records come from identical maps without an id, so a difference between their ids can
    // only come from generation.
    const auto first = ZoneModel::from_json(json(R"({"points": []})"));
    const auto second = ZoneModel::from_json(json(R"({"points": []})"));
    QVERIFY2(v4.match(first->id).hasMatch(), qPrintable(first->id));
    QVERIFY(first->id != second->id);
    QVERIFY(v4.match(new_record_id()).hasMatch());
    // Kinds that generate an id do so on plain construction too, not just when read from a map.
    QVERIFY(v4.match(ShapeModel().id).hasMatch());
    QVERIFY(v4.match(GroupModel().id).hasMatch());
    // A given id is kept, and a kind that requires one generates nothing.
    QCOMPARE(ZoneModel::from_json(json(R"({"id": "mine", "points": []})"))->id, QStringLiteral("mine"));
    // An empty id marks a record that still needs one; a text record built in code has to be given
    // its id by the caller.
    QVERIFY(TextModel().id.isEmpty());
}

void TestRecords::equality_compares_kind_and_every_field()
{
    // Sets text and color_hex, the two fields whose defaults differ between text and lead letter
    // records. With both given, the two dumps are identical and the kind is all that separates the
    // records.
    const Json text_map = json(R"({"id": "t", "position": [1, 2], "text": "A", "color_hex": "#096A09"})");
    const auto text = TextModel::from_json(text_map);
    const auto same = TextModel::from_json(text_map);
    const auto lead = PlombModel::from_json(text_map);
    QVERIFY(text->equals(*same));
    QVERIFY(*text == *same);
    QVERIFY(!text->equals(*lead));
    // Confirms that the inequality above comes from the kind and not from a field value, and that
    // a plain dump does not reveal which of the two kinds wrote it.
    QCOMPARE(dumped(text->to_json()), dumped(lead->to_json()));

    // QPointF's own comparison is approximate and would call 2.0 and 2.000000000001 equal. Record
    // equality has to notice the difference, so it cannot rest on that operator.
    same->position = QPointF(1.0, 2.000000000001);
    QVERIFY(!text->equals(*same));
    // Puts the position back so that is_italic is the only difference left for the next check.
    same->position = QPointF(1.0, 2.0);
    same->is_italic = true;
    QVERIFY(!text->equals(*same));

    // Openings of different kinds with the shared fields equal are different records.
    const auto door = DoorModel::from_json(json(R"({"id": "o", "x": 1, "y": 2})"));
    const auto window = WindowModel::from_json(json(R"({"id": "o", "x": 1, "y": 2})"));
    QVERIFY(!door->equals(*window));
}

void TestRecords::deep_copy_is_independent()
{
    const auto sample = AnnotationModel::from_json(
        json(R"({"id": "a", "start_pos": [0, 0], "end_positions": [[1, 1], [2, 2]], "linked_probe_ids": ["x"]})"));
    // The copy comes back as the concrete type, so its fields can be edited without a cast.
    const std::shared_ptr<AnnotationModel> copy = sample->deep_copy();
    QVERIFY(copy.get() != sample.get());
    QVERIFY(copy->equals(*sample));
    // Edits an element in place, the length of a list and a plain text. Storage shared between the
    // records would show through at least one of them in the checks on the source.
    copy->end_positions[0] = QPointF(9, 9);
    copy->linked_probe_ids.append(QStringLiteral("y"));
    copy->comment = QStringLiteral("changé");
    QCOMPARE(sample->end_positions[0], QPointF(1, 1));
    QCOMPARE(sample->linked_probe_ids, QStringList { QStringLiteral("x") });
    QVERIFY(sample->comment.isEmpty());

    // Through the family base, the copy keeps its kind.
    const std::shared_ptr<AnnotationRecord> base = sample;
    // The static type is now the family base, so the copy has to be made by the real type
    // underneath; otherwise the fields of the sample would be cut away.
    const std::shared_ptr<AnnotationRecord> base_copy = base->deep_copy();
    QCOMPARE(base_copy->kind(), AnnotationKind::Annotation);
    QVERIFY(base_copy->equals(*sample));
}

// Returns a changed copy and leaves the source as it was. Values are converted loosely and not
// checked against the allowed sets, so the result may be a record that building from a map would
// refuse.
void TestRecords::copy_with_replaces_without_validating()
{
    const auto sample = AnnotationModel::from_json(json(R"({"id": "a", "start_pos": [0, 0]})"));
    // One call mixes five cases: a word outside the set is stored, 30.9 is truncated to 30, a
    // point is replaced, an unknown key is ignored, and the number 12 is skipped for a text field
    // without stopping the others.
    const auto copy = sample->copy_with(
        json(R"({"line_style": "Gras", "box_size": 30.9, "start_pos": [5, 6], "unknown": 1, "color_hex": 12})"));
    QCOMPARE(copy->line_style, QStringLiteral("Gras"));
    QCOMPARE(copy->box_size, 30);
    QCOMPARE(copy->start_pos, QPointF(5, 6));
    // A value the field cannot hold is skipped.
    QCOMPARE(copy->color_hex, QStringLiteral("#000000"));
    QCOMPARE(sample->line_style, QStringLiteral("Plein"));
    QCOMPARE(sample->start_pos, QPointF(0, 0));
}

// Rows for writing a single field by name. The written column is the returned flag and stored is
// what the field reads afterwards; a failed write leaves the previous value in place.
void TestRecords::set_field_writes_loosely_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("real into integer truncates")
        << QByteArray("box_size") << QByteArray("12.7") << true << QByteArray("12");
    // Truncation drops the fraction, giving -3; rounding down would give -4.
    QTest::newRow("negative real truncates towards zero")
        << QByteArray("box_size") << QByteArray("-3.9") << true << QByteArray("-3");
    // The 20 is the default the sample was built with, still there after the refused write.
    QTest::newRow("word into integer") << QByteArray("box_size") << QByteArray(R"("abc")") << false << QByteArray("20");
    QTest::newRow("text outside the allowed set")
        << QByteArray("line_style") << QByteArray(R"("Gras")") << true << QByteArray(R"("Gras")");
    QTest::newRow("arrow list") << QByteArray("end_positions") << QByteArray("[[1, 2], [3, 4]]") << true
                                << QByteArray("[[1.0,2.0],[3.0,4.0]]");
    // The arrow rule belongs to construction. Writing an empty list afterwards leaves the sample
    // without arrows, and nothing is derived from end_pos.
    QTest::newRow("empty arrow list") << QByteArray("end_positions") << QByteArray("[]") << true << QByteArray("[]");
    // The first point is valid, but the list is not partly written: the arrow derived at
    // construction remains.
    QTest::newRow("bad arrow list") << QByteArray("end_positions") << QByteArray("[[1, 2], [3]]") << false
                                    << QByteArray("[[50.0,0.0]]");
    // Naming a field the kind does not declare is not an error: the write returns false and
    // reading it gives null.
    QTest::newRow("field the kind lacks")
        << QByteArray("shape_type") << QByteArray(R"("cercle")") << false << QByteArray("null");
}

void TestRecords::set_field_writes_loosely()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    QFETCH(bool, written);
    QFETCH(QByteArray, stored);

    const auto sample = AnnotationModel::from_json(json(R"({"id": "a", "start_pos": [0, 0]})"));
    QCOMPARE(sample->set_field(field.toStdString(), json(value)), written);
    QCOMPARE(dumped(sample->get_field(field.toStdString())), QString::fromLatin1(stored));
}

void TestRecords::annotation_factory_by_tag()
{
    // The order of the tags is part of the expectation, not just the set of them.
    QCOMPARE(annotation_tags(),
        (std::vector<std::string_view> {
            "annotation", "zpso", "text", "plomb", "logo", "group", "highlight", "shape", "zone" }));
    // One map serves all nine kinds: it holds the required keys of each, and the keys a kind does
    // not know are dropped.
    const Json map = json(R"({"id": "x", "position": [0, 0], "points": [], "start_pos": [0, 0],
                              "image_b64": "", "child_models": []})");
    for (std::string_view tag : annotation_tags()) {
        const auto record = make_annotation_record(tag, map);
        QVERIFY(record);
        QCOMPARE(record->tag(), tag);
        // Closes the circle: tag to record, record to kind, and kind back to the same tag. A tag
        // registered for the wrong kind would break one of these steps.
        QCOMPARE(annotation_kind_for_tag(tag), std::optional<AnnotationKind>(record->kind()));
        QCOMPARE(annotation_tag(record->kind()), tag);
    }
    // An unknown tag gives an empty pointer and does not throw. Tags are matched exactly, so
    // "Text" is unknown.
    QVERIFY(!make_annotation_record("legend", map));
    QVERIFY(!make_annotation_record("Text", map));
    QVERIFY(!make_annotation_record("", map));
    // A known tag with a bad map is a different case: the kind is found, so its refusal is raised
    // as an exception.
    QVERIFY_THROWS_EXCEPTION(RecordValidationError, make_annotation_record("logo", json(R"({"id": "x"})")));

    std::vector<FieldIssue> issues;
    QVERIFY(!try_make_annotation_record("logo", json(R"({"id": "x"})"), &issues));
    QCOMPARE(issue_fields(issues), (QStringList { "position", "image_b64" }));
    // Without clearing, the two issues from the logo map would still be in the list and the
    // emptiness check below would fail.
    issues.clear();
    QVERIFY(!try_make_annotation_record("legend", map, &issues));
    // An empty list beside an empty pointer means that no kind was found, while a refusal by a
    // known kind leaves at least one issue. Callers can tell the two apart this way.
    QVERIFY(issues.empty());
}

// Plan records find their kind in the map's own type key, where annotation records get the tag as
// a separate argument.
void TestRecords::plan_factory_by_type_data()
{
    QTest::addColumn<QByteArray>("map");
    // "" when no record is made, "throws" when the kind refuses the map.
    QTest::addColumn<QByteArray>("outcome");

    QTest::newRow("wall") << QByteArray(R"({"type": "wall", "id": "w", "p1": [0, 0], "p2": [1, 1]})")
                          << QByteArray("wall");
    QTest::newRow("door") << QByteArray(R"({"type": "door", "id": "d", "x": 0, "y": 0})") << QByteArray("door");
    QTest::newRow("window") << QByteArray(R"({"type": "window", "id": "w", "x": 0, "y": 0})") << QByteArray("window");
    QTest::newRow("room") << QByteArray(R"({"type": "room", "id": "r", "points": []})") << QByteArray("room");
    // The map has everything a wall requires, but kinds are not guessed from the keys: without
    // type no record is made.
    QTest::newRow("no type") << QByteArray(R"({"id": "w", "p1": [0, 0], "p2": [1, 1]})") << QByteArray();
    QTest::newRow("unknown type") << QByteArray(R"({"type": "column", "id": "c"})") << QByteArray();
    // A type that is not text, or a map that is not an object, counts as unknown and does not
    // throw.
    QTest::newRow("numeric type") << QByteArray(R"({"type": 3, "id": "c"})") << QByteArray();
    QTest::newRow("not an object") << QByteArray(R"(["wall"])") << QByteArray();
    QTest::newRow("known type, bad map") << QByteArray(R"({"type": "door", "id": "d", "x": "left", "y": 0})")
                                         << QByteArray("throws");
}

void TestRecords::plan_factory_by_type()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, outcome);

    // The throwing form and the quiet form are given the same map, and the quiet one must name x,
    // the field that holds a word instead of a number.
    if (outcome == "throws") {
        QVERIFY_THROWS_EXCEPTION(RecordValidationError, make_plan_record(json(map)));
        std::vector<FieldIssue> issues;
        QVERIFY(!try_make_plan_record(json(map), &issues));
        QCOMPARE(issue_fields(issues), QStringList { "x" });
        return;
    }
    const auto record = make_plan_record(json(map));
    QCOMPARE(bool(record), !outcome.isEmpty());
    // For maps that are accepted or have no known kind, both forms must agree on whether a record
    // is made.
    QCOMPARE(bool(try_make_plan_record(json(map))), !outcome.isEmpty());
    if (record) {
        // A string view need not end in a zero byte, so the copy is given the length explicitly.
        QCOMPARE(QByteArray(record->tag().data(), qsizetype(record->tag().size())), outcome);
        QCOMPARE(record->get_field("type"), Json(outcome.toStdString()));
        QCOMPARE(plan_tag(record->kind()), record->tag());
    }
}

void TestRecords::tagged_dump_ends_with_type()
{
    auto lead = PlombModel::from_json(json(R"({"id": "p", "position": [0, 0]})"));
    // A colour away from the default, so the read-back below cannot succeed with a record that was
    // merely filled with defaults.
    lead->color_hex = QStringLiteral("#123456");
    const Json tagged = lead->to_tagged_json();
    QCOMPARE(keys_of(tagged).last(), QStringLiteral("type"));
    QCOMPARE(tagged["type"], Json("plomb"));
    // Exactly one key is added to the declared fields. Lead letters do not declare type
    // themselves, so the tag has to be appended for a reader to know the kind.
    QCOMPARE(tagged.size(), lead->field_specs().size() + 1);
    // A file text of the tagged dump reads back as the same record.
    QVERIFY(make_annotation_record("plomb", Json::parse(tagged.dump(2, ' ', true)))->equals(*lead));
}

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code is included at the end,
// where the class definition is already visible to it.
QUORVIN_TEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
