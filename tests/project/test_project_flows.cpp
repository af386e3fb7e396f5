/*
 * Runs the flows that create, open and save a project through ProjectManager, on real files in a
 * temporary directory. init() gives each run a new directory and a new scripted provider, which
 * answers message boxes and file dialogs; a test queues its answers, then calls the flow that uses
 * them up in order. ProjectSignalLog, attached just before the flow, turns the manager's signals
 * into lines of text, so that order and arguments are compared together. What was saved is checked
 * by opening it with a second ProjectManager.
 */
#include "project/project_manager.h"
#include "support/test_registry.h"

#include "foundation/message_box_provider.h"
#include "project/project_io.h"
#include "support/archive_fixture.h"
#include "support/modal_helpers.h"
#include "support/project_files.h"
#include "support/project_signal_log.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a project with one wall and one text annotation, the counts that later checks rely on.
// The image name is put between the quotes as it is, so it must need no JSON escaping; in an
// archive it has to equal the name of the image's entry, such as background_image.png.
QByteArray project_json(const QByteArray &image_filename)
{
    return R"({"version": "2.3.3", "image_filename": ")" + image_filename + R"(", "layers": [], "plan_objects": [)"
        + WALL_JSON + R"(], "annotations": [{"type": "text", "id": "t0", "position": [1, 1]}]})";
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of those with
// data, so files, answers and provider never pass from one row to the next.
class TestProjectFlows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void save_question_before_replacing_data();
    void save_question_before_replacing();
    void invalid_dialog_path_shows_the_path_box_data();
    void invalid_dialog_path_shows_the_path_box();

    void new_project_signal_order();
    void new_blank_project_signal_order();
    void save_signal_order_and_state();
    void nothing_to_save_is_refused();
    void save_gives_the_project_suffix_data();
    void save_gives_the_project_suffix();
    void real_save_dialog_gives_the_project_suffix_data();
    void real_save_dialog_gives_the_project_suffix();
    void save_of_a_legacy_project_asks_for_a_new_file();

    void open_by_path_data();
    void open_by_path();
    void zip_recovery_archive_opens_with_its_toast();
    void open_by_path_in_any_case_data();
    void open_by_path_in_any_case();

private:
    QString path(const QString &name) const { return m_files->filePath(name); }
    // An open project with a record, a wall and its background, left unsaved.
    void open_unsaved(ProjectManager &pm);

    // Not reset by cleanup(): the directory stays until the next init() replaces it or the test
    // object goes.
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<ScriptedMessageBoxProvider> m_boxes;
    // Refers to *m_boxes and so must go first. Declared last, it is also destroyed first if
    // cleanup() has not reset it.
    std::unique_ptr<ScopedMessageBoxProvider> m_scope;
};

void TestProjectFlows::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    m_boxes = std::make_unique<ScriptedMessageBoxProvider>();
    m_scope = std::make_unique<ScopedMessageBoxProvider>(*m_boxes);
    // The one file present in every test, used as a background image or as the image to choose.
    write_file(path(QStringLiteral("photo.png")), small_png(Qt::red));
}

void TestProjectFlows::cleanup()
{
    // The scope ends while the provider it refers to still exists; the other order would leave it
    // with a dangling reference.
    m_scope.reset();
    m_boxes.reset();
}

void TestProjectFlows::open_unsaved(ProjectManager &pm)
{
    const QString archive = path(QStringLiteral("open.qvproj"));
    QVERIFY(write_archive(archive,
        { { QStringLiteral("project.json"), project_json("background_image.png") },
            { QStringLiteral("background_image.png"), small_png() } }));
    QVERIFY(pm.validate_and_open_project(archive));
    QCOMPARE(pm.annotations().size(), std::size_t(1));
    // Opening leaves the work marked as saved. The flag is cleared by hand, without any edit, so
    // that the next flow has a reason to ask about saving.
    pm.set_work_is_saved(false);
}

