/*
 * Plays editing steps on annotation marks through the real window and checks that the ZPSO box's
 * links, label and colour, and the stacking of the marks, still agree afterwards. GroupedMarks
 * builds the project, turns step words into menu and window actions, and reads the state back as
 * short strings from both the canvas and the project's record list. The table-driven test plays a
 * row's steps, compares those strings, then saves, reopens and compares again. The other two tests
 * build their own window: one draws samples by mouse, groups and copies them and answers the
 * dialogs, the other crops a group away and walks through undo and redo. Dialog answers have to be
 * set before the action that opens the dialog.
 */
#include "annotator/amiante_results_dialog.h"
#include "annotator/annotator_tab.h"
#include "annotator/clipboard_service.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_zpso_item.h"
#include "annotator/view_manager.h"
#include "annotator/zpso_dialog.h"
#include "editor/tools/tool_manager.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "support/annotation_records.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/patterned_image.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QAction>
#include <QCheckBox>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMenuBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The menu entry "Saisir les Résultats Amiante...".
void trigger_results_entry(MainWindowFixture &f)
{
    // Looks only at the actions placed directly on the menu bar, not inside submenus. If no text
    // matches exactly, nothing is triggered and no error is raised here, so a renamed entry shows
    // up later as results that did not change.
    for (QAction *action : f.window->menuBar()->actions()) {
        if (action->text() == QStringLiteral("Saisir les Résultats Amiante..."))
            action->trigger();
    }
}

// The real window over a project whose samples 1 and 2 are linked by a ZPSO box, with other
// marks stacked between and around them: a logo at the bottom, a text between the samples, a
// highlight and the box on top. The user's steps go through the window's actions; marks are
// named by letters so that the expected stackings read as the canvas shows them.
struct GroupedMarks
{
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the photo and project file live in this directory.
    QTemporaryDir dir;
    MainWindowFixture f;
    QGraphicsScene &scene = *f.context.scene;
    // Has to stay above s1 and s2, because their initialisers call sample(), which already inserts
    // into this table.
    QHash<QString, QString> names; // record id to name

    std::shared_ptr<AnnotationModel> s1 = sample("s1", "1", "Non analysé");
    std::shared_ptr<AnnotationModel> s2 = sample("s2", "2", "Négatif");
    QString group_id;

    // With grouped false the project starts as L s1 T s2 H Z, with the text between the samples;
    // with grouped true it starts as L [s1 s2] T H Z. Both samples are linked to the box either
    // way.
    explicit GroupedMarks(bool grouped)
    {
        f.window->tab_bar->setCurrentIndex(1);
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        write_file(photo, small_png());
        f.pm.set_current_image_path(photo);

        const auto logo = make_logo_record({ 60, 60 });
        const auto text = make_text(QStringLiteral("Cuisine"), { 150, 60 });
        const auto highlight = make_highlight_record(QRectF(40, 40, 200, 100));
        const auto box = make_zpso({ s1->id, s2->id }, { 300, 200 });
        // The text is written to agree with the two links, so the label checks start from a box
        // whose numbers and links match.
        box->text = QStringLiteral("ZPSO: 1, 2");
        name(logo, "L");
        name(text, "T");
        name(highlight, "H");
        name(box, "Z");
        // The order of this list is the stacking order, bottom first, so each insert below puts
        // its marks on top of the earlier ones.
        AnnotationList records { logo };
        if (grouped) {
            const auto group = GroupModel::from_members({ s1, s2 });
            group_id = group->id;
            records.insert(records.end(), { group, text });
        } else {
            records.insert(records.end(), { s1, text, s2 });
        }
        records.insert(records.end(), { highlight, box });
        f.pm.set_annotations(records);
        f.window->rebuild_scene_from_models();
        // Set after the marks are in place, so that the steps start from a project marked as
        // saved.
        f.pm.set_work_is_saved(true);
    }

    std::shared_ptr<AnnotationModel> sample(const char *id, const char *number, const char *result)
    {
        // The number also gives the position: sample 1 sits at (100, 100) and sample 2 at (200,
        // 100), so the two do not share a point.
        auto record = make_sample(QString::fromLatin1(number), { 100.0 * QString::fromLatin1(number).toInt(), 100 });
        record->id = QString::fromLatin1(id);
        // Read as UTF-8 because results such as "Négatif" hold an accent, which fromLatin1 would
        // turn into two wrong characters. The ids are plain ASCII, so fromLatin1 is enough for
        // them.
        record->result = QString::fromUtf8(result);
        names.insert(record->id, QString::fromLatin1(id));
        return record;
    }
    void name(const std::shared_ptr<AnnotationRecord> &record, const char *label)
    {
        names.insert(annotation_record_id(*record), QString::fromLatin1(label));
    }

