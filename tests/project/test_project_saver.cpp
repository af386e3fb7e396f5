/*
 * Checks that a project is saved whole or not at all, and that what was saved can be read back.
 * Most tests build a ProjectManager, give it records or an image, call perform_save on a file in a
 * temporary folder, then look at the archive, the folder and the signals; a few call the
 * serializer or the archive writer directly. The folder is renewed before each test, so files
 * never pass from one to the next. Failures are brought about through a write fault hook that
 * outlives the save, so it has to be cleared after use.
 */
#include "project/project_manager.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include "foundation/json.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_file_system.h"
#include "project/project_serializer.h"
#include "support/archive_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// The kind of an annotation is passed apart from its map, so the samples carry no "type" key.
std::shared_ptr<AnnotationRecord> annotation(const char *tag, const char *map)
{
    return make_annotation_record(tag, Json::parse(map));
}

// A plan object names its own kind through the "type" key in the map, so there is no tag to pass.
std::shared_ptr<PlanRecord> plan(const char *map)
{
    return make_plan_record(Json::parse(map));
}

// Clears the fault hook whatever the test does.
struct FaultScope
{
    // The hook is called with the name of a save step. An empty string lets the step go on; other
    // text makes it fail, with that text as the reason.
    explicit FaultScope(project_file_system::WriteFaultHook hook)
    {
        project_file_system::set_write_fault_hook(std::move(hook));
    }
    // Runs even when a failed QVERIFY returns early from the test. It installs an empty hook and
    // does not restore an earlier one, so two scopes must not be nested. A hook that captures
    // locals by reference needs its scope declared after them, so that it is cleared before they
    // are destroyed.
    ~FaultScope() { project_file_system::set_write_fault_hook({}); }
};

} // namespace

// Because this Q_OBJECT class is defined in a .cpp file, the generated moc code has to be included
// at the end of the same file. Qt Test runs the private slots as tests, feeding each one from the
// slot of the same name ending in _data where there is one.
class TestProjectSaver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before every test function, and again before every data
    // row.
    void init();

    void golden_json_text();
    void non_ascii_and_tags_data();
    void non_ascii_and_tags();
    void archive_members_data();
    void archive_members();
    void failed_save_keeps_the_old_file_data();
    void failed_save_keeps_the_old_file();
    void save_removes_leftovers_of_interrupted_saves();
    void successful_save_signals_in_order();
    void annotation_progress_steps();
    void the_bar_follows_the_archive_write();
    void round_trip_of_every_record_kind();
    void can_save_needs_an_image_or_a_plan();

private:
    // Destroying the QTemporaryDir deletes the folder and its contents, so paths from path() are
    // good only until the next init().
    std::unique_ptr<QTemporaryDir> m_files;
    // Only joins names and creates nothing, which lets a test ask for a path inside a folder that
    // does not exist.
    QString path(const QString &name) const { return m_files->filePath(name); }
};

void TestProjectSaver::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

// Compares the whole text, so a change in key order, indentation, number format or escaping fails
// here. Whole numbers given for coordinates come out as floating point: 0 becomes 0.0 and
// thickness 10 becomes 10.0.
void TestProjectSaver::golden_json_text()
{
    // The last field holds further keys of the layer. It is empty here and so adds nothing to the
    // text; the round trip test puts a key in it.
    LayerList layers { LayerRecord::make_default(),
        LayerRecord { QStringLiteral("l2"), QStringLiteral("Étage"), false, Json::object() } };
    PlanObjectList plan_objects {
        plan(
            R"({"type": "wall", "id": "w1", "p1": [0, 0], "p2": [100, 50.5], "thickness": 10, "color_hex": "#000000"})"),
    };
    // Only brightness is set, so the contrast of 1.0 and grayscale false expected below are the
    // defaults.
    ImageAdjustmentSettings adjustments;
    adjustments.brightness = 1.25;
    const QByteArray text = project_serializer::to_json_text(project_serializer::serialize_project(
        QStringLiteral("2.3.3"), QString(), adjustments, layers, plan_objects, {}));
    const QByteArray expected = R"({
  "version": "2.3.3",
  "image_filename": "",
  "image_adjustments": {
    "brightness": 1.25,
    "contrast": 1.0,
    "grayscale": false
  },
  "layers": [
    {
      "id": "default",
      "name": "Calque 1",
      "visible": true
    },
    {
      "id": "l2",
      "name": "\u00c9tage",
      "visible": false
    }
  ],
  "plan_objects": [
    {
      "type": "wall",
      "id": "w1",
      "p1": [
        0.0,
        0.0
      ],
      "p2": [
        100.0,
        50.5
      ],
      "thickness": 10.0,
      "color_hex": "#000000"
    }
  ],
  "annotations": []
})";
    QCOMPARE(text, expected);
}