void TestProjectFlows::save_question_before_replacing_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("answer");
    // File dialog answers in order; "" cancels. A new project asks its image after the save
    // question, an opening its file before it (whether another window has that file open is
    // asked before anything here is saved).
    QTest::addColumn<QStringList>("files");
    // What the flow returns: true only if it went through to the end.
    QTest::addColumn<bool>("result");
    // Whether the open project gave way to another one.
    QTest::addColumn<bool>("replaced");
    // Whether the save question led to kept.qvproj being written.
    QTest::addColumn<bool>("saved_file");

    const QStringList flows { QStringLiteral("new"), QStringLiteral("blank"), QStringLiteral("open") };
    for (const QString &flow : flows) {
        // The file the flow itself asks for; empty for a blank project, which asks for none.
        const QString own = flow == QLatin1String("new") ? QStringLiteral("photo.png")
            : flow == QLatin1String("open")              ? QStringLiteral("other.qvproj")
                                                         : QString();
        const QByteArray name = flow.toLatin1();
        const bool own_first = flow == QLatin1String("open");
        // Puts the two answers in the order the flow asks for them. With kept.qvproj as `save`,
        // "new" gets kept.qvproj then photo.png, "open" gets other.qvproj then kept.qvproj, and
        // "blank" gets kept.qvproj alone.
        const auto files = [&](const QString &save) {
            if (own.isEmpty())
                return QStringList { save };
            return own_first ? QStringList { own, save } : QStringList { save, own };
        };
        // "open" has already asked for its file when the question comes, so it uses up one answer
        // even here; the two others are cancelled before any file dialog.
        QTest::newRow(name + ": cancel") << flow << "Annuler" << (own_first ? QStringList { own } : QStringList())
                                         << false << false << false;
        // The user agreed to save but then closed the save dialog. This must stop the flow as
        // "Annuler" does, or the unsaved work would be lost.
        QTest::newRow(name + ": save, dialog cancelled")
            << flow << "Sauvegarder" << (own_first ? files(QString()) : QStringList { QString() }) << false << false
            << false;
        QTest::newRow(name + ": save, then go on")
            << flow << "Sauvegarder" << files(QStringLiteral("kept.qvproj")) << true << true << true;
        // For "blank" the list holds one empty answer, which no dialog takes.
        QTest::newRow(name + ": discard, then go on")
            << flow << "Quitter sans sauvegarder" << QStringList { own } << true << true << false;
        // Only "new" asks for its own file after the question. Leaving that dialog must keep the
        // project, even though the user had agreed to discard it.
        if (!own.isEmpty() && !own_first)
            QTest::newRow(name + ": discard, own dialog cancelled")
                << flow << "Quitter sans sauvegarder" << QStringList() << false << false << false;
    }
}

void TestProjectFlows::save_question_before_replacing()
{
    QFETCH(QString, flow);
    QFETCH(QString, answer);
    QFETCH(QStringList, files);
    QFETCH(bool, result);
    QFETCH(bool, replaced);
    QFETCH(bool, saved_file);

    // Two walls and no annotation, against one of each in the open project: the number of
    // annotations then tells whether the project was replaced, in all three flows.
    QVERIFY(write_archive(path(QStringLiteral("other.qvproj")),
        { { QStringLiteral("project.json"),
            R"({"version": "2.3.3", "image_filename": "", "plan_objects": [)" + WALL_JSON + R"(, )" + WALL_JSON
                + R"(]})" } }));
    ProjectManager pm;
    open_unsaved(pm);
    const QString before = pm.current_project_path();
    m_boxes->answer(answer);
    // An empty name is passed on as it is. path() would turn it into the path of the directory,
    // and a cancelled dialog into a chosen file.
    for (const QString &file : files)
        m_boxes->answer_file(file.isEmpty() ? QString() : path(file));
    // Attached after open_unsaved(), whose own signals would otherwise be in the log,
    // history_needs_clear possibly among them.
    ProjectSignalLog log(pm.project_signals);

    bool done = false;
    if (flow == QLatin1String("new"))
        done = pm.new_project();
    else if (flow == QLatin1String("blank"))
        done = pm.new_blank_project();
    else
        done = pm.open_project();

    QCOMPARE(done, result);
    // One question in every row, whatever the answer: neither a second box nor an error follows.
    QCOMPARE(titles(*m_boxes), QStringList { QStringLiteral("Modifications non enregistrées") });
    QCOMPARE(QFileInfo::exists(path(QStringLiteral("kept.qvproj"))), saved_file);
    if (replaced) {
        QCOMPARE(pm.annotations().size(), std::size_t(0));
        QVERIFY(pm.work_is_saved());
        QVERIFY(log.lines.contains(QStringLiteral("history_needs_clear")));
    } else {
        // Nothing of the open project changed: records, path, flag, history.
        QCOMPARE(pm.annotations().size(), std::size_t(1));
        QCOMPARE(pm.current_project_path(), saved_file ? path(QStringLiteral("kept.qvproj")) : before);
        QVERIFY(!pm.work_is_saved());
        QVERIFY(!log.lines.contains(QStringLiteral("history_needs_clear")));
    }
}

