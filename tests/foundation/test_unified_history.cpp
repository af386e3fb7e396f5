/*
 * Checks an undo and redo history shared by two tabs, and the per-tab services in front of it,
 * with fake commands that fail on demand. Most cases are short scripts: Fixture::run() expands
 * them into tokens, drives the history or a service and collects the tabs returned. FakeCommand
 * writes successful steps to a Journal and counts living instances, which shows whether dropped
 * entries are really destroyed. FakeContext records the marks for unsaved work. The journal and
 * the context must outlive the history, since commands touch the journal when they are destroyed.
 */
#include "foundation/command.h"
#include "foundation/constants.h"
#include "foundation/history_context.h"
#include "foundation/stale_object_error.h"
#include "foundation/tab_type.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Shared record of what the commands did: "x3" for a successful execute or redo of command 3, "u3"
// for its undo. Steps that throw write nothing.
struct Journal
{
    QStringList events;
    // Raised by a command's constructor and lowered by its destructor, so it equals the number of
    // commands still owned somewhere.
    int alive = 0;
};

// Behaviour letters: f = first execute fails, F = first execute reports stale, r = first execute
// refuses; s = undo stale, e = undo fails, n = undo refuses; t = later executes stale, g = later
// executes fail, q = later executes refuse; k = names the record "gone".
class FakeCommand : public Command
{
public:
    // The journal is held by reference and used again in the destructor, so it has to be declared
    // before the history that owns the command.
    FakeCommand(Journal &journal, int id, const QString &behaviour)
        : journal_(journal)
        , id_(id)
        , behaviour_(behaviour)
    {
        ++journal_.alive;
    }
    ~FakeCommand() override { --journal_.alive; }

    void execute() override
    {
        // The count rises before any throw, so a failed first call is counted too. Redo runs
        // execute() again, which is why the "later" letters describe what happens on redo.
        const bool again = ++executions_ > 1;
        if (!again && behaviour_.contains('f'))
            throw std::runtime_error("échec de l'exécution");
        if (!again && behaviour_.contains('F'))
            throw StaleObjectError(QStringLiteral("commande %1 : objet détruit").arg(id_));
        if (!again && behaviour_.contains('r'))
            throw CommandRefused(QStringLiteral("limite atteinte"));
        if (again && behaviour_.contains('t'))
            throw StaleObjectError(QStringLiteral("commande %1 : objet détruit").arg(id_));
        if (again && behaviour_.contains('g'))
            throw std::runtime_error("échec du rétablissement");
        if (again && behaviour_.contains('q'))
            throw CommandRefused(QStringLiteral("limite atteinte"));
        journal_.events << QStringLiteral("x%1").arg(id_);
    }

    void undo() override
    {
        // The undo letters have no counter: they act on each undo of the command.
        if (behaviour_.contains('s'))
            throw StaleObjectError(QStringLiteral("commande %1 : objet détruit").arg(id_));
        if (behaviour_.contains('e'))
            throw std::runtime_error("échec de l'annulation");
        if (behaviour_.contains('n'))
            throw CommandRefused(QStringLiteral("enregistrement modifié entre-temps"));
        journal_.events << QStringLiteral("u%1").arg(id_);
    }

    // These ids are what remove_entries_touching() is tested against; a command without the letter
    // k names no record and can go only along with another one.
    QStringList touched_record_ids() const override
    {
        return behaviour_.contains('k') ? QStringList { QStringLiteral("gone") } : QStringList {};
    }

private:
    Journal &journal_;
    int id_;
    QString behaviour_;
    int executions_ = 0;
};

// Counts the two marks separately and also keeps them in order in events, so that a test can check
// their place relative to the refresh of the actions.
class FakeContext : public HistoryContext
{
public:
    void mark_as_unsaved() override
    {
        ++unsaved;
        saved = false;
        events << QStringLiteral("unsaved");
    }
    void mark_autosave_dirty() override
    {
        ++dirty;
        events << QStringLiteral("dirty");
    }