// An empty tag marks a row whose map is a plan object; otherwise the map is an annotation of that
// tag.
void TestProjectSaver::non_ascii_and_tags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("expected_fragment");

    QTest::newRow("accented room name")
        << QString()
        << QByteArray(R"({"type": "room", "id": "r", "points": [[0, 0], [1, 0], [1, 1]], "name": "Pièce"})")
        << QByteArray(R"("name": "Pi\u00e8ce")");
    QTest::newRow("beyond the basic plane")
        << QStringLiteral("text") << QByteArray(R"({"id": "t", "position": [1, 2], "text": "🙂"})")
        << QByteArray(R"("text": "\ud83d\ude42")");
    // The fragment runs on to the closing brace, so it also requires "type" to be the last key of
    // the annotation, although the input map has none.
    QTest::newRow("recoloured lead letter keeps its tag")
        << QStringLiteral("plomb") << QByteArray(R"({"id": "p", "position": [1, 2], "color_hex": "#FF0000"})")
        << QByteArray("  \"type\": \"plomb\"\n    }");
}

void TestProjectSaver::non_ascii_and_tags()
{
    QFETCH(QString, tag);
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, expected_fragment);
    AnnotationList annotations;
    PlanObjectList plan_objects;
    if (tag.isEmpty())
        plan_objects.push_back(plan(map.constData()));
    else
        annotations.push_back(annotation(tag.toLatin1().constData(), map.constData()));
    const QByteArray text = project_serializer::to_json_text(
        project_serializer::serialize_project(QStringLiteral("2.3.3"), QString(), {}, {}, plan_objects, annotations));
    QVERIFY2(text.contains(expected_fragment), text.constData());
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // the comparison.
    for (const char c : text)
        QVERIFY(uchar(c) < 0x80);
    QVERIFY(!text.endsWith('\n'));
}

void TestProjectSaver::archive_members_data()
{
    QTest::addColumn<QString>("image_name"); // file written beside the test; empty: none
    QTest::addColumn<bool>("delete_file"); // the file vanished after loading
    QTest::addColumn<bool>("in_memory");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QString>("image_filename");

    QTest::newRow("plan only") << QString() << false << false << QStringList { "project.json" } << QString();
    // The member takes its suffix from the file name and not from the content: the test writes PNG
    // bytes under this .JPG name, and they must be stored unchanged.
    QTest::newRow("image file, suffix case kept")
        << QStringLiteral("photo.JPG") << false << false << QStringList { "project.json", "background_image.JPG" }
        << QStringLiteral("background_image.JPG");
    QTest::newRow("image file without suffix")
        << QStringLiteral("photo") << false << false << QStringList { "project.json", "background_image" }
        << QStringLiteral("background_image");
    QTest::newRow("image only in memory")
        << QString() << false << true << QStringList { "project.json", "background_image.png" }
        << QStringLiteral("background_image.png");
    // With the file gone, the save has to fall back on the picture in memory, which is written as
    // PNG whatever the suffix of the lost file.
    QTest::newRow("image file deleted, still in memory")
        << QStringLiteral("gone.jpg") << true << true << QStringList { "project.json", "background_image.png" }
        << QStringLiteral("background_image.png");
}