void TestProjectFlows::invalid_dialog_path_shows_the_path_box_data()
{
    QTest::addColumn<QString>("flow");
    QTest::newRow("new project") << "new";
    QTest::newRow("open") << "open";
    QTest::newRow("save") << "save";
}

void TestProjectFlows::invalid_dialog_path_shows_the_path_box()
{
    QFETCH(QString, flow);
    ProjectManager pm;
    // Gives save_project() something to save, since an empty project is refused before the dialog.
    // For the other two flows it is the state that must survive.
    pm.set_current_image_path(path(QStringLiteral("photo.png")));
    // A name no system accepts.
    m_boxes->answer_file(path(QStringLiteral("bad")) + QChar(0) + QStringLiteral(".qvproj"));
    // Starts as true, so that the false checked below can only come from the flow.
    bool done = true;
    if (flow == QLatin1String("new"))
        done = pm.new_project();
    else if (flow == QLatin1String("open"))
        done = pm.open_project();
    else
        done = pm.save_project();
    QVERIFY(!done);
    // The bad path gives a single box that names the cause, with no general error after it.
    QCOMPARE(titles(*m_boxes), QStringList { QStringLiteral("Chemin de fichier invalide") });
    QCOMPARE(pm.current_image_path(), path(QStringLiteral("photo.png")));
    QVERIFY(pm.current_project_path().isEmpty());
}

