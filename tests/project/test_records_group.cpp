/*
 * Checks how group records read, write, build and copy the members they hold. A member's JSON
 * names no kind, so reading a group means working out each member's kind from its keys, and the
 * data rows state which kind a map must become or that it must be refused. Small helpers build
 * members and nested maps, and kinds are compared as one joined string. The tests share no state:
 * each builds its own records, so their order does not matter.
 */
#include "project/annotation_models.h"
#include "project/record_schema.h"
#include "support/json_text.h"
#include "support/test_registry.h"

#include <QtTest>

namespace {

// Joins the kinds in member order, so one string comparison checks kinds, count and order
// together. An empty list gives an empty string. Members are dereferenced unchecked, so none may
// be null.
QString kind_names(const MemberList &members)
{
    QStringList names;
    // The size is passed with the data, so the conversion does not depend on a terminating zero.
    for (const auto &member : members)
        names << QString::fromUtf8(member->kind_name().data(), qsizetype(member->kind_name().size()));
    return names.join(QLatin1Char(','));
}

// Takes the base type, so a member can be dumped as the group holds it, without a cast to its own
// kind.
Json member_dump(const AnnotationRecord &record)
{
    return record.to_json();
}

// Leaves the text itself at the model's default, which the copy test later expects to find
// unchanged.
std::shared_ptr<TextModel> make_text(const char *id)
{
    auto text = std::make_shared<TextModel>();
    text->id = QString::fromLatin1(id);
    text->position = QPointF(10, 20);
    return text;
}

std::shared_ptr<HighlightModel> make_highlight(const char *id)
{
    auto highlight = std::make_shared<HighlightModel>();
    highlight->id = QString::fromLatin1(id);
    highlight->points = { QPointF(0, 0), QPointF(5, 0), QPointF(5, 5) };
    return highlight;
}

// Wraps one leaf in the given number of groups, from the inside out. Depth 0 returns the bare
// leaf; depth 2 returns a group holding a group holding the leaf. The leaf is not counted in the
// depth.
Json nested_groups(int depth)
{
    Json map = json(R"({"id": "leaf", "position": [0, 0]})");
    for (int level = 0; level < depth; ++level) {
        Json children = Json::array();
        // Moving hands over the tree built so far instead of copying it at each level, which
        // matters at depth 2000. The emptied map is assigned again before its next use.
        children.push_back(std::move(map));
        Json group = Json::object();
        group["child_models"] = std::move(children);
        map = std::move(group);
    }
    return map;
}

} // namespace

// QtTest runs the private slots as tests and calls a slot's _data partner first to fill its rows.
// Because the class has Q_OBJECT inside a .cpp file, the .moc include at the end is needed.
class TestRecordsGroup : public QObject
{
    Q_OBJECT

private slots:
    void member_kind_is_inferred_data();
    void member_kind_is_inferred();
    void dumped_members_come_back_as_their_kind();
    void refused_members_fail_the_group_data();
    void refused_members_fail_the_group();
    void groups_built_from_records_hold_those_records();
    void lead_letters_and_zpso_boxes_cannot_be_members_data();
    void lead_letters_and_zpso_boxes_cannot_be_members();
    void nesting_is_bounded();
    void copies_and_equality_reach_nested_members();
};