void TestProjectSaver::archive_members()
{
    QFETCH(QString, image_name);
    QFETCH(bool, delete_file);
    QFETCH(bool, in_memory);
    QFETCH(QStringList, members);
    QFETCH(QString, image_filename);

    ProjectManager pm;
    // The wall gives the plan only row something to save.
    pm.document().insert_plan_object(plan(R"({"type": "wall", "id": "w", "p1": [0, 0], "p2": [1, 1]})"));
    const QByteArray png = small_png(QColor(200, 40, 10));
    if (!image_name.isEmpty()) {
        write_file(path(image_name), png);
        pm.set_current_image_path(path(image_name));
        // Removed only after the path was set, so the manager holds a path that leads nowhere.
        if (delete_file)
            QFile::remove(path(image_name));
    }
    if (in_memory)
        pm.set_original_pil_image_cache(QImage::fromData(png));

    const QString target = path(QStringLiteral("out.qvproj"));
    QVERIFY(pm.perform_save(target));
    QCOMPARE(archive_member_names(target), members);
    QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));

    // Starts at -1, which is not the deflate value, so the check below fails if the method is
    // never filled in.
    int method = -1;
    const Json document = Json::parse(archive_member(target, QStringLiteral("project.json"), &method).toStdString());
    QCOMPARE(method, ZIP_CM_DEFLATE);
    QCOMPARE(QString::fromStdString(document["image_filename"].get<std::string>()), image_filename);
    // The plan only row has a single member and therefore no image to look at.
    if (members.size() > 1) {
        const QByteArray image = archive_member(target, members.at(1));
        // A picture from memory is encoded anew and its bytes may differ, so only its size is
        // compared. A picture from a file must be copied byte for byte.
        if (in_memory) {
            QCOMPARE(QImage::fromData(image).size(), QSize(40, 30));
            // The written-out image becomes the project's, so later saves reuse it.
            QVERIFY(pm.current_image_path().startsWith(pm.temp_project_dir()));
            // The file in the project's temporary folder has eight hexadecimal digits in its name,
            // such as background_image_0a1b2c3d.png, while the archive member is plain
            // background_image.png.
            QVERIFY(QFileInfo(pm.current_image_path())
                        .fileName()
                        .contains(QRegularExpression(QStringLiteral("^background_image_[0-9a-f]{8}\\.png$"))));
        } else {
            QCOMPARE(image, png);
        }
    }
}

void TestProjectSaver::failed_save_keeps_the_old_file_data()
{
    QTest::addColumn<QString>("failing_step");
    QTest::addColumn<bool>("missing_folder");
    // These are the step names the hook receives during a save, and each gets a row in which that
    // step alone fails.
    for (const char *step : { "project.json", "image", "close", "flush", "replace" })
        QTest::newRow(step) << QString::fromLatin1(step) << false;
    // No step is named here, so the hook never steps in and the failure comes from the folder
    // itself.
    QTest::newRow("target folder missing") << QString() << true;
}