void TestProjectFlows::new_project_signal_order()
{
    ProjectManager pm;
    open_unsaved(pm);
    // With the work marked as saved no question comes, and the image dialog is the only one left
    // to answer.
    pm.set_work_is_saved(true);
    m_boxes->answer_file(path(QStringLiteral("photo.png")));
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(pm.new_project());
    // The whole list is compared, so an extra, missing or moved signal fails the test. The old
    // project is cleared away first, then come the saved state and the new background, and
    // project_created closes the list, when listeners can already read the finished project.
    const QStringList expected { "history_needs_clear", "image_panel_needs_reset", "scene_needs_rebuild",
        "plan_tab_saved_state_changed(true)", "project_state_changed(true)", "autosave_needs_mark_clean",
        "window_title_needs_update", "background_image_needs_display(" + path(QStringLiteral("photo.png")) + ")",
        "welcome_message_needs_update", "layer_manager_needs_populate", "project_created" };
    QCOMPARE(log.lines, expected);
    QCOMPARE(m_boxes->open_file_requests().size(), qsizetype(1));
    const OpenFileRequest &request = m_boxes->open_file_requests().first();
    QCOMPARE(request.title, QStringLiteral("Choisir une image de fond"));
    QCOMPARE(request.filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    // No starting directory is proposed to the dialog.
    QVERIFY(request.directory.isEmpty());
    QVERIFY(pm.current_project_path().isEmpty());
    QCOMPARE(pm.current_image_path(), path(QStringLiteral("photo.png")));
    QVERIFY(pm.plan_objects().empty() && pm.annotations().empty() && pm.layers().empty());
    // The cached picture belonged to the project before. Left in place, it would no longer match
    // the new image path.
    QVERIFY(pm._original_pil_image_cache().isNull());
}

void TestProjectFlows::new_blank_project_signal_order()
{
    ProjectManager pm;
    open_unsaved(pm);
    pm.set_work_is_saved(true);
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(pm.new_blank_project());
    // Unlike a new project with an image, this one also has the interface, the views and the plan
    // history cleared, and shows no background. The empty brackets are an empty path, and the 0 is
    // the number sent along with plan_tab_needs_sync.
    const QStringList expected { "ui_manager_needs_cleanup", "view_manager_needs_cleanup", "history_needs_clear",
        "plan_history_needs_clear", "image_panel_needs_reset", "scene_needs_rebuild", "plan_tab_path_changed()",
        "plan_tab_saved_state_changed(true)", "plan_tab_needs_sync(0)", "layer_manager_needs_populate",
        "welcome_message_needs_update", "autosave_needs_mark_clean", "project_state_changed(true)",
        "window_title_needs_update", "project_created" };
    QCOMPARE(log.lines, expected);
    // Neither a question nor an error: the work was marked as saved, and a blank project needs no
    // file.
    QVERIFY(m_boxes->requests().isEmpty());
    QVERIFY(pm.current_project_path().isEmpty() && pm.current_image_path().isEmpty());
    QVERIFY(pm.plan_objects().empty() && pm.annotations().empty());
    QVERIFY(pm.work_is_saved());
}

void TestProjectFlows::save_signal_order_and_state()
{
    ProjectManager pm;
    open_unsaved(pm);
    m_boxes->answer_file(path(QStringLiteral("out.qvproj")));
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(pm.save_project());
    // The state is already clean when the toast and project_saved go out, so whoever handles them
    // finds the project saved. The toast gives the file name alone, project_saved the whole path.
    const QStringList expected { "project_state_changed(true)", "autosave_needs_mark_clean",
        "window_title_needs_update", "toast_success(Projet sauvegardé\u00a0: out.qvproj)",
        "project_saved(" + path(QStringLiteral("out.qvproj")) + ")" };
    QCOMPARE(log.lines, expected);
    QVERIFY(pm.work_is_saved());
    QCOMPARE(pm.current_project_path(), path(QStringLiteral("out.qvproj")));
    const SaveFileRequest &request = m_boxes->save_file_requests().first();
    QCOMPARE(request.title, QStringLiteral("Enregistrer le projet sous..."));
    QCOMPARE(request.filter, QStringLiteral("Projets Quorvin (*.qvproj)"));
    QVERIFY(request.directory.isEmpty());

    // The file opens again with what was saved.
    ProjectManager other;
    QVERIFY(other.validate_and_open_project(path(QStringLiteral("out.qvproj"))));
    // The annotation and the wall that project_json() put into the first archive, after one
    // opening and one saving.
    QCOMPARE(other.annotations().size(), std::size_t(1));
    QCOMPARE(other.plan_objects().size(), std::size_t(1));
}

void TestProjectFlows::nothing_to_save_is_refused()
{
    ProjectManager pm;
    // Unsaved, yet empty: it is the lack of content that leads to the refusal, not the flag.
    pm.set_work_is_saved(false);
    // An answer is ready, so a dialog shown by mistake would lead to a written file, which the
    // last check would notice.
    m_boxes->answer_file(path(QStringLiteral("out.qvproj")));
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(!pm.save_project());
    QVERIFY(!pm.save_project_as());
    // One warning for each of the two calls. The brackets around the list keep its comma from
    // splitting the macro's arguments.
    QCOMPARE(log.lines,
        (QStringList { "toast_warning(Aucun contenu à sauvegarder.)", "toast_warning(Aucun contenu à sauvegarder.)" }));
    QVERIFY(m_boxes->save_file_requests().isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("out.qvproj"))));
}

