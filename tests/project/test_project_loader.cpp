/*
 * Opens project files through a ProjectManager, and calls the parsing, migration and error texts
 * of project_document directly on JSON held in memory. An open is judged by its return value, by
 * the state of the manager and its temporary folder, and by the signals or message boxes it
 * raised. Table rows come from the slots ending in _data, and the slot of the same name fetches
 * them by column name, so the two must change together. The archives under test are written below
 * m_files, which init replaces before each row.
 */
#include "project/project_manager.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include "foundation/json.h"
#include "foundation/message_box_provider.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_document.h"
#include "project/project_loader.h"
#include "support/archive_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using project_document::LoadedProject;

namespace {

// Splices both arguments into the text as they are: annotations has to be a complete JSON value,
// and image_filename lands between quotes without escaping. The single wall is there on purpose:
// hostile_archives recognises a successful load by finding exactly one plan object.
QByteArray document_with(const QByteArray &annotations, const QByteArray &image_filename = "background_image.png")
{
    return R"({"version": "2.3.3", "image_filename": ")" + image_filename
        + R"(", "layers": [], "plan_objects": [{"type": "wall", "id": "w9", "p1": [0, 0], "p2": [5, 5]}], "annotations": )"
        + annotations + "}";
}

// The brackets sit inside the annotations list of an object, so the text nests depth + 2 levels. A
// depth of 2 gives {"annotations": [[[]]]}, and 5000 gives 5002 levels.
QByteArray deep_document(int depth)
{
    QByteArray text = R"({"annotations": [)";
    text += QByteArray(depth, '[') + QByteArray(depth, ']') + "]}";
    return text;
}

// Every report the project signals carried, as "title: reason", the reason being what the
// box says of this failure beside its case's text.
QStringList reports(const QSignalSpy &spy)
{
    QStringList out;
    // The positions follow the signal's parameters: 0 is the UserError and 2 the title, the same
    // order in which the lambda of load_signals_in_order receives them.
    for (const QList<QVariant> &args : spy)
        out << args.at(2).toString() + QStringLiteral(": ") + args.at(0).value<UserError>().reason;
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, calls init before each one and again before each row of
// a table, and uses a slot ending in _data only to fill the table of its namesake.
class TestProjectLoader : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void project_type_by_suffix_data();
    void project_type_by_suffix();
    void migration_sets_the_current_version_data();
    void migration_sets_the_current_version();

    void hostile_archives_data();
    void hostile_archives();
    void entries_with_wrong_types();
    void untagged_entries_by_keys_data();
    void untagged_entries_by_keys();
    void tagged_entry_failing_its_check_is_not_tried_by_keys();
    void error_summary_truncated_after_ten();
    void load_signals_in_order();
    void temp_folder_holds_only_the_opened_members();
    void zip_archive_opens_like_a_project();

    void legacy_image_lookup_data();
    void legacy_image_lookup();

private:
    // Takes a name relative to the folder of the current row. It dereferences m_files, so it can
    // be used only once init has run.
    QString path(const QString &name) const { return m_files->filePath(name); }
    // A project already open, with a record and its background in the temporary folder.
    void open_something(ProjectManager &pm);
    // Held by pointer so that init can swap in a new folder; the folder of the last row goes when
    // the test object is destroyed.
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestProjectLoader::init()
{
    // The new folder is made before the assignment destroys the old QTemporaryDir, which deletes
    // its files. No row can therefore find an archive or picture that an earlier row wrote.
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

void TestProjectLoader::open_something(ProjectManager &pm)
{
    // The state made here is what hostile_archives later looks for after a refusal: one text
    // record and a background holding the bytes of small_png(). Changing either means changing the
    // checks there.
    const QString archive = path(QStringLiteral("open.qvproj"));
    QVERIFY(write_archive(archive,
        { { QStringLiteral("project.json"), document_with(R"([{"type": "text", "id": "t0", "position": [1, 1]}])") },
            { QStringLiteral("background_image.png"), small_png() } }));
    QVERIFY(pm.load_packaged_project(archive));
    QCOMPARE(pm.annotations().size(), std::size_t(1));
}

// The kind is the string detect_project_type answers. Both legacy suffixes give the same kind, and
// a suffix that is not known gives "unknown" rather than an error.
void TestProjectLoader::project_type_by_suffix_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::newRow("project") << "a/b.qvproj"
                             << "packaged";
    // The capital and mixed-case rows require the suffix to be compared without regard to case.
    QTest::newRow("project in capitals") << "b.QVPROJ"
                                         << "packaged";
    QTest::newRow("project in mixed case") << "C:/Dossier/b.QvProj"
                                           << "packaged";
    QTest::newRow("legacy v3 in capitals") << "b.LOCPROJ_V3"
                                           << "legacy";
    QTest::newRow("legacy in capitals") << "b.LocProj"
                                        << "legacy";
    QTest::newRow("recovery zip in capitals") << "b.ZIP"
                                              << "zip";
    // Here the project suffix belongs to a folder and the file itself ends in .json, so a search
    // for the suffix anywhere in the path would give the wrong kind.
    QTest::newRow("suffix alone in a folder name") << "b.qvproj/plan.json"
                                                   << "unknown";
    QTest::newRow("legacy v3") << "b.locproj_v3"
                               << "legacy";
    QTest::newRow("legacy") << "b.locproj"
                            << "legacy";
    QTest::newRow("recovery zip") << "b.zip"
                                  << "zip";
    QTest::newRow("other") << "b.json"
                           << "unknown";
}

void TestProjectLoader::project_type_by_suffix()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    // The test creates none of these files, so the kind has to be worked out from the name alone.
    QCOMPARE(project_document::detect_project_type(file), kind);
}