// Together the rows fix the rule: among the kinds that accept a map, the one that knows most of
// its keys wins, and a tie goes to the earlier kind.
void TestRecordsGroup::member_kind_is_inferred_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QString>("kinds");

    QTest::newRow("text and highlight dumps")
        << QByteArray(R"([{"id": "t", "layer_id": "default", "position": [1, 2], "text": "Bonjour",
                           "color_hex": "#000000", "font_family": "Arial", "font_size": 32, "angle": 0.0,
                           "is_bold": false, "is_italic": false, "has_background": false,
                           "background_color": "#FFFFFF", "has_border": false, "border_color": "#000000",
                           "text_wrap_width": 0},
                          {"id": "h", "layer_id": "default", "points": [[0, 0], [4, 4]], "color_hex": "#FF0000",
                           "alpha": 80, "shape_mode": "polygon"}])")
        << QStringLiteral("TextModel,HighlightModel");
    // Text and shape both accept it with two keys each: the earlier kind wins.
    QTest::newRow("tie goes to the earlier kind")
        << QByteArray(R"([{"id": "x", "position": [0, 0]}])") << QStringLiteral("TextModel");
    // One more key breaks the tie of the row above: shape knows three keys here, text just id and
    // position.
    QTest::newRow("shape by its own keys")
        << QByteArray(R"([{"id": "x", "position": [0, 0], "shape_type": "croix"}])") << QStringLiteral("ShapeModel");
    // An empty list of points is no ground for refusal, so this is still a tie between two
    // accepting kinds.
    QTest::newRow("highlight before zone on a tie")
        << QByteArray(R"([{"id": "x", "points": []}])") << QStringLiteral("HighlightModel");
    // A highlight cannot do without an id but a zone can, so the zone takes this map.
    QTest::newRow("zone when highlight lacks its id")
        << QByteArray(R"([{"points": [], "name": "Cuisine"}])") << QStringLiteral("ZoneModel");
    // Shape knows more of these keys but refuses the map. Text takes it on id and position, and
    // the keys it does not know do not make it refuse.
    QTest::newRow("a refusing kind with more keys is passed over")
        << QByteArray(R"([{"id": "x", "position": [0, 0], "shape_type": "éclair", "size": 10, "is_filled": true}])")
        << QStringLiteral("TextModel");
    // The map has a single end_pos and no end_positions list, yet must still be read as a sample.
    QTest::newRow("sample goes through its arrow rule")
        << QByteArray(R"([{"id": "s", "start_pos": [1, 1], "end_pos": [7, 7]}])") << QStringLiteral("AnnotationModel");
    QTest::newRow("logo") << QByteArray(R"([{"id": "l", "position": [0, 0], "image_b64": "AAAA"}])")
                          << QStringLiteral("LogoModel");
    // The inner group is recognised by child_models, without an id of its own, and the order of
    // the outer members is kept.
    QTest::newRow("nested group") << QByteArray(R"([{"child_models": [{"id": "t", "position": [0, 0]}]},
                                                    {"id": "h", "points": [[1, 1]], "alpha": 10}])")
                                  << QStringLiteral("GroupModel,HighlightModel");
    // Lead letters never sit in groups; a lead letter's map has exactly a text's fields.
    QTest::newRow("lead letter map reads as text")
        << QByteArray(R"([{"id": "p", "position": [0, 0], "text": "B", "color_hex": "#096A09"}])")
        << QStringLiteral("TextModel");
    // A group without members is valid; its joined kinds compare equal to a null string.
    QTest::newRow("empty member list") << QByteArray("[]") << QString();
}

// The group map holds nothing but child_models, so this also shows that a group can be read
// without its other fields.
void TestRecordsGroup::member_kind_is_inferred()
{
    QFETCH(QByteArray, members);
    QFETCH(QString, kinds);

    Json map = Json::object();
    map["child_models"] = json(members);
    const auto group = GroupModel::from_json(map);
    QCOMPARE(kind_names(group->child_models), kinds);
}