void TestProjectFlows::save_gives_the_project_suffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "rapport"
                               << "rapport.qvproj";
    QTest::newRow("the suffix") << "rapport.qvproj"
                                << "rapport.qvproj";
    // Written as the program's own suffix, so that every program and system takes it for a project.
    QTest::newRow("the suffix in capitals") << "rapport.QVPROJ"
                                            << "rapport.qvproj";
    QTest::newRow("the suffix in mixed case") << "rapport.QvProj"
                                              << "rapport.qvproj";
    // Only the project's own suffix is replaced. Another one counts as part of the name, so
    // "rapport.v2" does not lose its "v2".
    QTest::newRow("another suffix") << "rapport.v2"
                                    << "rapport.v2.qvproj";
}

void TestProjectFlows::save_gives_the_project_suffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    ProjectManager pm;
    // A background image alone is enough content for a save.
    pm.set_current_image_path(path(QStringLiteral("photo.png")));
    m_boxes->answer_file(path(typed));
    QVERIFY(pm.save_project_as());
    QCOMPARE(m_boxes->save_file_requests().first().default_suffix, QStringLiteral("qvproj"));
    QCOMPARE(pm.current_project_path(), path(written));
    QVERIFY(QFileInfo(path(written)).isFile());
    // The pattern leaves out photo.png but takes in every spelling of the suffix and hidden
    // leftovers, so the list shows exactly one file, under the expected name.
    QCOMPARE(QDir(m_files->path()).entryList({ QStringLiteral("rapport*") }, QDir::Files | QDir::Hidden),
        QStringList { written });
    // The file the program wrote opens again.
    ProjectManager other;
    QVERIFY(other.validate_and_open_project(path(written)));
    QCOMPARE(other.plan_objects().size(), pm.plan_objects().size());
    // The background came along with the project: the path the second manager holds leads to a
    // real file.
    QVERIFY(QFileInfo(other.current_image_path()).isFile());
}

void TestProjectFlows::real_save_dialog_gives_the_project_suffix_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("over an existing project") << true;
}

void TestProjectFlows::real_save_dialog_gives_the_project_suffix()
{
    QFETCH(bool, existing);
    const QString written = path(QStringLiteral("rapport.qvproj"));
    // The old content is no project at all, so the opening at the end succeeds only if the file
    // was really replaced.
    if (existing)
        write_file(written, "ancien");
    // Real dialogs take over from the scripted provider for this test. `scope` is declared after
    // `widgets` and so ends before it.
    WidgetMessageBoxProvider widgets;
    ScopedMessageBoxProvider scope(widgets);
    ProjectManager pm;
    pm.set_current_image_path(path(QStringLiteral("photo.png")));

    // The overwrite question is about the file that is really written.
    QString question;
    // Has to be set up before save_project_as(), which does not return while its dialog is open.
    // The second function picks the window to act on, the first one acts on it; that choice is
    // what makes the static_cast valid.
    when_modal_shows(
        [&](QWidget *modal) {
            auto *dialog = static_cast<QFileDialog *>(modal);
            if (existing) {
                // The overwrite question opens while the file dialog is still accepting its name,
                // so its handler must be waiting before accept is called. For a new file none is
                // set, as no question is due.
                when_modal_shows(
                    [&](QWidget *box) {
                        auto *message = static_cast<QMessageBox *>(box);
                        // Kept for the check after the save, since the box is gone by then.
                        question = message->text();
                        message->button(QMessageBox::Yes)->click();
                    },
                    [](QWidget *widget) { return qobject_cast<QMessageBox *>(widget) != nullptr; });
            }
            QVERIFY(type_file_name(dialog, path(QStringLiteral("rapport.QVPROJ"))));
            // What the "Enregistrer" button does.
            QMetaObject::invokeMethod(dialog, "accept");
        },
        [](QWidget *widget) { return qobject_cast<QFileDialog *>(widget) != nullptr; });
    QVERIFY(pm.save_project_as());
    QCOMPARE(pm.current_project_path(), written);
    // Saving over a project replaces it: there is no second file in capitals and no temporary one.
    QCOMPARE(QDir(m_files->path()).entryList({ QStringLiteral("rapport*") }, QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("rapport.qvproj") });
    // Checks both rows at once. Over an existing file the question names rapport.qvproj, although
    // capitals were typed; for a new file `question` is still empty and contains nothing.
    QCOMPARE(question.contains(QStringLiteral("rapport.qvproj")), existing);
    ProjectManager other;
    QVERIFY(other.validate_and_open_project(written));
}