// Covers the three starting points of a migration: a document without a version, one with an older
// version, and one that is already current and has to come out unchanged.
void TestProjectLoader::migration_sets_the_current_version_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("no version") << QByteArray(R"({"annotations": []})");
    QTest::newRow("old version") << QByteArray(R"({"version": "2.1"})");
    QTest::newRow("current") << QByteArray(R"({"version": "2.3.3"})");
}

void TestProjectLoader::migration_sets_the_current_version()
{
    QFETCH(QByteArray, document);
    Json json = Json::parse(document.toStdString());
    // The migration edits its argument in place, so a copy has to be taken first for the
    // comparison below.
    const Json before = json;
    project_document::migrate_project_data(json);
    QCOMPARE(json["version"].get<std::string>(), std::string("2.3.3"));
    // With the version removed from both sides, the documents must be equal: for these inputs the
    // migration may touch nothing but the version. In the row that had none, erasing it from the
    // copy changes nothing.
    json.erase("version");
    Json stripped = before;
    stripped.erase("version");
    QCOMPARE(json, stripped);

    // A document whose root is not an object cannot carry a version, and is refused with a
    // ValueError instead of being converted.
    Json array = Json::array();
    QVERIFY_THROWS_EXCEPTION(ValueError, project_document::migrate_project_data(array));
}