    int unsaved = 0;
    int dirty = 0;
    // Cleared by mark_as_unsaved() and set back to true by a test to stand for a save.
    bool saved = true;
    QStringList events;
};

// Gives results the same spelling as the scripts' expected texts; an empty optional, meaning that
// nothing was undone or redone, becomes "none".
QString result_text(std::optional<TabType> tab)
{
    return tab ? tab_type_value(*tab) : QStringLiteral("none");
}

// "xa*3 U" -> "xa xa xa U".
QStringList expand(const QString &script)
{
    // Also used on the expected results, so "plan*100 none" stands for 101 answers.
    QStringList tokens;
    for (const QString &word : script.split(' ', Qt::SkipEmptyParts)) {
        const qsizetype star = word.indexOf('*');
        // For "xa*3" the star is at index 2, the text after it gives 3 and the text before it is
        // the token. A count of 0 yields no token, which the test for removed records relies on
        // when a side is empty.
        const int times = star < 0 ? 1 : word.mid(star + 1).toInt();
        for (int i = 0; i < times; ++i)
            tokens << word.left(star < 0 ? word.size() : star);
    }
    return tokens;
}

// Anything but p or a gives an empty optional; scripts write an underscore for that, which leaves
// the choice of tab to the history.
std::optional<TabType> tab_letter(QChar letter)
{
    if (letter == 'p')
        return TabType::PLAN;
    if (letter == 'a')
        return TabType::ANNOTATOR;
    return std::nullopt;
}

// A history over a fake context, driven by a small script:
//   x<tab><behaviour>  execute a new command (tab p, a, or _ for none); behaviour letters above
//   s<tab>             execute a new command through that tab's service
//   u<tab>, r<tab>     undo, redo through that tab's service
//   T<tab>             set the current tab
//   U, R, C            undo, redo, clear
// Undo and redo write the tab they return ("plan", "annotator", "none"); any call that throws writes "throw".
// The texts of refused steps are kept in `refusals`.
struct Fixture
{
    FakeContext context;
    // Declared before history, so it is destroyed after it: the commands still on the stacks lower
    // alive as the history goes.
    Journal journal;
    // Counts the callback that refreshes the undo and redo actions. Comparing it with the marks
    // tells a step that changed the project from one that only changed the stacks.
    int updates = 0;
    UnifiedHistoryManager history { context, [this] { ++updates; } };
    QStringList refusals;
    QMetaObject::Connection refusal_watch = QObject::connect(
        &history, &UnifiedHistoryManager::step_refused, [this](const QString &message) { refusals << message; });
    UnifiedHistoryService plan_service { history, TabType::PLAN };
    UnifiedHistoryService annotator_service { history, TabType::ANNOTATOR };
    int next_id = 1;

    // Runs the tokens in order and goes on after a throw, so a script can show the state that a
    // failure leaves behind. Successful and refused executes write no result: "xa U xar R" gives
    // two answers, not four.
    QStringList run(const QString &script)
    {
        QStringList results;
        for (const QString &token : expand(script)) {
            try {
                const QChar op = token.at(0);
                if (op == 'x') {
                    // Ids count from 1 and are used up by failing commands too, so the nth command
                    // in a script has id n. Everything after the second character is behaviour;
                    // "xa" has none.
                    history.execute(
                        std::make_unique<FakeCommand>(journal, next_id++, token.mid(2)), tab_letter(token.at(1)));
                } else if (op == 's') {
                    UnifiedHistoryService &service = token.at(1) == 'p' ? plan_service : annotator_service;
                    service.execute(std::make_unique<FakeCommand>(journal, next_id++, QString()));
                } else if (op == 'u' || op == 'r') {
                    UnifiedHistoryService &service = token.at(1) == 'p' ? plan_service : annotator_service;
                    results << result_text(op == 'u' ? service.undo() : service.redo());
                } else if (op == 'T') {
                    // The letter must be p or a, because the optional is dereferenced without a
                    // check.
                    history.set_current_tab(*tab_letter(token.at(1)));
                } else if (op == 'U') {
                    results << result_text(history.undo());
                } else if (op == 'R') {
                    results << result_text(history.redo());
                } else if (op == 'C') {
                    history.clear();
                } else {
                    // Stops the whole run, so a mistyped script cannot pass as a step that did
                    // nothing.
                    qFatal("unknown script token");
                }
            } catch (const std::exception &) {
                results << QStringLiteral("throw");
            }
        }
        return results;
    }
};

} // namespace

class TestUnifiedHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sequences_data();
    void sequences();
    void tab_type_helpers_data();
    void tab_type_helpers();
    void undo_and_redo_run_the_entry_command();
    void trimming_drops_the_oldest_entries();
    void actions_refresh_before_marks_and_sees_new_state();
    void undo_back_to_saved_state_still_marks_modified();
    void refused_command_leaves_everything_untouched();
    void failure_during_undo_refreshes_actions_and_drops_entry();
    void empty_callback_and_null_command();
    void service_forwards_to_the_shared_history();
    void a_record_gone_takes_the_entries_that_need_it_data();
    void a_record_gone_takes_the_entries_that_need_it();

private:
    QTemporaryDir log_dir_;
};

// Log capture is switched on once for the class, into a temporary directory that lives as long as
// the test object.
void TestUnifiedHistory::initTestCase()
{
    QVERIFY(log_dir_.isValid());
    LogCapture::enable(log_dir_.path());
}

void TestUnifiedHistory::sequences_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("results");
    QTest::addColumn<bool>("can_undo");
    QTest::addColumn<bool>("can_redo");
    // Expected refreshes of the actions, one for each call that altered a stack, however many
    // stale entries that call dropped.
    QTest::addColumn<int>("updates");
    // Expected marks, compared with both the unsaved and the autosave count. Only steps that
    // really ran a command mark, so steps that merely drop entries make this smaller than updates.
    QTest::addColumn<int>("marks");
    QTest::addColumn<int>("alive");
    // Lines that must occur in the log; other lines may be there as well. The told column, in
    // contrast, must match the refusal messages exactly.
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("empty stacks answer none and touch nothing")
        << "U R"
        << "none none" << false << false << 0 << 0 << 0 << QStringList() << QStringList();
    // Six steps each refresh and mark once. Undo gives the tabs newest first and redo gives them
    // back in the original order.
    QTest::newRow("undo and redo across both tabs")
        << "xp xa U U R R"
        << "annotator plan plan annotator" << true << false << 6 << 6 << 2 << QStringList() << QStringList();
    // The last fallback when neither the call nor the history names a tab.
    QTest::newRow("no tab and no current tab gives the annotation tab")
        << "x_ U"
        << "annotator" << false << true << 2 << 2 << 1 << QStringList() << QStringList();
    // The tab is fixed when the command is recorded: the first entry stays with the plan although
    // the annotation tab is current by the time it is undone.
    QTest::newRow("no tab takes the current tab")
        << "Tp x_ Ta x_ U U"
        << "annotator plan" << false << true << 4 << 4 << 2 << QStringList() << QStringList();
    QTest::newRow("plan entry undone while the annotation tab is current")
        << "Ta xp U R"
        << "plan plan" << true << false << 3 << 3 << 1 << QStringList() << QStringList();
    QTest::newRow("a service's tab beats the current tab")
        << "Tp sa Ta sp U U"
        << "plan annotator" << false << true << 4 << 4 << 2 << QStringList() << QStringList();
    // A service answers the tab of the entry, not its own: the caller switches to that tab.
    QTest::newRow("a service's undo and redo answer the entry's tab")
        << "sa xp up ua rp ra"
        << "plan annotator annotator plan" << true << false << 6 << 6 << 2 << QStringList() << QStringList();
    QTest::newRow("a service's undo and redo on empty stacks answer none")
        << "up ra"
        << "none none" << false << false << 0 << 0 << 0 << QStringList() << QStringList();
    // Two executes and one undo make three refreshes but only two marks, because the undo found
    // nothing it could apply.
    QTest::newRow("a service's undo over stale entries only answers none")
        << "xas*2 up"
        << "none" << false << false << 3 << 2 << 0
        << QStringList { "Impossible d'annuler : 2 commande(s) invalide(s) supprimée(s) de l'historique" }
        << QStringList();
    // 101 executes and 100 undos make 201 refreshes; the last undo meets an empty stack and adds
    // nothing. The 100 commands still alive are all on the redo side.
    QTest::newRow("the 101st command drops the oldest")
        << "xp*101 U*101"
        << "plan*100 none" << false << true << 201 << 201 << 100
        << QStringList { "Historique limité: 1 commandes anciennes supprimées" } << QStringList();
    // Both undone commands are destroyed by the new one, so one command is alive at the end and
    // the redo answers "none".
    QTest::newRow("a new command empties the redo stack")
        << "xa xa U U xp R"
        << "annotator annotator none" << true << false << 5 << 5 << 1 << QStringList() << QStringList();
    // The redo stack may be emptied only after the new command has succeeded; here the redo after
    // the failure still finds its entry.
    QTest::newRow("a failing command leaves both stacks as they were")
        << "xa U xaf R"
        << "annotator throw annotator" << true << false << 3 << 3 << 1 << QStringList() << QStringList();
    // Staleness is skipped quietly in undo and redo, but on a first execute the caller asked for
    // this very command and has to learn that it did not run.
    QTest::newRow("a stale failure on first execute reaches the caller")
        << "xa xaF U"
        << "throw annotator" << false << true << 2 << 2 << 1 << QStringList() << QStringList();
    QTest::newRow("a refused command leaves no trace")
        << "xa U xar R"
        << "annotator annotator" << true << false << 3 << 3 << 1
        << QStringList { "Commande refusée, non enregistrée dans l'historique : limite atteinte" } << QStringList();
    // One undo tries at most ten entries. The first call drops ten and the second the remaining
    // two, each with one refresh, so 12 + 2 = 14; the third finds nothing and changes nothing.
    QTest::newRow("twelve stale entries: ten, then two")
        << "xas*12 U U U"
        << "none none none" << false << false << 14 << 12 << 0
        << QStringList { "commande 12 : objet détruit",
               "Limite de tentatives atteinte lors de l'undo (10 tentatives). Certaines commandes peuvent "
               "être invalides.",
               "Impossible d'annuler : 10 commande(s) invalide(s) supprimée(s) de l'historique",
               "Limite de tentatives atteinte lors de l'undo (2 tentatives).",
               "Impossible d'annuler : 2 commande(s) invalide(s) supprimée(s) de l'historique" }
        << QStringList();
    // The undo drops three entries and applies the fourth within one call, which makes a single
    // refresh and a single mark: 4 + 1 = 5 of each.
    QTest::newRow("three stale entries above a live one")
        << "xp xas*3 U"
        << "plan" << false << true << 5 << 5 << 1 << QStringList() << QStringList();
    // Command 1 is next to be redone but stale, so the same call drops it and redoes command 2,
    // which is why the answer is the annotation tab.
    QTest::newRow("a stale redo entry is skipped")
        << "xpt xa U U R"
        << "annotator plan annotator" << true << false << 5 << 5 << 1 << QStringList() << QStringList();
    // Four successful steps mark; the redo drops both entries and refreshes once more without a
    // mark.
    QTest::newRow("every redo entry stale")
        << "xpt*2 U U R"
        << "plan plan none" << false << false << 5 << 4 << 0
        << QStringList { "Limite de tentatives atteinte lors du redo (2 tentatives). Certaines commandes peuvent "
                         "être invalides.",
               "Impossible de ré-appliquer : 2 commande(s) invalide(s) supprimée(s) de l'historique" }
        << QStringList();
    // An ordinary failure reaches the caller, unlike a stale entry, and the search stops there.
    // The entry is gone all the same, so the second undo reaches command 1.
    QTest::newRow("a failing undo drops its entry only")
        << "xa xae U U"
        << "throw annotator" << false << true << 4 << 3 << 1 << QStringList() << QStringList();
    // The failed redo refreshes without marking: 3 refreshes against 2 marks. Nothing is left, so
    // the second redo answers "none".
    QTest::newRow("a failing redo drops its entry only")
        << "xag U R R"
        << "annotator throw none" << false << false << 3 << 2 << 0 << QStringList() << QStringList();
    // A refused step applies nothing and would be refused again: its entry goes, the user is
    // told, and the next step reaches the entry beyond it.
    QTest::newRow("a refused undo drops its entry, the next undo reaches the one below")
        << "xp xan U U"
        << "none plan" << false << true << 4 << 3 << 1
        << QStringList { "Étape refusée, entrée retirée de l'historique : enregistrement modifié entre-temps" }
        << QStringList { "Impossible d'annuler cette action (enregistrement modifié entre-temps). Elle est retirée de "
                         "l'historique\u00A0; les autres actions restent disponibles." };
    // The refused redo answers "none" just as an empty stack does; the message to the user is what
    // tells them apart. Five steps ran a command, and the refused one adds a refresh only.
    QTest::newRow("a refused redo drops its entry, the next redo reaches the one beyond")
        << "xaq xp U U R R R"
        << "plan annotator none plan none" << true << false << 6 << 5 << 1
        << QStringList { "Étape refusée, entrée retirée de l'historique : limite atteinte" }
        << QStringList { "Impossible de rétablir cette action (limite atteinte). Elle est retirée de "
                         "l'historique\u00A0; les autres actions restent disponibles." };
    // Three steps mark, and clearing adds the fourth refresh alone. Both stacks are empty
    // afterwards, so the last two calls change no count.
    QTest::newRow("clear empties both stacks without marking")
        << "xa xp U C U R"
        << "plan none none" << false << false << 4 << 3 << 0 << QStringList() << QStringList();
}