    // Gives a group the names of its members in brackets, in member order and recursively, so s1
    // and s2 grouped read "[s1 s2]". Groups therefore need no entry in the name table, even when a
    // step creates them. A record that is not in the table reads "?", which makes a stray mark
    // visible in a failed comparison.
    QString name_of(const AnnotationRecord &record) const
    {
        if (record.kind() != AnnotationKind::Group)
            return names.value(annotation_record_id(record), QStringLiteral("?"));
        QStringList members;
        for (const auto &member : static_cast<const GroupModel &>(record).child_models)
            members << name_of(*member);
        return QLatin1Char('[') + members.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    // The marks as the canvas stacks them, bottom first.
    QString canvas_order() const
    {
        // Items with a parent are passed over, so what is drawn inside a group is named once,
        // through the group's own record. Items that carry no record are left out too, and only
        // marks reach the string.
        QStringList order;
        for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
            if (!item->parentItem())
                if (const auto record = record_of_item(item))
                    order << name_of(*record);
        }
        return order.join(QLatin1Char(' '));
    }
    // The project's own list in the same notation as canvas_order(), so one expected string can
    // check that the list and the canvas have not drifted apart.
    QString list_order() const
    {
        QStringList order;
        for (const auto &record : f.pm.annotations())
            order << name_of(*record);
        return order.join(QLatin1Char(' '));
    }
    // Searches the project's list again on each call instead of keeping a pointer, so the answer
    // is the record the project holds now, also after a step or a reopening that replaced it. It
    // returns null when there is no box; links(), label() and box_colour() dereference it at once,
    // so a step that deletes the box needs a check first.
    std::shared_ptr<ZPSOModel> box() const
    {
        for (const auto &record : f.pm.annotations()) {
            if (record->kind() == AnnotationKind::Zpso)
                return std::static_pointer_cast<ZPSOModel>(record);
        }
        return nullptr;
    }
    QString links() const
    {
        QStringList linked;
        // An id without a name is shown as it is, so a link to an unexpected record appears in the
        // comparison instead of vanishing.
        for (const QString &id : box()->linked_probe_ids)
            linked << names.value(id, id);
        return linked.join(QLatin1Char(' '));
    }
    // The box's numbers as drawn, each with the colour it is drawn in.
    QString label() const
    {
        // Reads the item on the canvas rather than the record's text, so a label that was not
        // redrawn is caught. A missing item gives words that match no expected label.
        auto *item = dynamic_cast<ZPSOItem *>(find_annotation_item(&scene, box()->id));
        if (!item)
            return QStringLiteral("no item");
        QStringList pieces;
        const QList<ZPSOItem::LabelSegment> segments = item->label_segments();
        // Starts at 1 to pass over the first segment, which comes before the numbers. With one
        // segment or none the loop does not run and the label reads as empty, as expected once the
        // links are gone. A segment such as "1, " is cut at its comma to "1" and joined with its
        // colour, giving "1 red".
        for (qsizetype i = 1; i < segments.size(); ++i)
            pieces << segments[i].text.section(QLatin1Char(','), 0, 0) + QLatin1Char(' ')
                    + colour_word(segments[i].color.name());
        return pieces.join(QStringLiteral(", "));
    }
    QString box_colour() const { return colour_word(box()->color_hex); }
    static QString colour_word(const QString &hex)
    {
        // Lower-cased first so that "#FF0000" and "#ff0000" both read "red". A colour outside the
        // three known ones comes back as its hex value, which then shows in the failure message.
        const QString lower = hex.toLower();
        if (lower == QLatin1String("#ff0000"))
            return QStringLiteral("red");
        if (lower == QLatin1String("#22c55e"))
            return QStringLiteral("green");
        if (lower == QLatin1String("#000000"))
            return QStringLiteral("black");
        return lower;
    }