// Each row gives either a list of members to pack or raw bytes to write as the file. The loads
// column separates refusals, which must leave the open project alone, from files that open in
// spite of a report about their background.
void TestProjectLoader::hostile_archives_data()
{
    QTest::addColumn<QList<ArchiveMember>>("members");
    QTest::addColumn<QByteArray>("raw"); // used instead of members when not empty
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("report"); // "title: reason" of the one report (its start), empty: none

    const QByteArray png = small_png();
    const QByteArray plain = document_with("[]");
    // The %1 is filled with the image name exactly as the document gives it. A picture that is not
    // found is reported, but the plan still opens without it.
    const QString missing_image
        = QStringLiteral("Image Manquante: L'image '%1' est introuvable. Le plan sera chargé sans image de fond.");

    // Starts with the colon that reports() puts between title and reason. Used alone it expects an
    // empty title; the deep nesting row puts its own title in front.
    const QString unreadable_document = QStringLiteral(": Le fichier 'project.json' est illisible\u00a0: ");
    // The bytes begin with the signature of a ZIP entry but no archive follows, so a check of the
    // first four bytes alone would let this file through.
    QTest::newRow("not a zip")
        << QList<ArchiveMember> {} << QByteArray("PK\x03\x04 garbage") << false
        << "Archive Invalide: Archive ZIP invalide\u00a0: Erreur lors de la lecture de l'archive\u00a0: "
           "le fichier n'est pas une archive ZIP";
    {
        // Qt Test calls a _data slot before init, so m_files cannot be relied on here and the
        // archive to be cut is built in a folder of its own.
        QTemporaryDir scratch;
        const QString whole = scratch.filePath(QStringLiteral("whole.qvproj"));
        write_archive(whole, { { "project.json", plain }, { "background_image.png", png } });
        // The bytes are read into memory before the block ends, because the scratch folder and the
        // archive in it are deleted there.
        const QByteArray bytes = read_all(whole);
        // A ZIP file keeps its directory of entries at the end, so the first half has lost it. The
        // expected text stops after the fixed words, leaving the detail that follows open.
        QTest::newRow("truncated archive")
            << QList<ArchiveMember> {} << bytes.left(bytes.size() / 2) << false
            << "Archive Invalide: Archive ZIP invalide\u00a0: Erreur lors de la lecture de l'archive\u00a0: ";
    }
    QTest::newRow("no project.json")
        << QList<ArchiveMember> { { "other.json", plain } } << QByteArray() << false
        << "Archive Invalide: Archive ZIP invalide\u00a0: Le fichier 'project.json' est introuvable dans l'archive.";
    // The third field of a member is its Unix mode. An entry marked as a symbolic link is treated
    // as if it were not in the archive, hence the same report as in the row above, and its target
    // is not followed.
    QTest::newRow("project.json is a link")
        << QList<ArchiveMember> { { "project.json", "/etc/passwd", S_IFLNK | 0777 } } << QByteArray() << false
        << "Archive Invalide: Archive ZIP invalide\u00a0: Le fichier 'project.json' est introuvable dans l'archive.";
    // The brace is column 1 and the n column 2; no JSON token continues with the o after it, so
    // the position reported is column 3.
    QTest::newRow("project.json not json") << QList<ArchiveMember> { { "project.json", "{not json" } } << QByteArray()
                                           << false << unreadable_document + "JSON invalide à la ligne 1, colonne 3.";
    // This is valid JSON with the wrong root, so it gets past the reader and is refused by the
    // check on the document's shape, under another title.
    QTest::newRow("project.json not an object")
        << QList<ArchiveMember> { { "project.json", "[1, 2]" } } << QByteArray() << false
        << "Erreur de Chargement: Le document du projet doit être un objet JSON";
    // A list field of the wrong type refuses the whole file. A wrong entry inside a proper list
    // only drops that entry, as entries_with_wrong_types shows.
    QTest::newRow("annotations not a list")
        << QList<ArchiveMember> { { "project.json", R"({"annotations": {}})" } } << QByteArray() << false
        << "Fichier de projet invalide: Structure JSON invalide\u00a0: Le champ 'annotations' doit être une liste";
    QTest::newRow("plan objects not a list")
        << QList<ArchiveMember> { { "project.json", R"({"plan_objects": 3})" } } << QByteArray() << false
        << "Fichier de projet invalide: Structure JSON invalide\u00a0: Le champ 'plan_objects' doit être une liste";
    QTest::newRow("deep nesting") << QList<ArchiveMember> { { "project.json", deep_document(5000) } } << QByteArray()
                                  << false
                                  << "Fichier de projet invalide" + unreadable_document
            + "document JSON imbriqué sur plus de 100 niveaux.";
    // Spaces before the braces are legal JSON, so size is the only reason to refuse. They also
    // compress to very little, which means the limit has to hold for the inflated size: 101 * 1024
    // * 1024 bytes plus 2 is shown as 101.0 MB.
    QTest::newRow("project.json inflates past the limit")
        << QList<ArchiveMember> { { "project.json", QByteArray(101 * 1024 * 1024, ' ') + "{}" } } << QByteArray()
        << false << "Fichier trop volumineux: Fichier JSON trop volumineux (101.0 MB";
    // A background that cannot be read refuses the open: the file keeps a picture that
    // another program may read, and the open project stays.
    QTest::newRow("image member is no picture")
        << QList<ArchiveMember> { { "project.json", plain }, { "background_image.png", "pas une image" } }
        << QByteArray() << false
        << ": L'image 'background_image.png' est illisible\u00a0: son contenu n'est pas celui d'une image d'un format "
           "reconnu.";
    // The document and the archive agree on a name that climbs two folders up. The member exists,
    // yet it counts as missing, and hostile_archives checks that no such file was written.
    QTest::newRow("zip-slip image name") << QList<ArchiveMember> {
        { "project.json", document_with("[]", "../../evil.png") }, { "../../evil.png", png }
    } << QByteArray() << true << missing_image.arg("../../evil.png");
    // The same rule for an absolute name: it must be neither extracted to that place nor opened
    // from it.
    QTest::newRow("absolute image name") << QList<ArchiveMember> {
        { "project.json", document_with("[]", "/tmp/evil.png") }, { "/tmp/evil.png", png }
    } << QByteArray() << true << missing_image.arg("/tmp/evil.png");
    // A link under the right name is again no picture: the plan loads without a background and the
    // link is reported as a missing image.
    QTest::newRow("image member is a link")
        << QList<ArchiveMember> { { "project.json", plain }, { "background_image.png", "/etc/passwd", S_IFLNK | 0777 } }
        << QByteArray() << true << missing_image.arg("background_image.png");
    QTest::newRow("image member missing") << QList<ArchiveMember> { { "project.json", plain } } << QByteArray() << true
                                          << missing_image.arg("background_image.png");
    QTest::newRow("plan only, no image name")
        << QList<ArchiveMember> { { "project.json", document_with("[]", "") } } << QByteArray() << true << QString();
    // The member that the document does not mention is no reason to refuse the archive and gives
    // no report.
    QTest::newRow("well formed") << QList<ArchiveMember> { { "project.json", plain }, { "background_image.png", png },
        { "extra/ignored.txt", "x" } }
                                 << QByteArray() << true << QString();
}

