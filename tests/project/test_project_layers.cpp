/*
 * Checks how a project's annotations behave around layers, zones and the probe report, without
 * showing a window. Small builder functions make records and layers, which the tests load into a
 * ProjectManager directly or through its LayerService, then read back as id lists, report rows or
 * JSON text. The manager and service are rebuilt around each test, so no state carries over. The
 * last tests need neither object and exercise only the conversion of layer records to and from
 * stored JSON.
 */
#include "project/layer_service.h"
#include "project/project_layers.h"
#include "support/test_registry.h"

#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/project_manager.h"

#include <QtTest>

namespace {

// Each record takes its id from new_record_id(), since the tests tell records apart by id and link
// to them by it. Passing an empty layer_id gives a record without a layer, which is a case of its
// own in the removal test.
std::shared_ptr<AnnotationModel> probe(const QString &probe_type, const QString &number, QPointF start = {},
    const QString &layer_id = QStringLiteral("default"))
{
    auto record = std::make_shared<AnnotationModel>();
    record->id = new_record_id();
    record->probe_type = probe_type;
    record->number = number;
    record->start_pos = start;
    record->layer_id = layer_id;
    return record;
}

// An axis-aligned rectangular zone.
std::shared_ptr<ZoneModel> zone(const QString &name, QRectF rect)
{
    auto record = std::make_shared<ZoneModel>();
    record->name = name;
    // The corners run round the perimeter, so QRectF(10, 10, 20, 20) gives (10,10), (30,10),
    // (30,30), (10,30). Swapping two neighbours would make the outline cross itself.
    record->points = { rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft() };
    return record;
}

std::shared_ptr<ZPSOModel> zpso(const QStringList &links, const QString &layer_id = QStringLiteral("default"))
{
    auto record = std::make_shared<ZPSOModel>();
    record->linked_probe_ids = links;
    record->layer_id = layer_id;
    return record;
}

LayerRecord layer(const QString &id, const QString &name, bool visible = true)
{
    LayerRecord record;
    record.id = id;
    record.name = name;
    record.visible = visible;
    return record;
}

// Reads the id through get_field, so one list can mix probes, groups and other record types. List
// order is kept, so comparing the result checks order as well as content.
QStringList ids_of(const AnnotationList &records)
{
    QStringList ids;
    for (const auto &record : records)
        ids << QString::fromStdString(record->get_field("id").get<std::string>());
    return ids;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named like another plus "_data" supplies
// that test's rows. Renaming one of a pair without the other breaks the link.
class TestProjectLayers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void zone_of_a_probe_data();
    void zone_of_a_probe();
    void report_rows_and_order();
    void report_lists_grouped_records();

    void add_and_remove_annotation();
    void remove_annotation_of_a_record_not_in_the_list();
    void find_layer_by_id();
    void remove_layer_and_contents();
    void remove_layer_drops_links_to_removed_records();

    void layer_record_round_trip();
    void layer_record_from_stored_values_data();
    void layer_record_from_stored_values();

private:
    // Declared before the service so that default destruction, which goes in reverse order, also
    // ends the service first.
    std::unique_ptr<ProjectManager> m_manager;
    std::unique_ptr<LayerService> m_service;
};

// Qt Test calls this before each test function and again for each data row. The service is built
// on a raw manager pointer and then handed back to the manager, so both must exist before the link
// is made.
void TestProjectLayers::init()
{
    m_manager = std::make_unique<ProjectManager>();
    m_service = std::make_unique<LayerService>(m_manager.get());
    m_manager->set_layer_service(m_service.get());
}

// The service goes first because it was built on a raw pointer to the manager.
void TestProjectLayers::cleanup()
{
    m_service.reset();
    m_manager.reset();
}

void TestProjectLayers::zone_of_a_probe_data()
{
    // Column names and types must match the QFETCH calls in the test, or the fetch fails at run
    // time.
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QString>("expected");

    // "Séjour" (0..100) holds "Placard" (10..30); "Couloir" and "Entrée" are the same size.
    QTest::newRow("inner of two nested zones") << QPointF(20, 20) << "Placard";
    // Placard ends at 30 on both axes, so (60,60) lies only in the 100 by 100 zone.
    QTest::newRow("outer zone only") << QPointF(60, 60) << QStringLiteral("Séjour");
    QTest::newRow("outside every zone") << QPointF(500, 500) << "N/A";
    // Both zones cover 200..210 by 0..10, so area cannot decide between them and the one added
    // first wins.
    QTest::newRow("equal areas: first in list") << QPointF(205, 5) << "Couloir";
    // The point lies inside Cave, but that zone is a group member and not a top-level record, so
    // no zone is found.
    QTest::newRow("zone inside a group ignored") << QPointF(405, 5) << "N/A";
}

void TestProjectLayers::zone_of_a_probe()
{
    QFETCH(QPointF, start);
    QFETCH(QString, expected);

    // Taken before the zones are added, so the second comparison below also relies on this
    // reference following later additions.
    const AnnotationList &annotations = m_manager->annotations();
    m_manager->add_annotation(zone(QStringLiteral("Séjour"), QRectF(0, 0, 100, 100)));
    m_manager->add_annotation(zone(QStringLiteral("Placard"), QRectF(10, 10, 20, 20)));
    m_manager->add_annotation(zone(QStringLiteral("Couloir"), QRectF(200, 0, 10, 10)));
    m_manager->add_annotation(zone(QStringLiteral("Entrée"), QRectF(200, 0, 10, 10)));
    m_manager->add_annotation(GroupModel::from_members({ zone(QStringLiteral("Cave"), QRectF(400, 0, 10, 10)) }));

    const auto sample = probe(QStringLiteral("prelevement"), QStringLiteral("1"), start);
    // The sample is never added to the project; the lookup works from the record passed in. Both
    // entry points must give the same answer.
    QCOMPARE(project_layers::_find_zone_for_probe(*m_manager, *sample), expected);
    QCOMPARE(DomainLogic::find_zone_for_probe(annotations, *sample), expected);
}

void TestProjectLayers::report_rows_and_order()
{
    m_manager->add_annotation(zone(QStringLiteral("Cuisine"), QRectF(0, 0, 50, 50)));
    const auto sv10 = probe(QStringLiteral("sv"), QStringLiteral("SV10"), QPointF(10, 10));
    const auto sample = probe(QStringLiteral("prelevement"), QStringLiteral("1"), QPointF(500, 500));
    sample->result = QStringLiteral("Positif");
    sample->comment = QStringLiteral("Dalle de sol");
    const auto sv2 = probe(QStringLiteral("sv"), QStringLiteral("SV2"));
    const auto sd5 = probe(QStringLiteral("sd"), QStringLiteral("SD5"));
    // A type code without a known label must still get a row, under "Inconnu".
    const auto odd = probe(QStringLiteral("xx"), QStringLiteral("7"));
    const auto sample10 = probe(QStringLiteral("prelevement"), QStringLiteral("10"));
    const auto sample2 = probe(QStringLiteral("prelevement"), QStringLiteral("2"));
    for (const auto &record : { sv10, sample, sv2, sd5, odd, sample10, sample2 })
        m_manager->add_annotation(record);
    m_manager->add_annotation(zpso({ sample->id }));

    // Nine records were added but seven rows are expected: the zone and the ZPSO get none.
    const ProbeReport rows = m_manager->get_probes_for_report();

    QStringList order;
    for (const ProbeReportRow &row : rows)
        order << row.type_str + QLatin1Char(' ') + row.id_text;
    // Rows sort by displayed label, then by number as a number. Sorting by stored code would put
    // "xx" last, and plain text order would put 10 before 2 and SV10 before SV2.
    QCOMPARE(order,
        (QStringList { "Inconnu 7", QStringLiteral("Prélèvement 1"), QStringLiteral("Prélèvement 2"),
            QStringLiteral("Prélèvement 10"), "Sondage Destructif SD5", "Sondage Visuel SV2", "Sondage Visuel SV10" }));

    const ProbeReportRow expected_sample { sample->id, QStringLiteral("1"), QStringLiteral("Prélèvement"),
        QStringLiteral("Positif"), QStringLiteral("1"), QStringLiteral("Dalle de sol"), QStringLiteral("N/A") };
    QCOMPARE(rows.at(1), expected_sample);
    // The last row is SV10, at (10,10) inside the 50 by 50 kitchen zone. Its result was never set,
    // which the report shows as a fixed text.
    QCOMPARE(rows.back().zone, QStringLiteral("Cuisine"));
    QCOMPARE(rows.back().result, QStringLiteral("Non analysé"));
}

void TestProjectLayers::report_lists_grouped_records()
{
    const auto top = probe(QStringLiteral("prelevement"), QStringLiteral("3"));
    const auto grouped = probe(QStringLiteral("prelevement"), QStringLiteral("2"));
    // Numbers fall as nesting deepens, so the expected order 1, 2, 3 is the reverse of insertion.
    // It holds only if groups are flattened before sorting.
    const auto nested = probe(QStringLiteral("prelevement"), QStringLiteral("1"));
    m_manager->add_annotation(top);
    m_manager->add_annotation(GroupModel::from_members({ grouped, GroupModel::from_members({ nested }) }));

    // Grouped samples are analysed like the others, at any depth of grouping.
    const ProbeReport rows = m_manager->get_probes_for_report();
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows.at(0).id, nested->id);
    QCOMPARE(rows.at(1).id, grouped->id);
    QCOMPARE(rows.at(2).id, top->id);
}