void TestUnifiedHistory::sequences()
{
    QFETCH(QString, script);
    QFETCH(QString, results);
    QFETCH(bool, can_undo);
    QFETCH(bool, can_redo);
    QFETCH(int, updates);
    QFETCH(int, marks);
    QFETCH(int, alive);
    QFETCH(QStringList, logged);
    QFETCH(QStringList, told);

    // Local to the row, so the log text read at the end is matched against this script's
    // expectations.
    const LogCapture log;
    Fixture fixture;
    QCOMPARE(fixture.run(script), expand(results));
    QCOMPARE(fixture.refusals, told);
    QCOMPARE(fixture.history.can_undo(), can_undo);
    QCOMPARE(fixture.history.can_redo(), can_redo);
    QCOMPARE(fixture.updates, updates);
    QCOMPARE(fixture.context.unsaved, marks);
    QCOMPARE(fixture.context.dirty, marks);
    // Entries that left both stacks are destroyed with their commands.
    QCOMPARE(fixture.journal.alive, alive);
    // Holds only if each stack entry owns one command and nothing else keeps any, so a dropped
    // entry that leaked its command would show up here.
    QCOMPARE(fixture.history.undo_count() + fixture.history.redo_count(), alive);
    const QString text = log.text();
    for (const QString &line : logged)
        QVERIFY2(text.contains(line), qPrintable(line));
}