// Opens a known project first and the row's file second, so that a refusal can be compared with
// real earlier state instead of an empty manager.
void TestProjectLoader::hostile_archives()
{
    QFETCH(QList<ArchiveMember>, members);
    QFETCH(QByteArray, raw);
    QFETCH(bool, loads);
    QFETCH(QString, report);

    ProjectManager pm;
    open_something(pm);
    const QString old_image = pm.current_image_path();
    const QString old_path = pm.current_project_path();
    // Copying the pointer keeps the old record alive, so the comparison after a refusal proves
    // that it is the same object and not an equal one loaded again.
    const auto old_record = pm.annotations().front();

    const QString archive = path(QStringLiteral("hostile.qvproj"));
    if (raw.isEmpty())
        QVERIFY(write_archive(archive, members));
    else
        write_file(archive, raw);

    // The spies are attached after open_something, so the signals of that first load are not
    // counted.
    QSignalSpy errors(pm.project_signals, &ProjectSignals::request_error_display);
    QSignalSpy loaded(pm.project_signals, &ProjectSignals::project_loaded);
    QCOMPARE(pm.load_packaged_project(archive), loads);
    // Exactly one report for a refused file, with its reason.
    const QStringList shown = reports(errors);
    // An expected report is compared by its beginning only, which lets a row leave out a tail such
    // as a size or a parser's detail. The number of reports is still exact.
    if (report.isEmpty())
        QCOMPARE(shown, QStringList());
    else
        QVERIFY2(shown.size() == 1 && shown.first().startsWith(report), qPrintable(shown.join(" | ")));

    // Nothing climbs out of the temporary folder.
    QVERIFY(!QFile::exists(QDir(pm.temp_project_dir()).filePath(QStringLiteral("../../evil.png"))));
    // An absolute member name joined carelessly to a folder would still point here, so this place
    // is checked as well as the relative one above.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.png")));
    // The rows that load all use an empty annotation list and the wall of document_with, so zero
    // records and one plan object show that the new document replaced the old one.
    if (loads) {
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(pm.current_project_path(), archive);
        QVERIFY(pm.annotations().empty());
        QCOMPARE(pm.plan_objects().size(), std::size_t(1));
    } else {
        // A refused file leaves the open project as it was, background file included.
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(pm.current_project_path(), old_path);
        QCOMPARE(pm.current_image_path(), old_image);
        // The bytes are compared because several rows carry a member with this same file name:
        // unpacking over the open project would keep the path and change the picture.
        QCOMPARE(read_all(old_image), small_png());
        QCOMPARE(pm.annotations().size(), std::size_t(1));
        QCOMPARE(pm.annotations().front(), old_record);
        // Hidden entries are listed too, so a partly unpacked or renamed leftover of the refused
        // file would show up here.
        QCOMPARE(QDir(pm.temp_project_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "background_image.png" });
    }
}

