/*
 * Checks how answers given in the results dialog reach the sample records, the colours on the
 * scene and the undo history. A typical test builds a ResultsBench, adds records to the project,
 * rebuilds the scene, installs an answer and calls update_amiante_results(), which opens the
 * dialog and runs that answer inside it. The answer has to be installed before the call. Outcomes
 * are read from the record pointers the test kept and through the scene items found by id.
 */
#include "annotator/amiante_results_dialog.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_zpso_item.h"
#include "annotator/probe_results_service.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QTabBar>
#include <QTest>

namespace {

constexpr const char *RED = "#FF0000";
constexpr const char *GREEN = "#22c55e";
constexpr const char *BLACK = "#000000";

// The real main window with samples, probes and ZPSO boxes on the annotation scene; the
// results dialog is answered by the test.
struct ResultsBench
{
    MainWindowFixture f;
    // The two references are bound from f.context, so f has to stay declared above them: members
    // are initialised in declaration order.
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    ProbeResultsService &service = *f.context.probe_results_service;
    QStringList dialog_labels;
    QList<bool> dialog_ticks;
    int dialogs = 0;

    ResultsBench() { f.window->tab_bar->setCurrentIndex(1); }

    // Returns the same pointer the project was given, so a test can see what the service writes to
    // the record. The colour starts black whatever the result; a test that needs a matching colour
    // sets it afterwards.
    std::shared_ptr<AnnotationModel> mark(const QString &id, const QString &number, const QString &result,
        const QString &type = QStringLiteral("prelevement"), const QStringList &links = {})
    {
        auto record = std::make_shared<AnnotationModel>();
        record->id = id;
        record->probe_type = type;
        record->number = number;
        record->result = result;
        record->color_hex = QString::fromLatin1(BLACK);
        record->linked_probe_ids = links;
        // The number of records already in the project spaces the marks out: the first starts at x
        // = 100, the third at 100 + 60 * 2 = 220. Each ends 40 further right, before the next one
        // begins.
        record->start_pos = QPointF(100 + 60 * f.pm.annotations().size(), 100);
        record->end_pos = record->start_pos + QPointF(40, 0);
        record->end_positions = { record->end_pos };
        f.pm.add_annotation(record);
        return record;
    }
    // Links are record ids, not sample numbers, so they must match the ids given to mark(). No
    // colour is set here; the tests expect it to follow from the linked samples.
    std::shared_ptr<ZPSOModel> zpso(const QStringList &links)
    {
        auto box = std::make_shared<ZPSOModel>();
        box->id = QStringLiteral("zpso");
        box->text = QStringLiteral("ZPSO: 1, 2");
        box->linked_probe_ids = links;
        box->start_pos = box->position = QPointF(300, 300);
        f.pm.add_annotation(box);
        return box;
    }
    void show_records() { f.window->rebuild_scene_from_models(); }

    // Answers the next dialog: the boxes at these indices are set to `ticked[i]`.
    void answer(const QList<bool> &ticked, bool accept = true)
    {
        // Decides how the dialog ends, separately from the ticks: with `accept` false the boxes
        // are still changed, but the dialog counts as cancelled.
        f.boxes.dialog_result = accept ? QDialog::Accepted : QDialog::Rejected;
        // The list is captured by value because the handler runs after answer() has returned. It
        // stays installed until the next answer() replaces it.
        f.boxes.on_dialog = [this, ticked](QDialog &dialog) {
            ++dialogs;
            // A cast to a reference throws std::bad_cast if another kind of dialog opens, so the
            // wrong dialog cannot pass unnoticed.
            auto &results = dynamic_cast<AmianteResultsDialog &>(dialog);
            dialog_labels.clear();
            dialog_ticks.clear();
            // Label and tick are noted before the box is changed, so dialog_ticks holds the state
            // the dialog opened with. Boxes past the end of `ticked` are left as they are;
            // answer({}) changes none.
            for (int i = 0; i < results.check_boxes().size(); ++i) {
                QCheckBox *box = results.check_boxes()[i];
                dialog_labels << box->text();
                dialog_ticks << box->isChecked();
                if (i < ticked.size())
                    box->setChecked(ticked[i]);
            }
        };
    }
    QString item_colour(const QString &id) const
    {
        // An id without a matching item gives an empty string, which equals none of the colour
        // constants, so a missing item fails the comparison instead of crashing the test.
        auto *item = dynamic_cast<BaseAnnotationItem *>(find_annotation_item(f.context.scene, id));
        return item ? item->model()->get_field("color_hex").get<std::string>().c_str() : QString();
    }
};

} // namespace