void TestProjectLayers::add_and_remove_annotation()
{
    const auto first = probe(QStringLiteral("prelevement"), QStringLiteral("1"));
    const auto second = probe(QStringLiteral("prelevement"), QStringLiteral("2"));
    m_service->add_annotation(first);
    m_service->add_annotation(second);
    QCOMPARE(ids_of(m_manager->annotations()), (QStringList { first->id, second->id }));

    // Removal goes by equality, so an equal copy removes the listed record.
    m_service->remove_annotation(first->deep_copy());
    QCOMPARE(ids_of(m_manager->annotations()), (QStringList { second->id }));
}

void TestProjectLayers::remove_annotation_of_a_record_not_in_the_list()
{
    const auto kept = probe(QStringLiteral("prelevement"), QStringLiteral("1"));
    m_manager->add_annotation(kept);
    // Differs from the listed record in its number, which is enough to make the two unequal.
    const auto stranger = kept->copy_with(Json { { "number", "2" } });

    m_service->remove_annotation(stranger);
    // A null record must be accepted and change nothing.
    m_service->remove_annotation(nullptr);
    QCOMPARE(ids_of(m_manager->annotations()), (QStringList { kept->id }));
    // Compares pointers, so the same object must still be listed, not an equal copy. The cast
    // gives QCOMPARE the same type on both sides.
    QCOMPARE(m_manager->annotations().front(), std::shared_ptr<AnnotationRecord>(kept));
}