// Bad entries are dropped one by one and counted by category, and the valid ones beside them still
// load.
void TestProjectLoader::entries_with_wrong_types()
{
    // Factors that are no numbers read as neutral, a grey that is no flag as false.
    Json doc = Json::parse(R"({
        "image_adjustments": {"brightness": "bright", "contrast": null, "grayscale": "yes"},
        "layers": [{"id": "default", "name": "Calque 1", "visible": true}, 42, {"name": "sans id"}],
        "plan_objects": ["wall", {"type": "wall", "id": "w", "p1": "nowhere", "p2": [1, 1]}, {"type": "teapot"}, {"id": "untyped"}],
        "annotations": [17, {"type": "text", "id": "t", "position": [1, 2]}]
    })");
    const LoadedProject loaded = project_document::build_loaded_project(doc);
    QCOMPARE(loaded.image_adjustments, ImageAdjustmentSettings {});
    QCOMPARE(loaded.layers.size(), 1);
    QCOMPARE(loaded.annotations.size(), std::size_t(1));
    // Four entries yield no object but only two errors, so the other two are dropped without being
    // counted.
    QCOMPARE(loaded.plan_objects.size(), std::size_t(0));
    QCOMPARE(loaded.error_count(project_document::LoadError::Category::Annotation), 1);
    QCOMPARE(loaded.error_count(project_document::LoadError::Category::PlanObject), 2);
    QCOMPARE(loaded.error_count(project_document::LoadError::Category::Layer), 2);
    // Errors are ordered by category, annotations first and layers last, although the text above
    // lists the layers before the annotations.
    QCOMPARE(loaded.errors.front().category, project_document::LoadError::Category::Annotation);
    QCOMPARE(loaded.errors.back().category, project_document::LoadError::Category::Layer);
    // The total is 1 + 2 + 2 = 5. The unusable image adjustments are replaced by defaults and do
    // not count as an error.
    QCOMPARE(project_document::load_error_toast(loaded),
        QStringLiteral("5 élément(s) n'ont pas pu être chargé(s) (1 annotation(s), 2 objet(s) plan, 2 calque(s))"));
}

// These entries carry no type that is known, so the class has to be found from the keys present.
// Several rows hold the keys of more than one class on purpose, which pins the order in which the
// keys are tried.
void TestProjectLoader::untagged_entries_by_keys_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("tag"); // empty: skipped

    // The entry has linked_probe_ids and font_family as well, so probe_type has to win over both.
    QTest::newRow("probe type") << QByteArray(
        R"({"id": "a", "start_pos": [0, 0], "probe_type": "SV", "linked_probe_ids": [], "font_family": "Arial"})")
                                << "annotation";
    // Without probe_type, linked_probe_ids decides before font_family, which alone would make a
    // text.
    QTest::newRow("links") << QByteArray(
        R"({"id": "z", "position": [0, 0], "linked_probe_ids": [], "font_family": "Arial"})")
                           << "zpso";
    // The colour alone separates this row from the next, and it is matched by its exact spelling:
    // with lower-case letters the same green is an ordinary text.
    QTest::newRow("green text") << QByteArray(
        R"({"id": "p", "position": [0, 0], "font_family": "Arial", "color_hex": "#096A09"})")
                                << "plomb";
    QTest::newRow("green, lower case") << QByteArray(
        R"({"id": "p", "position": [0, 0], "font_family": "Arial", "color_hex": "#096a09"})")
                                       << "text";
    // A type that is not known does not end the search: the entry is then treated like an untagged
    // one, and image_b64 identifies it.
    QTest::newRow("unknown tag, by keys")
        << QByteArray(R"({"type": "legacy_thing", "id": "l", "position": [0, 0], "image_b64": "AA=="})") << "logo";
    // Has child_models as a group does, but is left out, and without an error.
    QTest::newRow("legend") << QByteArray(R"({"id": "lg", "entries": [], "child_models": []})") << QString();
    // The member has no type either, so recognition by keys has to work inside a group too.
    QTest::newRow("group") << QByteArray(
        R"({"id": "g", "child_models": [{"id": "t", "position": [0, 0], "font_family": "Arial"}]})")
                           << "group";
    // Shares its three points with the zone row; shape_mode makes it a highlight, whereas name
    // makes the other a zone.
    QTest::newRow("highlight") << QByteArray(
        R"({"id": "h", "points": [[0, 0], [1, 1], [2, 0]], "shape_mode": "polygon"})")
                               << "highlight";
    QTest::newRow("shape") << QByteArray(R"({"id": "s", "position": [0, 0], "shape_type": "cercle"})") << "shape";
    QTest::newRow("zone") << QByteArray(R"({"id": "zn", "points": [[0, 0], [1, 1], [2, 0]], "name": "Salon"})")
                          << "zone";
    QTest::newRow("nothing known") << QByteArray(R"({"id": "x", "points": [[0, 0]]})") << QString();
}

void TestProjectLoader::untagged_entries_by_keys()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, tag);
    Json document = Json::object();
    document["annotations"] = Json::array({ Json::parse(entry.toStdString()) });
    const LoadedProject loaded = project_document::build_loaded_project(document);
    // Holds for the skipped rows too: an entry that matches no class disappears silently. The
    // conditional keeps front() from being called on an empty list while the message is built.
    QVERIFY2(loaded.errors.empty(), loaded.errors.empty() ? "" : qPrintable(loaded.errors.front().error));
    if (tag.isEmpty()) {
        QVERIFY(loaded.annotations.empty());
    } else {
        QCOMPARE(loaded.annotations.size(), std::size_t(1));
        QCOMPARE(QString::fromLatin1(loaded.annotations.front()->tag()), tag);
    }
}