    // Replaces the selection with the top-level marks of these names. A sample inside a group
    // cannot be picked by its own name, since items with a parent count as having no record; the
    // group is picked by its full name, such as "[s1 s2]". A name that matches nothing selects
    // nothing.
    void select(const QStringList &marks)
    {
        scene.clearSelection();
        for (QGraphicsItem *item : scene.items()) {
            const auto record = item->parentItem() ? nullptr : record_of_item(item);
            if (record && marks.contains(name_of(*record)))
                item->setSelected(true);
        }
    }
    void trigger(const char *action)
    {
        // An unknown name gives a null pointer and fails the check, as does a disabled action: a
        // step only counts if the user could take it in the current state. The failed check
        // returns from this helper alone, not from its callers.
        QAction *found = f.window->actions.value(QString::fromLatin1(action));
        QVERIFY2(found && found->isEnabled(), action);
        found->trigger();
    }
    // Answers the results dialog ticking the samples of these numbers, then runs the menu entry.
    void enter_results(const QStringList &positive)
    {
        f.boxes.dialog_result = QDialog::Accepted;
        // The list is captured by value because the handler stays installed in the fixture after
        // this function returns. It sets each box both ways, so ticks already present in the
        // dialog do not leak into the answer.
        f.boxes.on_dialog = [positive](QDialog &dialog) {
            // The cast is to a reference, so a dialog of another type throws instead of being
            // answered by mistake.
            for (QCheckBox *box : dynamic_cast<AmianteResultsDialog &>(dialog).check_boxes())
                box->setChecked(positive.contains(box->text()));
        };
        trigger_results_entry(f);
    }
    // Runs the space-separated steps from left to right, each on the state left by the one before.
    // Steps that name a group expect both samples to be in it, in that order, and those that name
    // s1 expect it to be loose. A failure inside trigger() is recorded but does not stop the loop,
    // so the caller has to ask currentTestFailed() before trusting the state.
    void play(const QString &steps)
    {
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("group")) {
                select({ "s1", "s2" });
                trigger("ann_group");
            } else if (step == QLatin1String("ungroup")) {
                select({ "[s1 s2]" });
                trigger("ann_ungroup");
            } else if (step == QLatin1String("delete-group")) {
                select({ "[s1 s2]" });
                trigger("ann_delete");
            } else if (step == QLatin1String("delete-s1")) {
                select({ "s1" });
                trigger("ann_delete");
            } else if (step == QLatin1String("front-s1")) {
                select({ "s1" });
                trigger("ann_bring_to_front");
            } else if (step == QLatin1String("front-group")) {
                select({ "[s1 s2]" });
                trigger("ann_bring_to_front");
            } else if (step == QLatin1String("back-Z")) {
                select({ "Z" });
                trigger("ann_send_to_back");
            } else if (step == QLatin1String("results")) {
                // Ticks sample 1 and leaves sample 2 unticked, hence "1 red, 2 green" in the rows
                // that use it.
                enter_results({ "1" });
            } else if (step == QLatin1String("undo")) {
                trigger("ann_undo");
            } else if (step == QLatin1String("redo")) {
                trigger("ann_redo");
            } else {
                // A misspelt step in the table fails its row instead of passing as a step that did
                // nothing.
                QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
            }
        }
    }
    // Saves the project and opens it again in the same window.
    void save_and_reopen()
    {
        // Marks are named by record id, so the comparisons after the reopening also need the ids
        // to survive the file. As in trigger(), a failed check only leaves this helper.
        const QString path = dir.filePath(QStringLiteral("marques.qvproj"));
        QVERIFY(f.pm.perform_save(path));
        QVERIFY(f.window->open_project_path(path));
    }
};

} // namespace

// Qt Test pairs the slot ending in _data with the slot of the same name and runs the latter once
// for each row.
class TestGroupedMarks : public QObject
{
    Q_OBJECT

private slots:
    void links_labels_colours_and_stacking_follow_every_step_data();
    void links_labels_colours_and_stacking_follow_every_step();
    void numbers_and_results_see_grouped_samples();
    void a_crop_that_removes_a_group_cuts_the_links_to_its_samples();
};