void TestProjectFlows::save_of_a_legacy_project_asks_for_a_new_file()
{
    const QString legacy = path(QStringLiteral("ancien.locproj"));
    // The old format is plain JSON, not an archive, and it points to its image by a full path
    // instead of holding it.
    write_file(legacy,
        R"({"version": "1.0", "image_path": ")" + path(QStringLiteral("photo.png")).toUtf8() + R"(", "plan_objects": [)"
            + WALL_JSON + R"(], "annotations": []})");
    ProjectManager pm;
    QVERIFY(pm.validate_and_open_project(legacy));
    // The legacy file is the current path after opening, so a plain save does have a file it could
    // write to.
    QCOMPARE(pm.current_project_path(), legacy);
    m_boxes->answer_file(path(QStringLiteral("nouveau")));
    // save_project(), not save_project_as(): the dialog must come all the same, so that the legacy
    // file is not overwritten with the new format.
    QVERIFY(pm.save_project());
    QCOMPARE(m_boxes->save_file_requests().size(), qsizetype(1));
    QCOMPARE(pm.current_project_path(), path(QStringLiteral("nouveau.qvproj")));
    ProjectManager other;
    QVERIFY(other.validate_and_open_project(path(QStringLiteral("nouveau.qvproj"))));
    QCOMPARE(other.plan_objects().size(), std::size_t(1));
    QVERIFY(!other.current_image_path().isEmpty());
}

void TestProjectFlows::open_by_path_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("opened");
    // The expected errors, one entry for each. An entry that begins with "error(" is the whole
    // line; any other is only how the text after "error(" begins.
    QTest::addColumn<QStringList>("reports");

    const QString incompatible = QStringLiteral("error(Fichier Incompatible | l'ouverture du projet | Ce type de "
                                                "fichier n'est pas supporté ou est corrompu. Formats supportés\u00a0: "
                                                ".qvproj, .zip, .locproj, .locproj_v3)");
    // A valid picture, but no project: the message lists the types that can be opened.
    QTest::newRow("image file") << "photo2.png" << small_png() << false << QStringList { incompatible };
    // One box per open: the loader's, which says why.
    QTest::newRow("damaged project archive")
        << "broken.qvproj" << QByteArray("not a zip") << false << QStringList { QStringLiteral("Archive Invalide") };
    QTest::newRow("damaged zip archive") << "broken.zip" << QByteArray("not a zip") << false
                                         << QStringList { QStringLiteral("Archive Invalide") };
    // Has neither an image nor an annotations list, and still opens without an error.
    QTest::newRow("legacy file") << "ancien.locproj_v3"
                                 << (R"({"version": "2.0", "plan_objects": [)" + WALL_JSON + "]}") << true
                                 << QStringList();
    // This error has an empty title, so its text begins with the separator. Counted from 1, column
    // 4 is the "o" of "nope", where the text can no longer be the word null.
    QTest::newRow("broken legacy file")
        << "ancien.locproj" << QByteArray("{ nope") << false
        << QStringList { QStringLiteral(
               " | l'ouverture du projet | Le fichier 'ancien.locproj' est illisible\u00a0: JSON "
               "invalide à la ligne 1, colonne 4.") };
}