// A known type is binding. The entry lacks its position, so it is reported under its own type and
// id instead of being offered to the other classes.
void TestProjectLoader::tagged_entry_failing_its_check_is_not_tried_by_keys()
{
    Json document = Json::object();
    document["annotations"] = Json::parse(R"([{"type": "plomb", "id": "p", "font_family": "Arial"}])");
    const LoadedProject loaded = project_document::build_loaded_project(document);
    QVERIFY(loaded.annotations.empty());
    QCOMPARE(loaded.errors.size(), std::size_t(1));
    QCOMPARE(loaded.errors.front().type, QStringLiteral("plomb"));
    QCOMPARE(loaded.errors.front().id, QStringLiteral("p"));
    QVERIFY(loaded.errors.front().error.contains(QStringLiteral("position")));
    // With errors in a single category the toast names that category directly; the total with a
    // breakdown in brackets is used when there are several.
    QCOMPARE(
        project_document::load_error_toast(loaded), QStringLiteral("1 annotation(s) n'ont pas pu être chargée(s)"));
}

void TestProjectLoader::error_summary_truncated_after_ten()
{
    Json document = Json::object();
    document["annotations"] = Json::array();
    // Twelve texts without a position, followed by one door without geometry, make 13 errors. The
    // 300 characters of text would stretch a detail line if the entry were quoted in full.
    for (int i = 0; i < 12; ++i)
        document["annotations"].push_back(
            Json { { "type", "text" }, { "id", "t" + std::to_string(i) }, { "text", std::string(300, 'x') } });
    document["plan_objects"] = Json::parse(R"([{"type": "door", "id": "d"}])");
    const LoadedProject loaded = project_document::build_loaded_project(document);
    const QStringList lines = project_document::load_error_summary(loaded).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("13 élément(s) n'ont pas pu être chargé(s) lors de l'ouverture du projet."));
    QCOMPARE(lines.at(2), QStringLiteral("- 12 annotation(s)"));
    QCOMPARE(lines.at(3), QStringLiteral("- 1 objet(s) plan"));
    QCOMPARE(lines.at(5), QStringLiteral("Détails des erreurs\u00a0:"));
    const QStringList details = lines.mid(6, 10);
    for (int i = 0; i < 10; ++i) {
        QVERIFY2(details.at(i).startsWith(QStringLiteral("- text (ID: t%1): ").arg(i)), qPrintable(details.at(i)));
        // The limit of 100 characters applies to the reason alone, so the length of the prefix is
        // added before comparing.
        QVERIFY(details.at(i).size() <= QStringLiteral("- text (ID: t%1): ").arg(i).size() + 100);
    }
    QCOMPARE(lines.at(16), QStringLiteral("... et 3 autre(s) erreur(s)"));
    QCOMPARE(lines.at(17), QString());
    QCOMPARE(lines.last(),
        QStringLiteral("Le projet a été chargé avec les éléments valides. Les éléments invalides ont été ignorés."));
    // The lines are the headline, two counts, a heading, ten details, the remainder and the
    // closing sentence, with blank or separating lines between them: 19 in total.
    QCOMPARE(lines.size(), 19);
    QCOMPARE(project_document::load_error_toast(loaded),
        QStringLiteral("13 élément(s) n'ont pas pu être chargé(s) (12 annotation(s), 1 objet(s) plan)"));
}

