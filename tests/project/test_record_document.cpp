#include "project/record_document.h"
#include "support/test_registry.h"

#include "foundation/constants.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_document.h"
#include "project/record_links.h"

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

std::shared_ptr<AnnotationModel> doc_mark(const QString &id, const QString &type, const QString &number,
    const QStringList &links = {}, const QString &result = QStringLiteral("Non analysé"))
{
    auto record = doc_sample(id, number);
    record->probe_type = type;
    record->linked_probe_ids = links;
    record->result = result;
    return record;
}

std::shared_ptr<ZPSOModel> doc_box(const QString &id, const QStringList &links, const QString &text)
{
    auto record = std::make_shared<ZPSOModel>();
    record->id = id;
    record->linked_probe_ids = links;
    record->text = text;
    return record;
}

// The holder's look as "colour result" (the result of a ZPSO box, which has none, left out).
QString look_of(const RecordDocument &document, const QString &id)
{
    const auto record = document.find(id);
    if (!record)
        return QStringLiteral("gone");
    QString look = QString::fromStdString(record->get_field("color_hex").get<std::string>());
    if (record->has_field("result"))
        look += QLatin1Char(' ') + QString::fromStdString(record->get_field("result").get<std::string>());
    return look;
}

QString label_of(const RecordDocument &document, const QString &id)
{
    const auto record = document.find(id);
    return record ? QString::fromStdString(record->get_field(record_links::label_field(*record)).get<std::string>())
                  : QStringLiteral("gone");
}