void TestGroupedMarks::links_labels_colours_and_stacking_follow_every_step_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("stacking");
    QTest::addColumn<QString>("links");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("colour");

    const QString loose = QStringLiteral("L s1 T s2 H Z");
    const QString as_group = QStringLiteral("L [s1 s2] T H Z");
    // A group takes its topmost member's place; what lay between the members goes below them.
    const QString grouped_there = QStringLiteral("L T [s1 s2] H Z");
    // Sample 1 starts as not analysed and is drawn black, sample 2 starts as negative and is drawn
    // green. The box as a whole is expected green in that state.
    const QString before = QStringLiteral("1 black, 2 green");
    QTest::newRow("group") << false << "group" << grouped_there << "s1 s2" << before << "green";
    QTest::newRow("group, undo") << false << "group undo" << loose << "s1 s2" << before << "green";
    QTest::newRow("group, undo, redo") << false << "group undo redo" << grouped_there << "s1 s2" << before << "green";
    // The members take the group's single place side by side, in member order: L [s1 s2] T H Z
    // becomes L s1 s2 T H Z. The text ends up above both, not between them as in the loose
    // project.
    QTest::newRow("ungroup") << true << "ungroup"
                             << "L s1 s2 T H Z"
                             << "s1 s2" << before << "green";
    QTest::newRow("ungroup, undo") << true << "ungroup undo" << as_group << "s1 s2" << before << "green";
    QTest::newRow("ungroup, undo, redo") << true << "ungroup undo redo"
                                         << "L s1 s2 T H Z"
                                         << "s1 s2" << before << "green";
    // The box's label follows its links: the numbers of deleted samples leave it with them.
    QTest::newRow("delete the group") << true << "delete-group"
                                      << "L T H Z"
                                      << ""
                                      << ""
                                      << "black";
    QTest::newRow("delete the group, undo") << true << "delete-group undo" << as_group << "s1 s2" << before << "green";
    QTest::newRow("delete a linked sample, undo") << false << "delete-s1 undo" << loose << "s1 s2" << before << "green";
    // The first undo brings the group back, the second dissolves it and has to put the text
    // between the samples again.
    QTest::newRow("group, delete the group, undo twice")
        << false << "group delete-group undo undo" << loose << "s1 s2" << before << "green";
    QTest::newRow("ungroup, delete a linked sample") << true << "ungroup delete-s1"
                                                     << "L s2 T H Z"
                                                     << "s2"
                                                     << "2 green"
                                                     << "green";
    QTest::newRow("ungroup, delete a linked sample, undo") << true << "ungroup delete-s1 undo"
                                                           << "L s1 s2 T H Z"
                                                           << "s1 s2" << before << "green";
    QTest::newRow("to the front") << false << "front-s1"
                                  << "L T s2 H Z s1"
                                  << "s1 s2" << before << "green";
    QTest::newRow("to the front, undo") << false << "front-s1 undo" << loose << "s1 s2" << before << "green";
    // The box goes below the logo, the lowest mark. Links, label and colour must not depend on
    // where the box is stacked.
    QTest::newRow("to the back") << false << "back-Z"
                                 << "Z L s1 T s2 H"
                                 << "s1 s2" << before << "green";
    // Grouping gives L T [s1 s2] H Z, the move gives L T H Z [s1 s2], and ungrouping then leaves
    // the samples where the group stood, not where they were before.
    QTest::newRow("group, to the front, ungroup") << false << "group front-group ungroup"
                                                  << "L T H Z s1 s2"
                                                  << "s1 s2" << before << "green";
    // One positive sample is enough to turn the whole box red, although sample 2 is negative.
    QTest::newRow("results after grouping") << false << "group results" << grouped_there << "s1 s2"
                                            << "1 red, 2 green"
                                            << "red";
    // The undo must return the sample's result, its number's colour and the box's colour together,
    // and leave the earlier grouping alone.
    QTest::newRow("results after grouping, undo")
        << false << "group results undo" << grouped_there << "s1 s2" << before << "green";
    QTest::newRow("results in a group, then ungroup") << true << "results ungroup"
                                                      << "L s1 s2 T H Z"
                                                      << "s1 s2"
                                                      << "1 red, 2 green"
                                                      << "red";
}

void TestGroupedMarks::links_labels_colours_and_stacking_follow_every_step()
{
    QFETCH(bool, grouped);
    QFETCH(QString, steps);
    QFETCH(QString, stacking);
    QFETCH(QString, links);
    QFETCH(QString, label);
    QFETCH(QString, colour);

    GroupedMarks m(grouped);
    m.play(steps);
    // The checks inside play() return only from the helper they stand in. Without this test the
    // comparisons would go on with a half-played project and could dereference a missing box.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(m.canvas_order(), stacking);
    QCOMPARE(m.list_order(), stacking);
    QCOMPARE(m.links(), links);
    QCOMPARE(m.label(), label);
    QCOMPARE(m.box_colour(), colour);

    // What the file keeps is what was shown: the same stacking, links and colours come back.
    m.save_and_reopen();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m.canvas_order(), stacking);
    QCOMPARE(m.links(), links);
    QCOMPARE(m.label(), label);
    QCOMPARE(m.box_colour(), colour);
}