void TestProjectLoader::load_signals_in_order()
{
    ProjectManager pm;
    // Marks the work as unsaved beforehand, so that the last check proves the load itself set the
    // flag back.
    pm.set_work_is_saved(false);
    QStringList order;
    ProjectSignals *s = pm.project_signals;
    // Builds one recorder for each signal. They all append to the same list, and the connections
    // run directly in this thread, so the list shows the order of emission.
    const auto note = [&order](const char *name) { return [&order, name] { order << QString::fromLatin1(name); }; };
    connect(s, &ProjectSignals::history_needs_clear, this, note("history"));
    connect(s, &ProjectSignals::plan_tab_needs_sync, this, note("plan"));
    connect(s, &ProjectSignals::image_adjustments_changed, this, note("adjustments"));
    // Records the title instead of a fixed label, so the expected list also checks which error box
    // was raised.
    connect(s, &ProjectSignals::request_error_display, this,
        [&order](const UserError &, const QString &, const QString &title) { order << title; });
    connect(s, &ProjectSignals::toast_warning, this, note("toast"));
    connect(s, &ProjectSignals::background_image_needs_display, this, note("background"));
    connect(s, &ProjectSignals::scene_needs_rebuild, this, note("scene"));
    connect(s, &ProjectSignals::project_state_changed, this, note("state"));
    connect(s, &ProjectSignals::autosave_needs_mark_clean, this, note("autosave"));
    connect(s, &ProjectSignals::window_title_needs_update, this, note("title"));
    connect(s, &ProjectSignals::welcome_message_needs_update, this, note("welcome"));
    connect(s, &ProjectSignals::layer_manager_needs_populate, this, note("layers"));
    connect(s, &ProjectSignals::scene_visibility_needs_update, this, note("visibility"));
    connect(s, &ProjectSignals::project_loaded, this, note("loaded"));

    // The zone has no points and fails its check, which brings the error box and the toast into
    // the sequence while the project still opens.
    const QString archive = path(QStringLiteral("p.qvproj"));
    QVERIFY(write_archive(archive,
        { { "project.json", document_with(R"([{"type": "zone", "id": "bad"}])") },
            { "background_image.png", small_png() } }));
    QVERIFY(pm.load_packaged_project(archive));
    // The history is cleared before anything else, the errors are told before the background and
    // scene are refreshed, and project_loaded comes last, when its listeners can count on the rest
    // being done.
    QCOMPARE(order,
        (QStringList { "history", "plan", "adjustments", "Erreurs de chargement", "toast", "background", "scene",
            "state", "autosave", "title", "welcome", "layers", "visibility", "loaded" }));
    QVERIFY(pm.work_is_saved());
}