void TestUnifiedHistory::tab_type_helpers_data()
{
    QTest::addColumn<TabType>("tab");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("plan") << TabType::PLAN << "plan" << 0;
    QTest::newRow("annotator") << TabType::ANNOTATOR << "annotator" << 1;
}

// Checks both directions of the conversions and their misses: index 2 is past the last tab, and
// "Plan" fails because the value is matched with its case.
void TestUnifiedHistory::tab_type_helpers()
{
    QFETCH(TabType, tab);
    QFETCH(QString, value);
    QFETCH(int, index);
    QCOMPARE(tab_type_value(tab), value);
    QCOMPARE(tab_type_index(tab), index);
    QCOMPARE(tab_type_from_index(index), std::optional<TabType>(tab));
    QCOMPARE(tab_type_from_value(value), std::optional<TabType>(tab));
    QCOMPARE(tab_type_from_index(2), std::optional<TabType>());
    QCOMPARE(tab_type_from_value(u"Plan"), std::optional<TabType>());
}

// Ids in the journal show that the right commands ran, which the tab names alone cannot prove. The
// final "x1" is the redo, carried out by calling execute() once more.
void TestUnifiedHistory::undo_and_redo_run_the_entry_command()
{
    Fixture fixture;
    fixture.run("xp xa U U R");
    QCOMPARE(fixture.journal.events, QStringList({ "x1", "x2", "u2", "u1", "x1" }));
}