// Dumps a group of five kinds, one of them a group itself, and reads it back. The kinds must
// survive at both levels.
void TestRecordsGroup::dumped_members_come_back_as_their_kind()
{
    auto sample = std::make_shared<AnnotationModel>();
    sample->id = QStringLiteral("s");
    sample->end_positions = { QPointF(1, 1), QPointF(2, 2) };
    auto logo = std::make_shared<LogoModel>();
    logo->id = QStringLiteral("l");
    logo->image_b64 = QStringLiteral("iVBORw0KGgo=");
    auto zone = std::make_shared<ZoneModel>();
    zone->points = { QPointF(0, 0), QPointF(1, 0), QPointF(1, 1) };
    auto shape = std::make_shared<ShapeModel>();
    shape->shape_type = QStringLiteral("trait");
    const auto inner = GroupModel::from_members({ make_text("t"), make_highlight("h") });
    const auto outer = GroupModel::from_members({ sample, logo, zone, shape, inner });

    const Json dump = outer->to_json();
    // No type key may be written, so what comes back below was inferred from the keys alone.
    for (const Json &member : dump["child_models"])
        QVERIFY(!member.contains("type"));
    // Going through text and the parser tests the written form, not just the tree in memory.
    const auto again = GroupModel::from_json(Json::parse(dump.dump()));
    QCOMPARE(
        kind_names(again->child_models), QStringLiteral("AnnotationModel,LogoModel,ZoneModel,ShapeModel,GroupModel"));
    // The cast relies on the comparison above: QCOMPARE leaves the test on a mismatch, so the last
    // member is a group here.
    QCOMPARE(kind_names(std::static_pointer_cast<GroupModel>(again->child_models.back())->child_models),
        QStringLiteral("TextModel,HighlightModel"));
    QVERIFY(again->equals(*outer));
}

// In each row a bad member, or a bad list, must fail the whole group; nothing is dropped to save
// the rest.
void TestRecordsGroup::refused_members_fail_the_group_data()
{
    QTest::addColumn<QByteArray>("map");

    QTest::newRow("member fits no kind") << QByteArray(R"({"child_models": [{"colour": "red"}]})");
    // The keys are known, but the position is a word where coordinates are needed.
    QTest::newRow("member refused by every kind that knows its keys")
        << QByteArray(R"({"child_models": [{"id": "t", "position": "centre"}]})");
    QTest::newRow("one bad member among good ones")
        << QByteArray(R"({"child_models": [{"id": "t", "position": [0, 0]}, {"id": "h"}]})");
    QTest::newRow("member that is not an object")
        << QByteArray(R"({"child_models": [{"id": "t", "position": [0, 0]}, 3]})");
    // The object would pass as a text inside a list; here it stands in place of the list.
    QTest::newRow("members not a list") << QByteArray(R"({"child_models": {"id": "t", "position": [0, 0]}})");
    // The failure lies two levels down, yet must be reported on the outer group's own
    // child_models.
    QTest::newRow("bad member of a nested group")
        << QByteArray(R"({"child_models": [{"child_models": [{"id": "s", "start_pos": [0, 0], "line_style": "x"}]}]})");
}

// Tries both ways in: try_from_json returns nothing and fills the issues, while
// make_annotation_record throws for the same map.
void TestRecordsGroup::refused_members_fail_the_group()
{
    QFETCH(QByteArray, map);

    std::vector<FieldIssue> issues;
    QVERIFY(!GroupModel::try_from_json(json(map), &issues));
    // One issue is expected per group, however deep the bad member sits.
    QCOMPARE(issues.size(), std::size_t(1));
    QCOMPARE(issues.front().field, std::string("child_models"));
    QVERIFY(!issues.front().reason.isEmpty());
    QVERIFY_THROWS_EXCEPTION(RecordValidationError, make_annotation_record("group", json(map)));
}

void TestRecordsGroup::groups_built_from_records_hold_those_records()
{
    const auto text = make_text("t");
    const auto highlight = make_highlight("h");
    const auto group = GroupModel::from_members({ text, highlight });
    QCOMPARE(group->child_models.size(), std::size_t(2));
    // Addresses are compared, as base pointers because that is how the group holds its members:
    // equal copies would not pass.
    QCOMPARE(group->child_models[0].get(), static_cast<AnnotationRecord *>(text.get()));
    QCOMPARE(group->child_models[1].get(), static_cast<AnnotationRecord *>(highlight.get()));
    QCOMPARE(group->layer_id, QStringLiteral("default"));
    QCOMPARE(group->scale, 1.0);
    // No id was passed in, so from_members must have supplied one.
    QVERIFY(!group->id.isEmpty());

    // Editing a member edits the group's view of it: they are one object.
    text->text = QStringLiteral("Modifié");
    QCOMPARE(group->to_json()["child_models"][0]["text"], Json("Modifié"));
}