namespace {

// Draws one sample with the sample tool on the canvas, as the user drags it.
void drag_sample(MainWindowFixture &f, QPointF from)
{
    // Picks the tool on each call, so the helper works whatever tool is active, such as tool_edit
    // before the sixth sample is drawn.
    f.context.tool_manager->activate_tool(QStringLiteral("tool_prelevement"));
    QGraphicsView *canvas = f.window->canvas_view;
    send_canvas_mouse_at(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseMove, from + QPointF(20, 20), Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseButtonRelease, from + QPointF(40, 40), Qt::LeftButton);
}

// Every sample number the project holds, grouped ones included, sorted; a number given twice
// shows twice.
QStringList sample_numbers(const ProjectManager &pm)
{
    QStringList numbers;
    // A std::function captured by reference, so that the lambda can call itself for groups inside
    // groups.
    std::function<void(const AnnotationList &)> walk = [&](const AnnotationList &records) {
        for (const auto &record : records) {
            if (record->kind() == AnnotationKind::Annotation)
                numbers << static_cast<const AnnotationModel &>(*record).number;
            else if (record->kind() == AnnotationKind::Group)
                walk(static_cast<const GroupModel &>(*record).child_models);
        }
    };
    walk(pm.annotations());
    // Compares as numbers: sorted as text, "10" would come before "2".
    std::sort(numbers.begin(), numbers.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return numbers;
}

} // namespace

void TestGroupedMarks::numbers_and_results_see_grouped_samples()
{
    MainWindowFixture f;
    f.show_annotation_canvas();
    // The drags start at x = 60, 140, 220, 300 and 380 and each is 40 wide, which leaves a gap of
    // 40 between neighbours.
    for (int i = 0; i < 5; ++i)
        drag_sample(f, QPointF(60 + 80 * i, 100));
    f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    f.window->actions.value(QStringLiteral("ann_select_all"))->trigger();
    f.window->actions.value(QStringLiteral("ann_group"))->trigger();
    QCOMPARE(f.pm.annotations().size(), std::size_t(1));

    // Grouped samples keep their numbers: the next one follows them.
    drag_sample(f, QPointF(100, 400));
    QCOMPARE(sample_numbers(f.pm), (QStringList { "1", "2", "3", "4", "5", "6" }));
    // A copy of the group numbers its members anew.
    f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    // Sample 6 must not be selected along with the group. The copy then adds five numbers, 7 to
    // 11; with sample 6 included there would be a twelfth.
    f.window->actions.value(QStringLiteral("ann_deselect_all"))->trigger();
    find_annotation_item(f.context.scene, annotation_record_id(*f.pm.annotations().front()))->setSelected(true);
    f.window->actions.value(QStringLiteral("ann_duplicate"))->trigger();
    QCOMPARE(sample_numbers(f.pm), (QStringList { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" }));

    // The results dialog lists every sample, and a grouped one takes its result.
    QStringList listed;
    f.boxes.dialog_result = QDialog::Accepted;
    f.boxes.on_dialog = [&listed](QDialog &dialog) {
        for (QCheckBox *box : dynamic_cast<AmianteResultsDialog &>(dialog).check_boxes()) {
            listed << box->text();
            box->setChecked(box->text() == QLatin1String("3"));
        }
    };
    trigger_results_entry(f);
    // The dialog's rows are compared in the order they were listed, so this also checks that the
    // dialog sorts by number. The ZPSO rows further down are sorted first, and there only the
    // content is checked.
    QCOMPARE(listed, sample_numbers(f.pm));
    const auto group = std::static_pointer_cast<GroupModel>(f.pm.annotations().front());
    // Members keep the order in which they were drawn, so index 2 holds sample 3; the number is
    // checked before the result to make sure of it.
    const auto third = std::static_pointer_cast<AnnotationModel>(group->child_models.at(2));
    QCOMPARE(third->number, QStringLiteral("3"));
    QCOMPARE(third->result, QStringLiteral("Positif"));
    // Goes through the canvas item to its record, which checks that a grouped sample can still be
    // found on the canvas by its id and carries the positive colour.
    const auto shown = record_of_item(find_annotation_item(f.context.scene, third->id));
    QVERIFY(shown);
    QCOMPARE(QString::fromStdString(shown->get_field("color_hex").get<std::string>()), QStringLiteral("#FF0000"));
    // Sample 2 was left unticked, and an unticked sample is recorded as negative rather than left
    // without a result.
    QCOMPARE(std::static_pointer_cast<AnnotationModel>(group->child_models.at(1))->result, QStringLiteral("Négatif"));

    // The ZPSO tool offers the grouped samples too; a box linked to one follows its result.
    QStringList offered;
    // Has to be installed before the tool is activated, because activating it is what opens the
    // dialog. The accepted answer set for the results dialog still applies here.
    f.boxes.on_dialog = [&offered](QDialog &dialog) {
        QListWidget *rows = dynamic_cast<ZPSODialog &>(dialog).list_widget();
        for (int row = 0; row < rows->count(); ++row) {
            offered << rows->item(row)->text();
            if (rows->item(row)->text() == QLatin1String("3"))
                rows->item(row)->setCheckState(Qt::Checked);
        }
    };
    f.context.tool_manager->activate_tool(QStringLiteral("tool_zpso"));
    std::sort(offered.begin(), offered.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    QCOMPARE(offered, sample_numbers(f.pm));
    const auto box = std::dynamic_pointer_cast<ZPSOModel>(f.pm.annotations().back());
    QVERIFY(box);
    // The link names the member itself, not the group that holds it.
    QCOMPARE(box->linked_probe_ids, QStringList { third->id });
    QCOMPARE(box->color_hex.toUpper(), QStringLiteral("#FF0000"));
}

void TestGroupedMarks::a_crop_that_removes_a_group_cuts_the_links_to_its_samples()
{
    MainWindowFixture f;
    f.window->resize(1000, 700);
    f.window->show();
    f.window->tab_bar->setCurrentIndex(1);
    // The mouse events are sent only once the window is really on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The crop keeps (100, 100) to (300, 250): the loose sample stays, the group lies wholly
    // outside it.
    const auto kept = make_sample(QStringLiteral("1"), { 150, 150 });
    // Both members start to the right of the crop's edge at x = 300. The second one lies within
    // the crop's height, so only its x position puts it outside.
    const auto first = make_sample(QStringLiteral("2"), { 330, 20 });
    const auto second = make_sample(QStringLiteral("3"), { 340, 200 });
    const auto group = GroupModel::from_members({ first, second });
    const auto box = make_zpso({ kept->id, first->id, second->id }, { 200, 200 });
    f.context.view_manager->load_new_pil_image_into_project(patterned_image(QSize(400, 300)), { kept, group, box });
    // Drops any zoom left by loading the image, so the drag is made with the canvas at its natural
    // scale.
    f.window->canvas_view->setTransform(QTransform());
    // Looks the box up at each call, since crop, undo and redo may each change the project's
    // records. A missing box gives a text that equals no expected list.
    const auto links = [&f] {
        for (const auto &record : f.pm.annotations()) {
            if (record->kind() == AnnotationKind::Zpso)
                return static_cast<const ZPSOModel &>(*record).linked_probe_ids;
        }
        return QStringList { QStringLiteral("no box") };
    };

    f.context.tool_manager->activate_tool(QStringLiteral("tool_crop"));
    // Set before the drag, because the question is asked while the mouse events are being handled.
    f.boxes.answer(QStringLiteral("Oui"));
    QGraphicsView *canvas = f.window->canvas_view;
    send_canvas_mouse_at(canvas, QEvent::MouseButtonPress, { 100, 100 }, Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseMove, { 200, 175 }, Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseMove, { 300, 250 }, Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseButtonRelease, { 300, 250 }, Qt::LeftButton);

    // Of the three records the loose sample and the box remain; the group is gone as one record.
    QCOMPARE(f.pm.annotations().size(), std::size_t(2));
    // No link may name a sample the project no longer holds; the undo brings them all back.
    QCOMPARE(links(), QStringList { kept->id });
    QVERIFY(f.context.unified_history_service_annotator->undo());
    QCOMPARE(links(), (QStringList { kept->id, first->id, second->id }));
    // The redo has to cut the links again, not only remove the group.
    QVERIFY(f.context.unified_history_service_annotator->redo());
    QCOMPARE(links(), QStringList { kept->id });
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the class
// definition.
QUORVIN_TEST_MAIN(TestGroupedMarks)
#include "test_grouped_marks.moc"
