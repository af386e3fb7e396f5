#include "project/record_document.h"
#include "support/test_registry.h"

#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_document.h"

#include <QtTest>

namespace {

// Every batch the document tells, as text lines "kind part: ids".
struct DocumentBatchLog : DocumentListener
{
    QStringList batches;
    void document_changed(const DocumentChangeBatch &batch) override
    {
        QStringList lines;
        for (const DocumentChange &change : batch.changes()) {
            static const char *kinds[] = { "added", "removed", "fields", "order", "visibility", "layers", "reset" };
            static const char *parts[] = { "annotations", "plan", "layers" };
            lines << QStringLiteral("%1 %2: %3")
                         .arg(QLatin1String(kinds[int(change.kind)]), QLatin1String(parts[int(change.part)]),
                             change.ids.join(QLatin1Char(',')));
        }
        batches << lines.join(QStringLiteral("; "));
    }
};

std::shared_ptr<AnnotationModel> doc_sample(const QString &id, const QString &number = QStringLiteral("1"))
{
    auto record = std::make_shared<AnnotationModel>();
    record->id = id;
    record->number = number;
    return record;
}

std::shared_ptr<TextModel> doc_text(const QString &id)
{
    auto record = std::make_shared<TextModel>();
    record->id = id;
    return record;
}

// a, then group g holding b and the nested group h holding c, then d.
void fill_document(RecordDocument &document)
{
    auto nested = GroupModel::from_members({ doc_sample(QStringLiteral("c")) });
    nested->id = QStringLiteral("h");
    auto group = GroupModel::from_members({ doc_text(QStringLiteral("b")), nested });
    group->id = QStringLiteral("g");
    document.insert_annotation(doc_sample(QStringLiteral("a")));
    document.insert_annotation(group);
    document.insert_annotation(doc_text(QStringLiteral("d")));
}

} // namespace

class TestRecordDocument : public QObject
{
    Q_OBJECT

private slots:
    void index_reaches_every_depth();
    void changes_and_their_events_data();
    void changes_and_their_events();
    void a_batch_is_told_once();
    void edits_the_reader_would_refuse_are_found_data();
    void edits_the_reader_would_refuse_are_found();
    void a_file_naming_a_missing_layer_is_mended();
};

void TestRecordDocument::index_reaches_every_depth()
{
    RecordDocument document;
    fill_document(document);
    QCOMPARE(document.top_level_ids(), (QStringList { "a", "g", "d" }));
    QCOMPARE(document.top_level_of(QStringLiteral("c")), QStringLiteral("g"));
    QCOMPARE(document.group_of(QStringLiteral("c"))->id, QStringLiteral("h"));
    QVERIFY(document.find(QStringLiteral("c")) && !document.find_top_level(QStringLiteral("c")));
    QCOMPARE(document.place_of(QStringLiteral("d")), 2);
    QCOMPARE(document.held_ids().size(), 6);

    // A member taken out leaves the index, a group replaced brings its new members in.
    document.take_annotation(QStringLiteral("c"));
    QVERIFY(!document.holds(QStringLiteral("c")));
    QVERIFY(document.find(QStringLiteral("h")));
    auto other = GroupModel::from_members({ doc_sample(QStringLiteral("e")) });
    other->id = QStringLiteral("g");
    QVERIFY(document.replace_annotation(QStringLiteral("g"), other));
    QVERIFY(!document.holds(QStringLiteral("b")) && !document.holds(QStringLiteral("h")));
    QCOMPARE(document.top_level_of(QStringLiteral("e")), QStringLiteral("g"));
    // A group whose members are written anew through its fields is indexed anew too.
    QVERIFY(document.update_fields(QStringLiteral("g"),
        Json { { "child_models", Json::array({ doc_sample(QStringLiteral("f"))->to_json() }) } }));
    QVERIFY(!document.holds(QStringLiteral("e")) && document.holds(QStringLiteral("f")));
    QCOMPARE(document.place_of(QStringLiteral("g")), 1);
}

void TestRecordDocument::changes_and_their_events_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("add at a place") << "add x 1" << "added annotations: x" << QStringList { "a", "x", "g", "d" };
    QTest::newRow("remove top-level") << "take a" << "removed annotations: a" << QStringList { "g", "d" };
    QTest::newRow("remove a nested member") << "take c" << "fields annotations: h" << QStringList { "a", "g", "d" };
    QTest::newRow("update a nested member") << "update c" << "fields annotations: c" << QStringList { "a", "g", "d" };
    QTest::newRow("update changing nothing") << "update-none c" << "" << QStringList { "a", "g", "d" };
    QTest::newRow("reorder") << "reorder d a" << "order annotations: d,a" << QStringList { "d", "a", "g" };
    QTest::newRow("layer hidden") << "hide default" << "visibility layers: default" << QStringList { "a", "g", "d" };
    QTest::newRow("layer removed") << "drop-layer default" << "layers layers: default" << QStringList { "a", "g", "d" };
}