// Whichever step fails, the earlier file must keep its bytes, no temporary file may remain, one
// error must be reported and the project must still count as unsaved.
void TestProjectSaver::failed_save_keeps_the_old_file()
{
    QFETCH(QString, failing_step);
    QFETCH(bool, missing_folder);

    const QString target
        = missing_folder ? path(QStringLiteral("absent/out.qvproj")) : path(QStringLiteral("out.qvproj"));
    const QByteArray old_content = "the inspector's work of yesterday";
    if (!missing_folder)
        write_file(target, old_content);

    ProjectManager pm;
    write_file(path(QStringLiteral("photo.png")), small_png(QColor(200, 40, 10)));
    pm.set_current_image_path(path(QStringLiteral("photo.png")));
    // Set by hand so that the last check can tell a failed save that wrongly marks the work as
    // saved.
    pm.set_work_is_saved(false);
    QSignalSpy errors(pm.project_signals, &ProjectSignals::request_error_display);
    QSignalSpy saved(pm.project_signals, &ProjectSignals::project_saved);

    // A string_view need not end in a null character, so its length is passed along with its data.
    FaultScope fault([failing_step](std::string_view step) {
        return QString::fromUtf8(step.data(), qsizetype(step.size())) == failing_step ? QStringLiteral("disque plein")
                                                                                      : QString();
    });
    QVERIFY(!pm.perform_save(target));
    if (!missing_folder)
        QCOMPARE(read_all(target), old_content);
    else
        QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));
    // Looks for ".tmp" anywhere in a name, hidden files included, which also catches temporary
    // files with a random ending that the exact name above would miss. For the missing folder the
    // list is simply empty.
    QCOMPARE(
        QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
        QStringList());
    QCOMPARE(errors.count(), 1);
    // The box names the file and tells why, with what to do: here a step that failed on its own
    // (its words kept), or the folder that is gone.
    const UserError reported = errors.at(0).at(0).value<UserError>();
    // The spaces inside the quotation marks are non-breaking ones, so a message with plain spaces
    // would not match.
    QVERIFY2(reported.reason.contains(QStringLiteral("«\u00a0out.qvproj\u00a0»")), qPrintable(reported.reason));
    QCOMPARE(
        reported.title, missing_folder ? QStringLiteral("Dossier introuvable") : QStringLiteral("Écriture impossible"));
    if (!missing_folder)
        QVERIFY2(reported.reason.contains(QStringLiteral("disque plein")), qPrintable(reported.reason));
    QVERIFY(!reported.advice.isEmpty());
    // The signal's second and third arguments are the same texts for every kind of failure; only
    // the UserError in the first one varies.
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("la sauvegarde du projet"));
    QCOMPARE(errors.at(0).at(2).toString(), QStringLiteral("Erreur de Sauvegarde"));
    QCOMPARE(saved.count(), 0);
    QVERIFY(!pm.work_is_saved());
}

void TestProjectSaver::save_removes_leftovers_of_interrupted_saves()
{
    const QString target = path(QStringLiteral("r.qvproj"));
    // Dates the leftovers well before the save, as the age of a file is what tells an abandoned
    // archive from one still being written.
    const QDateTime an_hour_ago = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // The time is set after the content, because writing would make the file look new again. A
    // QVERIFY that fails in here leaves only the lambda, though the test is still marked as
    // failed.
    const auto leave = [&](const QString &name) {
        write_file(path(name), "partial archive");
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(an_hour_ago, QFileDevice::FileModificationTime));
    };
    // What killed saves of this file left, as libzip names its files.
    const QStringList leftovers { QStringLiteral("r.qvproj.tmp.2o8o1w"), QStringLiteral("r.qvproj.tmp.QUw5sh") };
    // Files that only look alike: another project's, other suffixes, the user's own.
    const QStringList others { QStringLiteral("autre.qvproj.tmp.2o8o1w"), QStringLiteral("r.qvproj.tmp.abc"),
        QStringLiteral("r.qvproj.tmp.2o8o1w.bak"), QStringLiteral("r.qvproj.tmp.2o8o1-"),
        QStringLiteral("r.qvproj.bak"), QStringLiteral("xr.qvproj.tmp.2o8o1w") };
    // The others each miss the leftover pattern in one respect: a different project name in front,
    // three characters instead of six at the end, a further suffix, a character that is neither
    // letter nor digit, or no ".tmp" part.
    for (const QString &name : leftovers + others)
        leave(name);

    ProjectManager pm;
    write_file(path(QStringLiteral("photo.png")), small_png(QColor(200, 40, 10)));
    pm.set_current_image_path(path(QStringLiteral("photo.png")));
    // A save of the same file running meanwhile (another instance) keeps its partial archive.
    const QString running = QStringLiteral("r.qvproj.tmp.n3wer1");
    // Written in the middle of the save, this file has a name of the leftover form but a fresh
    // modification time, so only its age can spare it. The hook returns an empty string at every
    // step and lets the save succeed.
    FaultScope concurrent([&](std::string_view step) {
        if (step == "replace")
            write_file(path(running), "being written");
        return QString();
    });
    QVERIFY(pm.perform_save(target));

    // Everything but the two leftovers must still be there. Both lists are sorted the same way
    // because entryList has an order of its own.
    QStringList expected = others + QStringList { QStringLiteral("photo.png"), QStringLiteral("r.qvproj"), running };
    expected.sort();
    QStringList present = QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden);
    present.sort();
    QCOMPARE(present, expected);
    // A failed read becomes an empty array through value_or, so this one check covers both an
    // unreadable archive and an empty document.
    QVERIFY(!project_file_system::read_archive_document(target).value_or(QByteArray()).isEmpty());
}