void TestProjectLoader::temp_folder_holds_only_the_opened_members()
{
    ProjectManager pm;
    // A leftover from earlier work, placed after construction because a new manager empties this
    // folder. The load has to remove it.
    write_file(QDir(pm.temp_project_dir()).filePath(QStringLiteral("pasted_image_0badf00d.png")), small_png());
    const QString archive = path(QStringLiteral("p.qvproj"));
    // A real JPEG is encoded in memory so that the content fits the .jpg name; the buffer has to
    // be open before the picture is saved into it.
    QImage photo(16, 12, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPG"));
    QVERIFY(write_archive(archive,
        { { "project.json", document_with("[]", "background_image.jpg") }, { "background_image.jpg", jpeg } }));
    QVERIFY(pm.load_packaged_project(archive));
    // Only the background remains: project.json is read from the archive but is not left in the
    // folder.
    QCOMPARE(QDir(pm.temp_project_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "background_image.jpg" });
    QCOMPARE(pm.current_image_path(), QDir(pm.temp_project_dir()).filePath(QStringLiteral("background_image.jpg")));
}

// A .zip goes through the same loading function as a .qvproj and becomes the current project path
// under its own name.
void TestProjectLoader::zip_archive_opens_like_a_project()
{
    ProjectManager pm;
    const QString archive = path(QStringLiteral("recovery.zip"));
    QVERIFY(write_archive(archive, { { "project.json", document_with("[]", "") } }));
    QCOMPARE(project_document::detect_project_type(archive), QStringLiteral("zip"));
    QVERIFY(pm.load_packaged_project(archive));
    QCOMPARE(pm.current_project_path(), archive);
}

// The rows follow the order of the search: the stored path, then the same file name beside the
// legacy file, then a question to the user. Boxes lists the titles expected, so a row with none
// must stay silent.
void TestProjectLoader::legacy_image_lookup_data()
{
    QTest::addColumn<QString>("stored"); // %1: a folder elsewhere
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QStringList>("answers"); // box answers, then "file:<path>" for the chooser
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("expected_image"); // relative to the test folder; empty: none
    QTest::addColumn<QStringList>("boxes"); // titles of the boxes shown

    QTest::newRow("stored path exists") << "%1/photo.png" << false << QStringList() << true << "elsewhere/photo.png"
                                        << QStringList();
    QTest::newRow("found beside the file")
        << "%1/gone/photo.png" << true << QStringList() << true << "legacy/photo.png" << QStringList();
    // Two levels of escaping are removed: the C++ literal yields doubled backslashes, and the JSON
    // reader turns them into C:\Users\x\photo.png. The file name has to be split off at the
    // backslashes on every platform.
    QTest::newRow("windows path, found beside")
        << "C:\\\\Users\\\\x\\\\photo.png" << true << QStringList() << true << "legacy/photo.png" << QStringList();
    QTest::newRow("no image") << "" << false << QStringList() << true << "" << QStringList();
    // Declining to locate the picture refuses the whole project; it is not opened without its
    // background.
    QTest::newRow("missing, not located")
        << "%1/gone/photo.png" << false << QStringList { "Non" } << false << "" << QStringList { "Image manquante" };
    // The box is answered with yes but no file is scripted, which plays a chooser closed without a
    // choice.
    QTest::newRow("missing, chooser cancelled")
        << "%1/gone/photo.png" << false << QStringList { "Oui" } << false << "" << QStringList { "Image manquante" };
    QTest::newRow("missing, located") << "%1/gone/photo.png" << false
                                      << QStringList { "Oui", "file:elsewhere/photo.png" } << true
                                      << "elsewhere/photo.png" << QStringList { "Image manquante" };
    // A chosen path that does not exist brings a second box and ends the load; the question is not
    // asked again.
    QTest::newRow("missing, chosen path invalid")
        << "%1/gone/photo.png" << false << QStringList { "Oui", "file:nowhere/photo.png" } << false << ""
        << QStringList { "Image manquante", "Chemin de fichier invalide" };
}

void TestProjectLoader::legacy_image_lookup()
{
    QFETCH(QString, stored);
    QFETCH(bool, beside);
    QFETCH(QStringList, answers);
    QFETCH(bool, loads);
    QFETCH(QString, expected_image);
    QFETCH(QStringList, boxes);

    // Written for every row, also for the missing ones: those point to a folder "gone" that is
    // never created, so this copy may be reached only through the stored path or the chooser.
    write_file(path(QStringLiteral("elsewhere/photo.png")), small_png());
    if (beside)
        write_file(path(QStringLiteral("legacy/photo.png")), small_png());
    const QString image = stored.contains(QLatin1String("%1")) ? stored.arg(path(QStringLiteral("elsewhere"))) : stored;
    const QString legacy_file = path(QStringLiteral("legacy/old.locproj_v3"));
    // The image path is inserted without escaping, which is why the Windows row brings its
    // backslashes already doubled. The record has no type, so legacy files depend on recognition
    // by keys as well.
    write_file(legacy_file,
        R"({"version": "2.0", "image_path": ")" + image.toUtf8()
            + R"(", "annotations": [{"id": "t", "position": [1, 2], "font_family": "Arial", "text": "ancien"}]})");

    ScriptedMessageBoxProvider provider;
    // The scripted provider stands in for real boxes as long as scope lives, so it has to be
    // installed before the load can ask anything.
    ScopedMessageBoxProvider scope(provider);
    for (const QString &answer : answers) {
        // The five characters of "file:" are cut off and the rest is resolved in the test folder.
        // Answers for boxes and for the chooser are handed over by separate calls.
        if (answer.startsWith(QLatin1String("file:")))
            provider.answer_file(path(answer.mid(5)));
        else
            provider.answer(answer);
    }
    ProjectManager pm;
    QCOMPARE(pm.load_legacy_project(legacy_file), loads);
    QStringList titles;
    for (const MessageBoxRequest &request : provider.requests())
        titles << request.title;
    QCOMPARE(titles, boxes);
    // The question shows only the file name, not the stored folder.
    if (!boxes.isEmpty()) {
        QCOMPARE(provider.requests().first().text,
            QStringLiteral(
                "L'image de fond « photo.png » est introuvable.\nVoulez-vous la localiser manuellement\u00a0?"));
    }
    // The chooser may open only after a yes, and only once, even when the path it returns is
    // invalid.
    if (answers.size() > 0 && answers.first() == QLatin1String("Oui")) {
        QCOMPARE(provider.open_file_requests().size(), 1);
        QCOMPARE(provider.open_file_requests().first().title, QStringLiteral("Localiser l'image de fond"));
        QCOMPARE(provider.open_file_requests().first().filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    }
    if (loads) {
        QCOMPARE(pm.current_project_path(), legacy_file);
        // The picture is used where it was found, beside the legacy file or elsewhere, and not
        // from a copy in the temporary folder.
        QCOMPARE(pm.current_image_path(), expected_image.isEmpty() ? QString() : path(expected_image));
        QCOMPARE(pm.annotations().size(), std::size_t(1));
        QCOMPARE(pm.annotations().front()->tag(), std::string_view("text"));
    } else {
        // The manager was new, so a refusal has to leave it without a path and without records.
        QVERIFY(pm.current_project_path().isEmpty());
        QVERIFY(pm.annotations().empty());
    }
}

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included here,
// after the declaration.
QUORVIN_TEST_MAIN(TestProjectLoader)
#include "test_project_loader.moc"