void TestProjectLayers::find_layer_by_id()
{
    m_manager->set_layers({ LayerRecord::make_default(), layer("l2", "Calque 2"), layer("l2", "Doublon") });

    const LayerRecord *found = m_service->find_layer_by_id(QStringLiteral("l2"));
    QVERIFY(found);
    // Two layers share the id "l2"; the first in the list is returned.
    QCOMPARE(found->name, QStringLiteral("Calque 2"));
    // The very record of the list; it changes through the document.
    QCOMPARE(found, &m_manager->layers().at(1));
    // The pointer obtained earlier must show the new flag, so the edit has to happen in place and
    // not in a rebuilt list.
    m_manager->document().set_layer_visible(QStringLiteral("l2"), false);
    QCOMPARE(found->visible, false);

    QVERIFY(!m_service->find_layer_by_id(QStringLiteral("absent")));
    QCOMPARE(m_manager->find_layer_by_id(QStringLiteral("default")), &m_manager->layers().first());
}

void TestProjectLayers::remove_layer_and_contents()
{
    m_manager->set_layers({ LayerRecord::make_default(), layer("l2", "Calque 2"), layer("l3", "Calque 3") });
    const auto on_default = probe(QStringLiteral("prelevement"), QStringLiteral("1"));
    const auto without_layer = probe(QStringLiteral("prelevement"), QStringLiteral("2"), {}, QString());
    const auto on_l2 = probe(QStringLiteral("prelevement"), QStringLiteral("3"), {}, QStringLiteral("l2"));
    const auto on_l3 = probe(QStringLiteral("prelevement"), QStringLiteral("4"), {}, QStringLiteral("l3"));
    // The l2 record sits between others, so the check after removal also shows that the remaining
    // order is kept.
    m_manager->set_annotations({ on_default, on_l2, without_layer, on_l3 });
    const AnnotationList held_before = m_manager->annotations();

    m_manager->remove_layer_and_contents(QStringLiteral("l2"));
    QCOMPARE(ids_of(m_manager->annotations()), (QStringList { on_default->id, without_layer->id, on_l3->id }));
    QCOMPARE(m_manager->layers().size(), 2);
    QCOMPARE(m_manager->layers().at(1).id, QStringLiteral("l3"));
    QCOMPARE(held_before.size(), size_t(4)); // a new list, not an edit of the old one

    // A record without a layer belongs to the default layer.
    m_manager->remove_layer_and_contents(QStringLiteral("default"));
    QCOMPARE(ids_of(m_manager->annotations()), (QStringList { on_l3->id }));

    // An unknown layer id leaves the annotations as they were.
    m_manager->remove_layer_and_contents(QStringLiteral("absent"));
    QCOMPARE(ids_of(m_manager->annotations()), (QStringList { on_l3->id }));
}