void TestProjectSaver::successful_save_signals_in_order()
{
    ProjectManager pm;
    pm.document().insert_plan_object(plan(R"({"type": "wall", "id": "w", "p1": [0, 0], "p2": [1, 1]})"));
    pm.set_work_is_saved(false);
    // All the handlers append to this one list, and being in the same thread they run at the
    // moment of each signal, so the list shows the order of emission.
    QStringList order;
    ProjectSignals *s = pm.project_signals;
    connect(s, &ProjectSignals::project_state_changed, this,
        [&](bool saved) { order << QStringLiteral("state %1").arg(saved); });
    connect(s, &ProjectSignals::autosave_needs_mark_clean, this, [&] { order << QStringLiteral("autosave"); });
    connect(s, &ProjectSignals::window_title_needs_update, this, [&] { order << QStringLiteral("title"); });
    connect(s, &ProjectSignals::toast_success, this, [&](const QString &text) { order << text; });
    connect(s, &ProjectSignals::project_saved, this,
        [&](const QString &saved_path) { order << QFileInfo(saved_path).fileName(); });

    // The target already exists with content that is no archive, so the member check at the end
    // also proves that it was replaced.
    write_file(path(QStringLiteral("plan.qvproj")), "old");
    QVERIFY(pm.perform_save(path(QStringLiteral("plan.qvproj"))));
    QCOMPARE(
        order, (QStringList { "state 1", "autosave", "title", "Projet sauvegardé\u00a0: plan.qvproj", "plan.qvproj" }));
    QVERIFY(pm.work_is_saved());
    QCOMPARE(archive_member_names(path(QStringLiteral("plan.qvproj"))), QStringList { "project.json" });
}

// Progress is reported for some records only. With 250 annotations, the three values fit 20 + 10 *
// i / 250 for i = 0, 100 and 200.
void TestProjectSaver::annotation_progress_steps()
{
    AnnotationList annotations;
    for (int i = 0; i < 250; ++i)
        annotations.push_back(annotation("text", R"({"id": "t", "position": [1, 2]})"));
    QList<int> values;
    const Json list = project_serializer::serialize_annotations(annotations, [&values](int value) { values << value; });
    QCOMPARE(int(list.size()), 250);
    QCOMPARE(values, (QList<int> { 20, 24, 28 }));
}