// Command 1 is the one dropped, so the undos run from 101 down to 2, and the 101st undo adds no
// event.
void TestUnifiedHistory::trimming_drops_the_oldest_entries()
{
    Fixture fixture;
    fixture.run("xa*101");
    QCOMPARE(fixture.history.undo_count(), MAX_HISTORY_SIZE);
    fixture.journal.events.clear();
    fixture.run("U*101");
    QStringList expected;
    for (int id = 101; id >= 2; --id)
        expected << QStringLiteral("u%1").arg(id);
    QCOMPARE(fixture.journal.events, expected);
    // Redo pushes back without trimming and the total never exceeds the limit.
    fixture.run("R*100");
    QCOMPARE(fixture.history.undo_count(), 100);
    QCOMPARE(fixture.history.redo_count(), 0);
}

// Fixes the order within a step: the stacks change first, then the actions are refreshed, then the
// two marks follow. The callback reads can_undo() and can_redo(), so a refresh before the stack
// change would show old values.
void TestUnifiedHistory::actions_refresh_before_marks_and_sees_new_state()
{
    FakeContext context;
    Journal journal;
    // The callback needs the manager that is only being constructed with it. The pointer bridges
    // that gap and is set before the first step can call the callback.
    UnifiedHistoryManager *history = nullptr;
    UnifiedHistoryManager manager(context, [&] {
        context.events << QStringLiteral("actions undo=%1 redo=%2").arg(history->can_undo()).arg(history->can_redo());
    });
    history = &manager;

    manager.execute(std::make_unique<FakeCommand>(journal, 1, QString()), TabType::PLAN);
    QCOMPARE(context.events, QStringList({ "actions undo=1 redo=0", "unsaved", "dirty" }));
    context.events.clear();
    QCOMPARE(manager.undo(), std::optional<TabType>(TabType::PLAN));
    QCOMPARE(context.events, QStringList({ "actions undo=0 redo=1", "unsaved", "dirty" }));
    context.events.clear();
    QCOMPARE(manager.redo(), std::optional<TabType>(TabType::PLAN));
    QCOMPARE(context.events, QStringList({ "actions undo=1 redo=0", "unsaved", "dirty" }));
    context.events.clear();
    manager.clear();
    QCOMPARE(context.events, QStringList({ "actions undo=0 redo=0" }));
}

// The history does not track which position was saved, so an undo marks the project modified even
// when it returns to the saved state. Clearing the history leaves the mark alone.
void TestUnifiedHistory::undo_back_to_saved_state_still_marks_modified()
{
    Fixture fixture;
    fixture.run("xa");
    fixture.context.saved = true; // a save happened here
    fixture.run("U");
    QVERIFY(!fixture.context.saved);
    fixture.context.saved = true;
    fixture.run("C");
    QVERIFY(fixture.context.saved);
}