void TestProjectLayers::remove_layer_drops_links_to_removed_records()
{
    m_manager->set_layers({ LayerRecord::make_default(), layer("l2", "Calque 2") });
    const auto removed = probe(QStringLiteral("prelevement"), QStringLiteral("1"), {}, QStringLiteral("l2"));
    const auto grouped = probe(QStringLiteral("prelevement"), QStringLiteral("2"));
    auto group = GroupModel::from_members({ grouped });
    // Only the group is on l2; its member stays on the default layer. Removing the group takes the
    // member with it, so links to the member must go too.
    group->layer_id = QStringLiteral("l2");
    const auto kept = probe(QStringLiteral("prelevement"), QStringLiteral("3"));
    const auto box = zpso({ removed->id, kept->id, grouped->id });
    // Goes with its layer although the probe it links to stays.
    const auto box_on_removed_layer = zpso({ kept->id }, QStringLiteral("l2"));
    m_manager->set_annotations({ removed, group, kept, box, box_on_removed_layer });

    m_manager->remove_layer_and_contents(QStringLiteral("l2"));

    QCOMPARE(ids_of(m_manager->annotations()), (QStringList { kept->id, box->id }));
    // Three links shrink to one. The check reads the test's own pointer, so the surviving record
    // itself must be edited, not replaced by a trimmed copy.
    QCOMPARE(box->linked_probe_ids, (QStringList { kept->id }));
}

void TestProjectLayers::layer_record_round_trip()
{
    const Json stored = Json::parse(R"({"id": "l2", "name": "Étage", "visible": false, "locked": true})");
    const std::optional<LayerRecord> record = LayerRecord::from_json(stored);
    QVERIFY(record);
    QCOMPARE(record->id, QStringLiteral("l2"));
    QCOMPARE(record->name, QStringLiteral("Étage"));
    QCOMPARE(record->visible, false);
    // Keys this version does not know are written back as they came.
    QCOMPARE(record->to_json().dump(), stored.dump());

    // The number has no fields and the empty object has no id, so both are skipped and one layer
    // of three entries remains.
    const LayerList list = layers_from_json(Json::array({ stored, 42, Json::object() }));
    QCOMPARE(list.size(), 1);
    QCOMPARE(layers_to_json(list), Json::array({ stored }));
    QCOMPARE(LayerRecord::make_default().to_json().dump(),
        std::string(R"({"id":"default","name":"Calque 1","visible":true})"));
}

void TestProjectLayers::layer_record_from_stored_values_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");

    QTest::newRow("missing flag is visible") << R"({"id": "a", "name": "N"})" << true << "N" << true;
    QTest::newRow("numeric flag 0") << R"({"id": "a", "name": "N", "visible": 0})" << true << "N" << false;
    QTest::newRow("text flag reads visible") << R"({"id": "a", "name": "N", "visible": "no"})" << true << "N" << true;
    // An unusable name becomes empty and the layer is kept, whereas an unusable id, as in the next
    // rows, rejects the whole record.
    QTest::newRow("name not text") << R"({"id": "a", "name": 3})" << true << "" << true;
    QTest::newRow("id not text") << R"({"id": 3, "name": "N"})" << false << "" << true;
    QTest::newRow("no id") << R"({"name": "N"})" << false << "" << true;
    QTest::newRow("not an object") << R"(["a"])" << false << "" << true;
}

void TestProjectLayers::layer_record_from_stored_values()
{
    QFETCH(QString, stored);
    QFETCH(bool, readable);
    QFETCH(QString, name);
    QFETCH(bool, visible);

    const std::optional<LayerRecord> record = LayerRecord::from_json(Json::parse(stored.toStdString()));
    QCOMPARE(record.has_value(), readable);
    // Rejected rows have no record to inspect, so their name and visible columns are mere fillers.
    if (record) {
        QCOMPARE(record->name, name);
        QCOMPARE(record->visible, visible);
    }
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QUORVIN_TEST_GUILESS_MAIN(TestProjectLayers)
#include "test_project_layers.moc"