// The archive is compressed and written at its close, the longest step of a save with a large
// photo: the bar moves with it instead of standing still until the end.
void TestProjectSaver::the_bar_follows_the_archive_write()
{
    // Bytes that do not compress, as a photo's.
    QByteArray photo(8 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits, and
    // the top byte is taken because the low bits of such a generator repeat after short cycles.
    quint32 state = 12345;
    for (char &byte : photo) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    const QString photo_path = path(QStringLiteral("photo.jpg"));
    QFile file(photo_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(photo), qint64(photo.size()));
    // Closing writes out what QFile still holds in its buffer; otherwise the archive could receive
    // a shortened photo.
    file.close();

    QList<int> values;
    QString reason;
    // The image passed is null, so the member's content has to come from the file at photo_path.
    // On failure, reason supplies the message for the test log.
    QVERIFY2(project_file_system::create_project_zip(path(QStringLiteral("large.qvproj")), "{}", photo_path, QImage(),
                 QStringLiteral("background_image.jpg"), [&values](int value) { values << value; }, &reason),
        qPrintable(reason));
    // The values equal their sorted copy only if the bar never moves back; repeated values are
    // allowed.
    QList<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(values, sorted);
    QCOMPARE(values.last(), 100);
    // Counts values strictly between 60 and 100, leaving out both ends, so a bar that jumps
    // straight from 60 to 100 gives 0 and fails.
    const qsizetype writing = std::count_if(values.begin(), values.end(), [](int value) { return value > 60 && value < 100; });
    QVERIFY2(writing >= 5, qPrintable(QStringLiteral("%1 steps while writing").arg(writing)));
}

// Saves one project holding many kinds of record, loads it into a second manager and compares the
// two, then saves the loaded one again.
void TestProjectSaver::round_trip_of_every_record_kind()
{
    ProjectManager pm;
    const char *sample
        = R"({"id": "a1", "start_pos": [10, 20], "end_positions": [[30, 40], [50.5, 60]], "number": "3"})";
    // The samples include cases that are easily lost: a link from one record to the id of another,
    // escaped quotes, accents, and a group whose children have no "type" of their own.
    pm.set_annotations({
        annotation("annotation", sample),
        annotation("zpso", R"({"id": "z1", "position": [5, 5], "linked_probe_ids": ["a1"]})"),
        annotation("text", R"({"id": "t1", "position": [1, 2], "text": "Cuisine \"sud\"", "angle": 270})"),
        annotation("plomb", R"({"id": "p1", "position": [3, 4], "text": "AB"})"),
        annotation("logo", R"({"id": "g1", "position": [6, 7], "image_b64": "iVBORw0KGgo="})"),
        annotation("shape", R"({"id": "s1", "position": [8, 9]})"),
        annotation("highlight", R"({"id": "h1", "points": [[0, 0], [4, 0], [4, 4]]})"),
        annotation("zone", R"({"id": "zn", "points": [[0, 0], [9, 0], [9, 9]], "name": "Séjour"})"),
        annotation("group", R"({"id": "gr", "child_models": [
            {"id": "t2", "position": [1, 1], "text": "dans le groupe"},
            {"id": "a2", "start_pos": [2, 2], "probe_type": "SV", "number": "SV1"}]})"),
    });
    pm.set_plan_objects({
        plan(R"({"type": "wall", "id": "w", "p1": [0, 0], "p2": [100, 0], "thickness": 12.5})"),
        plan(R"({"type": "stairs", "id": "st", "p1": [0, 0], "p2": [0, 100]})"),
        plan(R"({"type": "dimensionline", "id": "d", "p1": [0, 0], "p2": [10, 0]})"),
        plan(R"({"type": "door", "id": "do", "x": 10, "y": 0})"),
        plan(R"({"type": "window", "id": "wi", "x": 50, "y": 0})"),
        plan(R"({"type": "furniture", "id": "f", "symbol_type": "bed", "x": 1, "y": 2})"),
        plan(R"({"type": "plantext", "id": "pt", "x": 3, "y": 4, "text": "Entrée"})"),
        plan(R"({"type": "room", "id": "r", "points": [[0, 0], [1, 0], [1, 1]], "name": "Pièce"})"),
    });
    // The "locked" key goes into the layer's further keys and must come back with it.
    pm.set_layers({ LayerRecord::make_default(),
        LayerRecord { QStringLiteral("l2"), QStringLiteral("Réseau"), false, Json { { "locked", true } } } });
    // None of these is 1.0 or false, the values seen for untouched contrast and grayscale, so
    // settings dropped on the way would not pass unnoticed.
    ImageAdjustmentSettings adjustments { 1.5, 0.75, true };
    pm.set_image_adjustment_settings(adjustments);
    write_file(path(QStringLiteral("photo.png")), small_png(QColor(200, 40, 10)));
    pm.set_current_image_path(path(QStringLiteral("photo.png")));
    const QString target = path(QStringLiteral("all.qvproj"));
    QVERIFY(pm.perform_save(target));

    ProjectManager reread;
    // Attached before loading, so that an error reported during the load is counted.
    QSignalSpy errors(reread.project_signals, &ProjectSignals::request_error_display);
    QVERIFY(reread.load_packaged_project(target));
    QCOMPARE(errors.count(), 0);
    // The sizes are compared first because the loop uses the indexes of pm on both lists; a
    // mismatch ends the test here.
    QCOMPARE(reread.annotations().size(), pm.annotations().size());
    for (std::size_t i = 0; i < pm.annotations().size(); ++i) {
        QCOMPARE(reread.annotations()[i]->tag(), pm.annotations()[i]->tag());
        // Both sides are dereferenced to compare the records themselves, since the two managers
        // hold different pointers. The tag is the message, to show which kind failed.
        QVERIFY2(*reread.annotations()[i] == *pm.annotations()[i], std::string(pm.annotations()[i]->tag()).c_str());
    }
    QCOMPARE(reread.plan_objects().size(), pm.plan_objects().size());
    for (std::size_t i = 0; i < pm.plan_objects().size(); ++i)
        QVERIFY2(*reread.plan_objects()[i] == *pm.plan_objects()[i], std::string(pm.plan_objects()[i]->tag()).c_str());
    QCOMPARE(reread.layers(), pm.layers());
    QCOMPARE(reread.image_adjustment_settings(), adjustments);
    QCOMPARE(reread.current_project_path(), target);
    QCOMPARE(read_all(reread.current_image_path()), small_png(QColor(200, 40, 10)));
    // The loaded image goes by its member name, not the photo.png it was saved from. Saving it
    // again therefore gives the same image_filename, which the text comparison at the end relies
    // on.
    QCOMPARE(QFileInfo(reread.current_image_path()).fileName(), QStringLiteral("background_image.png"));
    QVERIFY(reread.work_is_saved());

    // Saved again unchanged, the document is the same text.
    const QString again = path(QStringLiteral("again.qvproj"));
    // Only project.json is compared, as archives can differ in details such as the times stored
    // for their members.
    QVERIFY(reread.perform_save(again));
    QCOMPARE(
        archive_member(again, QStringLiteral("project.json")), archive_member(target, QStringLiteral("project.json")));
}

// An annotation alone is not enough to save; a picture held in memory or a plan object is, each
// without the other.
void TestProjectSaver::can_save_needs_an_image_or_a_plan()
{
    ProjectManager pm;
    QVERIFY(!pm.can_save_project());
    pm.add_annotation(annotation("text", R"({"id": "t", "position": [1, 2]})"));
    QVERIFY(!pm.can_save_project());
    // The pixels are left unset because only the presence of an image counts here.
    pm.set_original_pil_image_cache(QImage(4, 4, QImage::Format_RGBA8888));
    QVERIFY(pm.can_save_project());
    // Clears the picture before the wall is added, so that the last check rests on the plan
    // object.
    pm.cleanup_image_cache();
    pm.document().insert_plan_object(plan(R"({"type": "wall", "id": "w", "p1": [0, 0], "p2": [1, 1]})"));
    QVERIFY(pm.can_save_project());
}

QUORVIN_TEST_MAIN(TestProjectSaver)
#include "test_project_saver.moc"