// Starts with one entry on each stack, so damage to either side would show. The refused command is
// destroyed at once, which keeps alive at 2, and the final redo proves that the redo entry
// survived.
void TestUnifiedHistory::refused_command_leaves_everything_untouched()
{
    Fixture fixture;
    fixture.run("xp xa U");
    const int updates = fixture.updates;
    const int marks = fixture.context.unsaved;
    fixture.journal.events.clear();

    // Refusal is not an error for the caller: execute returns normally.
    fixture.history.execute(std::make_unique<FakeCommand>(fixture.journal, 99, "r"), TabType::PLAN);
    QCOMPARE(fixture.updates, updates);
    QCOMPARE(fixture.context.unsaved, marks);
    QCOMPARE(fixture.context.dirty, marks);
    QCOMPARE(fixture.history.undo_count(), 1);
    QCOMPARE(fixture.history.redo_count(), 1);
    QCOMPARE(fixture.journal.alive, 2);
    QVERIFY(fixture.journal.events.isEmpty());
    QCOMPARE(fixture.run("R"), QStringList({ "annotator" }));
}

// A failing step must still refresh the actions, because its entry has left the stack and the
// buttons would otherwise offer a step that is gone.
void TestUnifiedHistory::failure_during_undo_refreshes_actions_and_drops_entry()
{
    Fixture fixture;
    fixture.run("xp xae");
    const int updates = fixture.updates;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, fixture.history.undo());
    QCOMPARE(fixture.updates, updates + 1);
    QCOMPARE(fixture.history.undo_count(), 1);
    QCOMPARE(fixture.history.redo_count(), 0);
    QCOMPARE(fixture.journal.alive, 1);

    // The same for redo; the callback's own failure must not hide the command's.
    Fixture redo_fixture;
    redo_fixture.run("xpg U");
    // Set only after the script has run, so the throwing callback meets nothing but the redo. The
    // expected type is runtime_error; a logic_error escaping instead would fail the check.
    redo_fixture.history.set_update_actions_callback([] { throw std::logic_error("actions"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, redo_fixture.history.redo());
    QCOMPARE(redo_fixture.history.redo_count(), 0);
    QCOMPARE(redo_fixture.history.undo_count(), 0);
    QCOMPARE(redo_fixture.journal.alive, 0);
}

// A history without a callback must work as usual, and a null command is refused with
// invalid_argument before anything changes: the marks stay at 3, from execute, undo and redo, with
// none from the clear.
void TestUnifiedHistory::empty_callback_and_null_command()
{
    FakeContext context;
    Journal journal;
    UnifiedHistoryManager manager(context, {});
    manager.execute(std::make_unique<FakeCommand>(journal, 1, QString()));
    QCOMPARE(manager.undo(), std::optional<TabType>(TabType::ANNOTATOR));
    QCOMPARE(manager.redo(), std::optional<TabType>(TabType::ANNOTATOR));
    manager.clear();
    QCOMPARE(context.unsaved, 3);

    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, manager.execute(nullptr));
    QVERIFY(!manager.can_undo());
    QCOMPARE(context.unsaved, 3);
}

// The services own no stacks: what one records the other can undo, and clearing through one
// empties both. The service adds only a default tab for new entries.
void TestUnifiedHistory::service_forwards_to_the_shared_history()
{
    Fixture fixture;
    fixture.history.set_current_tab(TabType::PLAN);
    fixture.annotator_service.execute(std::make_unique<FakeCommand>(fixture.journal, 1, QString()));
    // The explicit tab is checked at the end: undoing this entry answers PLAN although the
    // annotator's service recorded it.
    fixture.annotator_service.execute(std::make_unique<FakeCommand>(fixture.journal, 2, QString()), TabType::PLAN);
    QVERIFY(fixture.plan_service.can_undo());

    fixture.plan_service.undo(); // takes the newest entry, whichever service recorded it
    QCOMPARE(fixture.journal.events.last(), QStringLiteral("u2"));
    QVERIFY(fixture.plan_service.can_redo());
    fixture.plan_service.redo();
    QCOMPARE(fixture.journal.events.last(), QStringLiteral("x2"));
    // An explicit tab wins over the service's own, which wins over the current tab.
    QCOMPARE(fixture.history.undo(), std::optional<TabType>(TabType::PLAN));
    QCOMPARE(fixture.history.undo(), std::optional<TabType>(TabType::ANNOTATOR));

    fixture.annotator_service.clear();
    QVERIFY(!fixture.plan_service.can_undo());
    QVERIFY(!fixture.plan_service.can_redo());
}