// QtTest runs the private slots as tests and uses a slot ending in _data to fill the table for its
// namesake. Since the class is declared in a .cpp, its moc output has to be included at the end.
class TestProbeResults : public QObject
{
    Q_OBJECT

private slots:
    void without_samples_the_user_is_told();
    void dialog_lists_the_report();
    void ticks_decide_the_results_data();
    void ticks_decide_the_results();
    void one_step_recolours_linked_probes_and_zpso_and_undoes_whole();
    void unchanged_answers_or_cancel_add_no_entry();
    void records_sharing_a_number_get_their_own_result();
    void grouped_samples_take_their_result();
};

void TestProbeResults::without_samples_the_user_is_told()
{
    ResultsBench b;
    auto text = std::make_shared<TextModel>();
    b.f.pm.add_annotation(text);
    // Installed although no dialog is expected: if one did open, `dialogs` would become 1 and the
    // count check below would fail.
    b.answer({});
    QVERIFY(!b.service.update_amiante_results());
    QCOMPARE(b.dialogs, 0);
    QCOMPARE(b.f.boxes.requests().size(), 1);
    QCOMPARE(b.f.boxes.requests().first().title, QStringLiteral("Action impossible"));
    QCOMPARE(b.f.boxes.requests().first().text, QStringLiteral("Aucun prélèvement à mettre à jour."));
    QVERIFY(!b.history.can_undo());
    // Without its services the service does nothing at all.
    QVERIFY(!ProbeResultsService(nullptr).update_amiante_results());
}

void TestProbeResults::dialog_lists_the_report()
{
    ResultsBench b;
    // The records go in opposite to the expected order, and a plain text sort would put "10"
    // before "2", so only a natural sort passes.
    b.mark("sv", "SV: 1", "Non analysé", "sv");
    b.mark("s10", "10", "Positif");
    b.mark("s2", "2", "Négatif");
    b.show_records();
    b.answer({}, false);
    QVERIFY(!b.service.update_amiante_results());
    // Samples first, in natural order, then the visual probe; ticked where "Positif".
    QCOMPARE(b.dialog_labels, (QStringList { "2", "10", "SV: 1" }));
    QCOMPARE(b.dialog_ticks, (QList<bool> { false, true, false }));
    QCOMPARE(b.f.boxes.dialog_titles(), QStringList { "Saisir les Résultats Amiante" });
}

void TestProbeResults::ticks_decide_the_results_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("colour");
    // The previous result does not affect the outcome: ticked gives "Positif" and red, unticked
    // gives "Négatif" and green. Accepting with an unanalysed sample left unticked therefore
    // records it as negative.
    QTest::newRow("not analysed ticked") << "Non analysé" << true << "Positif" << RED;
    QTest::newRow("negative ticked") << "Négatif" << true << "Positif" << RED;
    QTest::newRow("positive unticked") << "Positif" << false << "Négatif" << GREEN;
    QTest::newRow("not analysed unticked") << "Non analysé" << false << "Négatif" << GREEN;
}

void TestProbeResults::ticks_decide_the_results()
{
    QFETCH(QString, before);
    QFETCH(bool, ticked);
    QFETCH(QString, after);
    QFETCH(QString, colour);
    ResultsBench b;
    const auto one = b.mark("s1", "1", before);
    b.show_records();
    b.answer({ ticked });
    QVERIFY(b.service.update_amiante_results());
    QCOMPARE(one->result, after);
    QCOMPARE(one->color_hex, colour);
    QCOMPARE(b.item_colour("s1"), colour);
    QVERIFY(b.history.can_undo());
}

void TestProbeResults::one_step_recolours_linked_probes_and_zpso_and_undoes_whole()
{
    ResultsBench b;
    const auto one = b.mark("s1", "1", "Non analysé");
    const auto two = b.mark("s2", "2", "Négatif");
    // mark() left samples 2 and 3 black, so their colours are set to agree with their results. The
    // red of sample 3 is also what the undo must bring back.
    two->color_hex = QString::fromLatin1(GREEN);
    const auto three = b.mark("s3", "3", "Positif");
    three->color_hex = QString::fromLatin1(RED);
    const auto sv = b.mark("sv", "SV: 1", "Non analysé", "sv", { "s1" });
    const auto box = b.zpso({ "s1", "s2" });
    b.show_records();
    QCOMPARE(sv->color_hex, QString::fromLatin1(BLACK));
    // Sample 1 is not analysed and sample 2 is negative; together they make the box green.
    QCOMPARE(box->color_hex, QString::fromLatin1(GREEN));
    // Report order: 1, 2, 3, SV: 1. Sample 1 becomes positive, 3 negative; SV stays unticked.
    b.answer({ true, false, false, false });
    QVERIFY(b.service.update_amiante_results());
    QCOMPARE(one->color_hex, QString::fromLatin1(RED));
    QCOMPARE(three->color_hex, QString::fromLatin1(GREEN));
    // The probe's own box stayed unticked, so its red comes from linked sample 1. For the ZPSO box
    // one positive link out of two is enough, although sample 2 is still negative.
    QCOMPARE(b.item_colour("sv"), QString::fromLatin1(RED));
    QCOMPARE(b.item_colour("zpso"), QString::fromLatin1(RED));

    // Results, sample colours and colours derived from links must all return in this single undo.
    // Had the recolouring been a separate entry, can_undo() would still be true afterwards.
    QVERIFY(b.history.undo());
    QVERIFY(!b.history.can_undo()); // one step
    QCOMPARE(one->result, QStringLiteral("Non analysé"));
    QCOMPARE(one->color_hex, QString::fromLatin1(BLACK));
    QCOMPARE(three->result, QStringLiteral("Positif"));
    QCOMPARE(three->color_hex, QString::fromLatin1(RED));
    QCOMPARE(b.item_colour("sv"), QString::fromLatin1(BLACK));
    QCOMPARE(b.item_colour("zpso"), QString::fromLatin1(GREEN));

    QVERIFY(b.history.redo());
    QCOMPARE(b.item_colour("s1"), QString::fromLatin1(RED));
    QCOMPARE(b.item_colour("sv"), QString::fromLatin1(RED));
    QCOMPARE(b.item_colour("zpso"), QString::fromLatin1(RED));
}