void TestProjectFlows::open_by_path()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, opened);
    QFETCH(QStringList, reports);
    write_file(path(name), content);
    ProjectManager pm;
    ProjectSignalLog log(pm.project_signals);
    QCOMPARE(pm.validate_and_open_project(path(name)), opened);
    const QStringList errors = log.errors();
    // Compared before the loop, which reads errors[i] for each report and would otherwise run past
    // the end.
    QCOMPARE(errors.size(), reports.size());
    for (int i = 0; i < reports.size(); ++i) {
        if (reports[i].startsWith(QLatin1String("error(")))
            QCOMPARE(errors[i], reports[i]);
        else
            QVERIFY2(errors[i].startsWith(QStringLiteral("error(") + reports[i]), qPrintable(errors[i]));
    }
    // Opening leaves the project clean, with the opened file as its path, whichever the format.
    if (opened) {
        QCOMPARE(pm.current_project_path(), path(name));
        QVERIFY(pm.work_is_saved());
    }
}

void TestProjectFlows::zip_recovery_archive_opens_with_its_toast()
{
    const QString archive = path(QStringLiteral("recuperation.zip"));
    QVERIFY(write_archive(archive,
        { { QStringLiteral("project.json"), project_json("background_image.png") },
            { QStringLiteral("background_image.png"), small_png() } }));
    ProjectManager pm;
    pm.set_work_is_saved(false);
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(pm.validate_and_open_project(archive));
    // The archive itself stays the current path; nothing is converted by opening it.
    QCOMPARE(pm.current_project_path(), archive);
    QCOMPARE(pm.annotations().size(), std::size_t(1));
    QVERIFY(QFileInfo(pm.current_image_path()).isFile());
    // The toast comes after the load announced the project.
    QCOMPARE(log.lines.size() >= 2, true);
    QVERIFY(log.lines.at(log.lines.size() - 2).startsWith(QStringLiteral("project_loaded(")));
    QCOMPARE(log.lines.last(),
        QStringLiteral("toast_success(Le projet a été récupéré avec succès depuis l'archive ZIP. N'oubliez pas de "
                       "l'enregistrer au format standard `.qvproj`.)"));
    QVERIFY(log.errors().isEmpty());
}

void TestProjectFlows::open_by_path_in_any_case_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("project archive") << "MAISON.QVPROJ";
    QTest::newRow("project archive, mixed case") << "maison.QvProj";
    QTest::newRow("zip archive") << "maison.ZIP";
    QTest::newRow("legacy file") << "ANCIEN.LOCPROJ";
    QTest::newRow("legacy v3 file") << "ancien.Locproj_V3";
}

void TestProjectFlows::open_by_path_in_any_case()
{
    QFETCH(QString, name);
    const QString file = path(name);
    // The name decides the content: both spellings of "maison" get an archive, the .ZIP included,
    // and the others get legacy JSON. startsWith() minds case, hence the two tests.
    if (name.startsWith(QLatin1String("maison")) || name.startsWith(QLatin1String("MAISON")))
        QVERIFY(write_archive(file,
            { { QStringLiteral("project.json"), project_json("background_image.png") },
                { QStringLiteral("background_image.png"), small_png() } }));
    else
        write_file(file,
            R"({"version": "1.0", "image_path": ")" + path(QStringLiteral("photo.png")).toUtf8()
                + R"(", "plan_objects": [)" + WALL_JSON + R"(], "annotations": []})");
    ProjectManager pm;
    ProjectSignalLog log(pm.project_signals);
    QVERIFY(pm.validate_and_open_project(file));
    QVERIFY2(log.errors().isEmpty(), qPrintable(log.errors().join(QLatin1Char('\n'))));
    // The path is kept just as typed, capitals included, not rewritten to the usual suffix.
    QCOMPARE(pm.current_project_path(), file);
    // Both kinds of content hold one wall, so a single check serves every row.
    QCOMPARE(pm.plan_objects().size(), std::size_t(1));
    // Holds for an image stored in the archive as well as for photo.png, which the legacy file
    // names by its path.
    QVERIFY(QFileInfo(pm.current_image_path()).isFile());
}

QUORVIN_TEST_MAIN(TestProjectFlows)
#include "test_project_flows.moc"