void TestRecordDocument::changes_and_their_events()
{
    QFETCH(QString, change);
    QFETCH(QString, told);
    QFETCH(QStringList, order);
    RecordDocument document;
    fill_document(document);
    document.insert_layer(LayerRecord::make_default());
    DocumentBatchLog log;
    document.add_listener(&log);

    const QStringList words = change.split(QLatin1Char(' '));
    const QString &verb = words[0];
    if (verb == QLatin1String("add"))
        document.insert_annotation(doc_sample(words[1]), words[2].toInt());
    else if (verb == QLatin1String("take"))
        QVERIFY(document.take_annotation(words[1]));
    else if (verb == QLatin1String("update"))
        QVERIFY(document.update_fields(words[1], Json { { "number", "7" }, { "unknown", 1 } }));
    else if (verb == QLatin1String("update-none"))
        QVERIFY(!document.update_fields(words[1], Json { { "unknown", 1 } }));
    else if (verb == QLatin1String("reorder"))
        document.reorder_annotations(words.mid(1));
    else if (verb == QLatin1String("hide"))
        QVERIFY(document.set_layer_visible(words[1], false));
    else if (verb == QLatin1String("drop-layer"))
        QVERIFY(document.remove_layer(words[1]));

    QCOMPARE(log.batches, told.isEmpty() ? QStringList() : QStringList { told });
    QCOMPARE(document.top_level_ids(), order);
    document.remove_listener(&log);
}

void TestRecordDocument::a_batch_is_told_once()
{
    RecordDocument document;
    fill_document(document);
    DocumentBatchLog log;
    document.add_listener(&log);
    {
        RecordDocument::Batch outer(document);
        document.take_annotations({ QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("c") });
        {
            RecordDocument::Batch inner(document);
            document.insert_annotation(doc_sample(QStringLiteral("y")));
            document.insert_annotation(doc_sample(QStringLiteral("z")));
        }
        QVERIFY(log.batches.isEmpty());
    }
    QCOMPARE(log.batches,
        QStringList { "fields annotations: h; removed annotations: a,d; added annotations: y,z" });
    document.remove_listener(&log);
}

void TestRecordDocument::edits_the_reader_would_refuse_are_found_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");

    QTest::newRow("line style outside the table") << "line_style" << "Pointillé" << true;
    QTest::newRow("line style of the table") << "line_style" << "Pointillés" << false;
    QTest::newRow("arrow head outside the table") << "arrowhead_style" << "Flèche" << true;
    QTest::newRow("free text") << "comment" << "Pointillé" << false;
}

void TestRecordDocument::edits_the_reader_would_refuse_are_found()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, refused);
    auto record = doc_sample(QStringLiteral("a"));
    const std::optional<QString> why
        = record_layer::edit_refusal(*record, Json { { field.toStdString(), value.toStdString() } });
    QCOMPARE(why.has_value(), refused);
    if (why)
        QVERIFY2(why->contains(field), qPrintable(*why));
    // A ZPSO box takes any line style, as its reader does.
    auto box = std::make_shared<ZPSOModel>();
    box->position = QPointF(1, 1);
    QVERIFY(!record_layer::edit_refusal(*box, Json { { "line_style", "Pointillé" } }));
}

void TestRecordDocument::a_file_naming_a_missing_layer_is_mended()
{
    auto member = doc_text(QStringLiteral("m"));
    member->layer_id = QStringLiteral("gone");
    auto group = GroupModel::from_members({ member });
    group->layer_id = QStringLiteral("kept");
    auto lost = doc_sample(QStringLiteral("s"));
    lost->layer_id = QStringLiteral("gone");
    const Json document { { "version", "2.3.3" },
        { "layers", Json::array({ LayerRecord::make_default().to_json(), LayerRecord { "kept", "Calque 2", true, {} }.to_json() }) },
        { "plan_objects", Json::array() },
        { "annotations", Json::array({ lost->to_tagged_json(), group->to_tagged_json() }) } };

    const project_document::LoadedProject loaded = project_document::build_loaded_project(document);
    QCOMPARE(loaded.annotations.size(), std::size_t(2));
    QCOMPARE(static_cast<const AnnotationModel &>(*loaded.annotations[0]).layer_id, QStringLiteral("default"));
    const auto &read_group = static_cast<const GroupModel &>(*loaded.annotations[1]);
    QCOMPARE(read_group.layer_id, QStringLiteral("kept"));
    QCOMPARE(static_cast<const TextModel &>(*read_group.child_models[0]).layer_id, QStringLiteral("default"));
    QCOMPARE(loaded.mends.size(), 1);
    QVERIFY2(loaded.mends[0].contains(QStringLiteral("2 annotation(s)")) && loaded.mends[0].contains("gone"),
        qPrintable(loaded.mends[0]));
    QVERIFY(project_document::load_error_summary(loaded).contains(loaded.mends[0]));
}

QUORVIN_TEST_GUILESS_MAIN(TestRecordDocument)
#include "test_record_document.moc"