// Ids follow the order in the script, and trailing undos move the last commands to the redo side.
// In the last row commands 1 to 3 can be undone and 4 and 5 redone; 1 goes alone as the oldest,
// and 4 takes 5 along, which leaves "2 3".
void TestUnifiedHistory::a_record_gone_takes_the_entries_that_need_it_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("undo_side"); // ids left, oldest first
    QTest::addColumn<QString>("redo_side"); // ids left, next to redo first
    QTest::newRow("no entry names it") << "xa xa xa U" << "1 2" << "3";
    QTest::newRow("the newest names it") << "xa xa xak" << "" << "";
    // On the undo side an older entry can be undone only after the newer ones, so losing command 2
    // makes 1 unreachable while 3 and 4 stay.
    QTest::newRow("one in the middle: the older ones go with it") << "xa xak xa xa" << "3 4" << "";
    QTest::newRow("to be redone next: the later ones go with it") << "xa xa xak xa U U" << "1 2" << "";
    // On the redo side the dependence runs the other way: 3 comes before the lost 4 and can still
    // be redone.
    QTest::newRow("to be redone after another") << "xa xa xa xak U U" << "1 2" << "3";
    QTest::newRow("on both sides") << "xak xa xa xak xa U U" << "2 3" << "";
}

// Each entry was made on the project the entries below it left: dropped for a record that left
// outside the history, an entry takes along those that can only run after it.
void TestUnifiedHistory::a_record_gone_takes_the_entries_that_need_it()
{
    QFETCH(QString, script);
    QFETCH(QString, undo_side);
    QFETCH(QString, redo_side);
    Fixture fixture;
    fixture.run(script);
    const int undos = fixture.history.undo_count();
    const int redos = fixture.history.redo_count();
    const int left_undos = int(undo_side.split(' ', Qt::SkipEmptyParts).size());
    const int left_redos = int(redo_side.split(' ', Qt::SkipEmptyParts).size());
    // The return value counts removed entries on both sides, those taken along included. For the
    // last row it is 3 - 2 + 2 - 0 = 3.
    QCOMPARE(fixture.history.remove_entries_touching({ QStringLiteral("gone") }),
        undos - left_undos + redos - left_redos);
    QCOMPARE(fixture.history.undo_count(), left_undos);
    QCOMPARE(fixture.history.redo_count(), left_redos);

    // Undo all, then redo all: the undo side newest first, then both sides in their order.
    fixture.journal.events.clear();
    // Replays what is left to prove that the surviving entries are the right ones and still in
    // order. With "1 2" and "3" left it runs two undos and three redos, giving u2 u1 x1 x2 x3.
    fixture.run(QStringLiteral("U*%1 R*%2").arg(left_undos).arg(left_undos + left_redos));
    QStringList undone;
    QStringList redone;
    for (const QString &event : std::as_const(fixture.journal.events))
        (event.startsWith('u') ? undone : redone) << event.mid(1);
    // Undo reports the newest first, while the table lists the oldest first.
    std::reverse(undone.begin(), undone.end());
    QCOMPARE(undone.join(' '), undo_side);
    // Joining with an empty side leaves a stray space at one end, or a lone space when both are
    // empty, so the text is trimmed before the comparison.
    QCOMPARE(redone.join(' '), QStringList({ undo_side, redo_side }).join(' ').trimmed());
}

QUORVIN_TEST_GUILESS_MAIN(TestUnifiedHistory)
#include "test_unified_history.moc"