void TestProbeResults::unchanged_answers_or_cancel_add_no_entry()
{
    ResultsBench b;
    const auto one = b.mark("s1", "1", "Positif");
    b.mark("s2", "2", "Négatif");
    b.show_records();
    // These ticks match what the records already hold, so even an accepted dialog returns false.
    // The count of 1 below shows that the dialog did open.
    b.answer({ true, false });
    QVERIFY(!b.service.update_amiante_results());
    QCOMPARE(b.dialogs, 1);
    QCOMPARE(b.dialog_labels, (QStringList { "1", "2" }));
    QVERIFY(!b.history.can_undo());
    // Both answers differ from the stored results this time, so only the rejection keeps them from
    // being applied.
    b.answer({ false, true }, false);
    QVERIFY(!b.service.update_amiante_results());
    QCOMPARE(one->result, QStringLiteral("Positif"));
    QVERIFY(!b.history.can_undo());
}

void TestProbeResults::records_sharing_a_number_get_their_own_result()
{
    ResultsBench b;
    const auto first = b.mark("a", "3", "Non analysé");
    const auto second = b.mark("b", "3", "Non analysé");
    b.show_records();
    // Both boxes are labelled "3", so the label cannot tell which record is meant. The first box
    // must belong to the record added first: `a` becomes positive and `b` negative.
    b.answer({ true, false });
    QVERIFY(b.service.update_amiante_results());
    QCOMPARE(b.dialog_labels, (QStringList { "3", "3" }));
    QCOMPARE(first->result, QStringLiteral("Positif"));
    QCOMPARE(second->result, QStringLiteral("Négatif"));
    QCOMPARE(b.item_colour("a"), QString::fromLatin1(RED));
    QCOMPARE(b.item_colour("b"), QString::fromLatin1(GREEN));
}

void TestProbeResults::grouped_samples_take_their_result()
{
    ResultsBench b;
    b.mark("s1", "1", "Non analysé");
    // Built by hand because mark() would add the sample to the project as a record of its own;
    // here it must get there only as a member of the group.
    auto grouped = std::make_shared<AnnotationModel>();
    grouped->id = QStringLiteral("g1");
    grouped->probe_type = QStringLiteral("prelevement");
    grouped->number = QStringLiteral("2");
    grouped->result = QStringLiteral("Non analysé");
    grouped->color_hex = QString::fromLatin1(BLACK);
    b.f.pm.add_annotation(GroupModel::from_members({ grouped }));
    // The link names the member's id, not the group's, so the box's colour depends on finding
    // samples inside groups.
    b.zpso({ "g1" });
    b.show_records();
    b.answer({ false, true });
    QVERIFY(b.service.update_amiante_results());
    QCOMPARE(b.dialog_labels, (QStringList { "1", "2" }));
    QCOMPARE(grouped->result, QStringLiteral("Positif"));
    QCOMPARE(b.item_colour("g1"), QString::fromLatin1(RED));
    // The box linked to the grouped sample follows its result, and comes back with the undo.
    QCOMPARE(b.item_colour("zpso"), QString::fromLatin1(RED));
    QVERIFY(b.history.undo());
    QCOMPARE(grouped->result, QStringLiteral("Non analysé"));
    QCOMPARE(b.item_colour("g1"), QString::fromLatin1(BLACK));
    // The only linked sample is unanalysed again, which means black; a negative sample among the
    // links would have meant green.
    QCOMPARE(b.item_colour("zpso"), QString::fromLatin1(BLACK));
}

QUORVIN_TEST_MAIN(TestProbeResults)
#include "test_probe_results.moc"