// The column is an int so that -1, which matches neither kind, can stand for a null member.
void TestRecordsGroup::lead_letters_and_zpso_boxes_cannot_be_members_data()
{
    QTest::addColumn<int>("kind");

    QTest::newRow("lead letter") << int(AnnotationKind::Plomb);
    QTest::newRow("zpso box") << int(AnnotationKind::Zpso);
    QTest::newRow("missing member") << -1;
}

void TestRecordsGroup::lead_letters_and_zpso_boxes_cannot_be_members()
{
    QFETCH(int, kind);

    std::shared_ptr<AnnotationRecord> refused;
    if (kind == int(AnnotationKind::Plomb)) {
        auto lead = std::make_shared<PlombModel>();
        lead->id = QStringLiteral("p");
        refused = lead;
    } else if (kind == int(AnnotationKind::Zpso)) {
        refused = std::make_shared<ZPSOModel>();
    }
    // For the -1 row the pointer is still null and has no kind to ask.
    if (refused)
        QVERIFY(!refused->is_group_member_kind());
    // Caught by hand, since the fields and message of the error are checked too.
    try {
        GroupModel::from_members({ make_text("t"), refused });
        QFAIL("the group took a member it cannot hold");
    } catch (const RecordValidationError &error) {
        QCOMPARE(error.field_names(), std::vector<std::string> { "child_models" });
        // The refused member comes second, so the message must contain its place counted from one.
        QVERIFY(error.message().contains(QStringLiteral("2")));
    }
}

void TestRecordsGroup::nesting_is_bounded()
{
    // The limit itself is still accepted and one group more is refused, which pins the exact
    // boundary.
    const auto deep = GroupModel::try_from_json(nested_groups(MAX_RECORD_NESTING));
    QVERIFY(deep);
    std::vector<FieldIssue> issues;
    QVERIFY(!GroupModel::try_from_json(nested_groups(MAX_RECORD_NESTING + 1), &issues));
    QCOMPARE(issues.front().field, std::string("child_models"));
    // Far deeper input is refused as well, without following it all the way down.
    QVERIFY(!GroupModel::try_from_json(nested_groups(2000)));
}

void TestRecordsGroup::copies_and_equality_reach_nested_members()
{
    const auto inner = GroupModel::from_members({ make_text("t") });
    const auto outer = GroupModel::from_members({ inner, make_highlight("h") });
    const std::shared_ptr<GroupModel> copy = outer->deep_copy();
    QVERIFY(copy->equals(*outer));

    const auto copied_inner = std::static_pointer_cast<GroupModel>(copy->child_models[0]);
    // Both levels must be new objects; a shallow copy would still share the inner group or its
    // text.
    QVERIFY(copied_inner.get() != inner.get());
    QVERIFY(copied_inner->child_models[0].get() != inner->child_models[0].get());

    // A change deep inside the copy leaves the original alone and breaks equality.
    std::static_pointer_cast<TextModel>(copied_inner->child_models[0])->text = QStringLiteral("Autre");
    // The original still has the default text that make_text left in place.
    QCOMPARE(member_dump(*inner->child_models[0])["text"], Json("Nouveau Texte"));
    QVERIFY(!copy->equals(*outer));

    // Members in another order are another group.
    const auto swapped = GroupModel::from_members({ outer->child_models[1], outer->child_models[0] });
    // from_members gave the new group its own id. Taking over the old one leaves the order of the
    // members as the difference under test.
    swapped->id = outer->id;
    QVERIFY(!swapped->equals(*outer));
}

QUORVIN_TEST_GUILESS_MAIN(TestRecordsGroup)
#include "test_records_group.moc"