void set_result(RecordDocument &document, const QString &id, const QString &result)
{
    document.update_fields(id, Json { { "result", result.toStdString() } });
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
    void looks_follow_the_linked_results_data();
    void looks_follow_the_linked_results();
    void made_labels_follow_renumbering_data();
    void made_labels_follow_renumbering();
    void rules_are_told_with_their_cause();
    void a_probe_cut_from_its_samples_keeps_no_result();
    void a_list_read_or_replaced_takes_its_looks_again();
    void records_past_the_item_limit_are_left_out_and_told_data();
    void records_past_the_item_limit_are_left_out_and_told();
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

void TestRecordDocument::looks_follow_the_linked_results_data()
{
    // Samples s0, s1, ... (linked in this order) are given these results in one step; the holder
    // was made black with no result, or in its own colour "#0000ff".
    QTest::addColumn<QString>("holder"); // "sv", "sd", "zpso", "lone sv" (no links), "sample"
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("look");
    const QString pos = QStringLiteral("Positif");
    const QString neg = QStringLiteral("Négatif");
    const QString none = QStringLiteral("Non analysé");
    QTest::newRow("sv: negative, positive") << "sv" << QStringList { neg, pos } << "#FF0000 Positif";
    QTest::newRow("sv: positive, negative") << "sv" << QStringList { pos, neg } << "#FF0000 Positif";
    QTest::newRow("sv: negative, not analysed") << "sv" << QStringList { neg, none } << "#22c55e Négatif";
    QTest::newRow("sv: not analysed") << "sv" << QStringList { none, none } << "#000000 Non analysé";
    QTest::newRow("sv: empty result") << "sv" << QStringList { QString() } << "#000000 Non analysé";
    QTest::newRow("sd: positive") << "sd" << QStringList { none, pos } << "#FF0000 Positif";
    QTest::newRow("zpso: not analysed, positive") << "zpso" << QStringList { none, pos } << "#FF0000";
    QTest::newRow("zpso: negative, positive") << "zpso" << QStringList { neg, pos } << "#FF0000";
    QTest::newRow("zpso: not analysed, negative") << "zpso" << QStringList { none, neg } << "#22c55e";
    QTest::newRow("zpso: not analysed") << "zpso" << QStringList { none } << "#000000";
    QTest::newRow("zpso: every linked sample gone") << "zpso" << QStringList {} << "#000000";
    QTest::newRow("an unlinked probe keeps its own") << "lone sv" << QStringList { pos } << "#0000ff Non analysé";
    QTest::newRow("a sample keeps its own") << "sample" << QStringList { pos } << "#0000ff Non analysé";
}

void TestRecordDocument::looks_follow_the_linked_results()
{
    QFETCH(QString, holder);
    QFETCH(QStringList, results);
    QFETCH(QString, look);
    RecordDocument document;
    QStringList links { QStringLiteral("gone") }; // a link naming nothing is passed over
    for (int i = 0; i < results.size(); ++i) {
        links << QStringLiteral("s%1").arg(i);
        auto sample = doc_sample(links.last(), QString::number(i + 1));
        // The first sample sits in a group: it is analysed all the same.
        if (i == 0)
            document.insert_annotation(GroupModel::from_members({ sample }));
        else
            document.insert_annotation(sample);
    }
    std::shared_ptr<AnnotationRecord> record;
    if (holder == QLatin1String("zpso")) {
        auto box = doc_box(QStringLiteral("h"), links, QStringLiteral("ZPSO: 1"));
        box->color_hex = QStringLiteral("#0000ff"); // the remembered style's, which the results replace
        record = box;
    } else {
        const bool lone = holder == QLatin1String("lone sv");
        const QString type = holder == QLatin1String("sample") ? QStringLiteral("prelevement") : holder.right(2);
        auto mark = doc_mark(QStringLiteral("h"), type, QStringLiteral("SV: 1"), lone ? QStringList() : links);
        if (lone || type == QLatin1String("prelevement"))
            mark->color_hex = QStringLiteral("#0000ff");
        record = mark;
    }
    document.insert_annotation(record);
    {
        RecordDocument::Batch step(document);
        for (int i = 0; i < results.size(); ++i)
            set_result(document, QStringLiteral("s%1").arg(i), results[i]);
    }
    QCOMPARE(look_of(document, QStringLiteral("h")), look);

    // Results taken back leave no red or green behind.
    for (int i = 0; i < results.size(); ++i)
        set_result(document, QStringLiteral("s%1").arg(i), QStringLiteral("Non analysé"));
    if (record_links::derives_look(*record))
        QCOMPARE(look_of(document, QStringLiteral("h")).left(7), QStringLiteral("#000000"));
    else
        QCOMPARE(look_of(document, QStringLiteral("h")), look);
}

void TestRecordDocument::made_labels_follow_renumbering_data()
{
    // Samples "1" (s1, grouped), "2" (s2), "3" (s3); the probe p ("SV: 1, 2") links s1 and s2; the
    // box b links s3 and p. The edit then renumbers, or moves, a sample.
    QTest::addColumn<QString>("box_text");
    QTest::addColumn<QString>("edit"); // "id field value"
    QTest::addColumn<QString>("probe_label");
    QTest::addColumn<QString>("box_label");
    QTest::newRow("a grouped sample renumbered") << "ZPSO: 3, SV: 1, 2"
                                                 << "s1 number 10"
                                                 << "SV: 2, 10"
                                                 << "ZPSO: 3, SV: 2, 10";
    QTest::newRow("a sample named by the box") << "ZPSO: 3, SV: 1, 2"
                                               << "s3 number 0"
                                               << "SV: 1, 2"
                                               << "ZPSO: 0, SV: 1, 2";
    QTest::newRow("a label the user wrote") << "Zone du hall"
                                            << "s1 number 10"
                                            << "SV: 2, 10"
                                            << "Zone du hall";
    QTest::newRow("a sample moved only") << "ZPSO: murs"
                                         << "s3 start_pos 50"
                                         << "SV: 1, 2"
                                         << "ZPSO: murs";
}

void TestRecordDocument::made_labels_follow_renumbering()
{
    QFETCH(QString, box_text);
    QFETCH(QString, edit);
    QFETCH(QString, probe_label);
    QFETCH(QString, box_label);
    RecordDocument document;
    auto group = GroupModel::from_members({ doc_sample(QStringLiteral("s1"), QStringLiteral("1")) });
    group->id = QStringLiteral("g");
    document.insert_annotation(group);
    document.insert_annotation(doc_sample(QStringLiteral("s2"), QStringLiteral("2")));
    document.insert_annotation(doc_sample(QStringLiteral("s3"), QStringLiteral("3")));
    document.insert_annotation(doc_mark(QStringLiteral("p"), QStringLiteral("sv"), QStringLiteral("SV: 1, 2"),
        { QStringLiteral("s1"), QStringLiteral("s2") }));
    document.insert_annotation(doc_box(QStringLiteral("b"), { QStringLiteral("s3"), QStringLiteral("p") }, box_text));

    const QStringList parts = edit.split(QLatin1Char(' '));
    const std::string field = parts[1].toStdString();
    const Json value = field == "number" ? Json(parts[2].toStdString()) : Json::array({ parts[2].toDouble(), 0.0 });
    const Json former = document.find(parts[0])->get_field(field);
    document.update_fields(parts[0], Json { { field, value } });
    QCOMPARE(label_of(document, QStringLiteral("p")), probe_label);
    QCOMPARE(label_of(document, QStringLiteral("b")), box_label);

    // The edit written back brings the labels back.
    document.update_fields(parts[0], Json { { field, former } });
    QCOMPARE(label_of(document, QStringLiteral("p")), QStringLiteral("SV: 1, 2"));
    QCOMPARE(label_of(document, QStringLiteral("b")), box_text);
}

void TestRecordDocument::rules_are_told_with_their_cause()
{
    RecordDocument document;
    document.insert_annotation(doc_sample(QStringLiteral("s"), QStringLiteral("4")));
    document.insert_annotation(doc_mark(QStringLiteral("p"), QStringLiteral("sd"), QStringLiteral("SD: 4"), { "s" }));
    DocumentBatchLog log;
    document.add_listener(&log);
    document.update_fields(QStringLiteral("s"), Json { { "number", "5" }, { "result", "Positif" } });
    // One batch: the sample, then the probe that followed it.
    QCOMPARE(log.batches, QStringList { QStringLiteral("fields annotations: s,p") });
    QCOMPARE(label_of(document, QStringLiteral("p")), QStringLiteral("SD: 5"));
    QCOMPARE(look_of(document, QStringLiteral("p")), QStringLiteral("#FF0000 Positif"));
    document.remove_listener(&log);
}

void TestRecordDocument::a_probe_cut_from_its_samples_keeps_no_result()
{
    RecordDocument document;
    document.insert_annotation(doc_sample(QStringLiteral("s"), QStringLiteral("1")));
    set_result(document, QStringLiteral("s"), QStringLiteral("Positif"));
    document.insert_annotation(doc_mark(QStringLiteral("p"), QStringLiteral("sv"), QStringLiteral("SV: 1"), { "s" }));
    document.insert_annotation(doc_box(QStringLiteral("b"), { "s" }, QStringLiteral("ZPSO: 1")));
    QCOMPARE(look_of(document, QStringLiteral("p")), QStringLiteral("#FF0000 Positif"));
    QCOMPARE(look_of(document, QStringLiteral("b")), QStringLiteral("#FF0000"));

    // The sample deleted: nothing is linked, nothing is red.
    std::vector<record_links::LinkState> cut;
    std::shared_ptr<AnnotationRecord> sample;
    {
        RecordDocument::Batch step(document);
        cut = record_links::cut_links(document, { QStringLiteral("s") });
        sample = document.take_annotation(QStringLiteral("s"));
    }
    QCOMPARE(label_of(document, QStringLiteral("p")), QStringLiteral("SV: "));
    QCOMPARE(look_of(document, QStringLiteral("p")), QStringLiteral("#000000 Non analysé"));
    QCOMPARE(look_of(document, QStringLiteral("b")), QStringLiteral("#000000"));

    // And back: the links, the labels and the looks as they were.
    {
        RecordDocument::Batch step(document);
        document.insert_annotation(sample, 0);
        record_links::restore_links(document, cut);
    }
    QCOMPARE(label_of(document, QStringLiteral("p")), QStringLiteral("SV: 1"));
    QCOMPARE(look_of(document, QStringLiteral("p")), QStringLiteral("#FF0000 Positif"));
    QCOMPARE(look_of(document, QStringLiteral("b")), QStringLiteral("#FF0000"));
}

void TestRecordDocument::a_list_read_or_replaced_takes_its_looks_again()
{
    // A file written while a probe's colour and result lagged behind its sample's.
    auto sample = doc_sample(QStringLiteral("s"), QStringLiteral("1"));
    sample->result = QStringLiteral("Négatif");
    auto probe = doc_mark(
        QStringLiteral("p"), QStringLiteral("sv"), QStringLiteral("SV: 9"), { "s" }, QStringLiteral("Positif"));
    probe->color_hex = QStringLiteral("#FF0000");
    auto box = doc_box(QStringLiteral("b"), { "p" }, QStringLiteral("ZPSO: 7"));
    box->color_hex = QStringLiteral("#123456");
    RecordDocument document;
    document.reset_annotations({ box, sample, probe });
    QCOMPARE(look_of(document, QStringLiteral("p")), QStringLiteral("#22c55e Négatif"));
    QCOMPARE(look_of(document, QStringLiteral("b")), QStringLiteral("#22c55e"));
    // Labels are kept as read: only a change of a number makes them again.
    QCOMPARE(label_of(document, QStringLiteral("p")), QStringLiteral("SV: 9"));
    QCOMPARE(label_of(document, QStringLiteral("b")), QStringLiteral("ZPSO: 7"));
}

void TestRecordDocument::records_past_the_item_limit_are_left_out_and_told_data()
{
    // Samples fill the list up to `samples`, then a group of `members` samples, then one sample.
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QStringList>("left_out");
    QTest::newRow("all fit") << 4995 << 2 << 4997 << QStringList {};
    QTest::newRow("the last fills the canvas") << 4996 << 2 << 4998 << QStringList {};
    QTest::newRow("a group and its members past the limit") << 4998 << 2 << 4999 << QStringList { "g" };
    QTest::newRow("three samples past the limit") << 5002 << 0 << 5000 << QStringList { "s5000", "s5001", "last" };
}

void TestRecordDocument::records_past_the_item_limit_are_left_out_and_told()
{
    QFETCH(int, samples);
    QFETCH(int, members);
    QFETCH(int, kept);
    QFETCH(QStringList, left_out);
    Json entries = Json::array();
    for (int i = 0; i < samples; ++i)
        entries.push_back(doc_sample(QStringLiteral("s%1").arg(i), QString::number(i + 1))->to_tagged_json());
    if (members > 0) {
        std::vector<std::shared_ptr<AnnotationRecord>> held;
        for (int i = 0; i < members; ++i)
            held.push_back(doc_sample(QStringLiteral("m%1").arg(i)));
        auto group = GroupModel::from_members(held);
        group->id = QStringLiteral("g");
        entries.push_back(group->to_tagged_json());
    }
    entries.push_back(doc_sample(QStringLiteral("last"))->to_tagged_json());
    const Json document { { "version", "2.3.3" }, { "annotations", entries } };

    const project_document::LoadedProject loaded = project_document::build_loaded_project(document);
    QCOMPARE(int(loaded.annotations.size()), kept);
    QStringList told;
    for (const project_document::LoadError &error : loaded.errors) {
        told << error.id;
        QVERIFY2(error.error.contains(QString::number(MAX_SCENE_ITEMS)), qPrintable(error.error));
    }
    QCOMPARE(told, left_out);
    if (!left_out.isEmpty())
        QVERIFY(project_document::load_error_summary(loaded).contains(QStringLiteral("annotation(s)")));
}

QUORVIN_TEST_MAIN(TestRecordDocument)
#include "test_record_document.moc"
