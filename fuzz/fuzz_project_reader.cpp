// Feeds arbitrary bytes to the project-file reader: as a project archive when they start
// like a ZIP file, else as a legacy JSON document. The reader must refuse what it cannot
// read, never crash, leak or hang.
//
// With QUORVIN_FUZZ_WRITE_SEEDS=<folder> the program writes a few valid project files
// made by the real writer into that folder and exits: the starting corpus.

#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/project_document.h"
#include "project/project_file_system.h"
#include "project/project_serializer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fs = project_file_system;

namespace {

// The directory is made on the first call and removed, with what it holds, when the program ends.
// The archive under test and the member extracted from it both go there.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Takes one parsed document through the loader's whole path: migrate, validate, build, then
// serialize again. The first two steps may refuse it, which ends the run quietly. It is taken by
// value because the migration works on the document itself.
void read_document(Json document)
{
    // An exception derived from std::exception counts as a refusal. Only the migration is covered:
    // one thrown by a later step leaves the function and ends the run as a crash.
    try {
        project_document::migrate_project_data(document);
    } catch (const std::exception &) {
        return;
    }
    // The structure is judged after the migration, so an older document is checked in its migrated
    // form.
    if (!project_document::validate_project_json_structure(document).valid)
        return;
    const auto loaded = project_document::build_loaded_project(document);
    // Errors do not stop the run. The two messages are built only to exercise the code that words
    // them, and what did load still goes on to the write-back below.
    if (!loaded.errors.empty()) {
        const QString summary = project_document::load_error_summary(loaded);
        const QString toast = project_document::load_error_toast(loaded);
        Q_UNUSED(summary);
        Q_UNUSED(toast);
    }
    // What was read must write back.
    const QByteArray text
        = project_serializer::to_json_text(project_serializer::serialize_project(QStringLiteral("2.3.3"), QString(),
            loaded.image_adjustments, loaded.layers, loaded.plan_objects, loaded.annotations));
    // Only that the text parses is checked, not that it equals what was loaded. The abort makes
    // the fuzzer record the input as a crash.
    if (!fs::parse_project_json(text))
        std::abort();
}

// Goes from the cheapest refusal to the deepest: the ZIP structure, the document's text, its JSON,
// then the image member and the document itself.
void read_archive(const QString &path)
{
    const auto check = fs::validate_project_zip_structure(path);
    if (!check.valid)
        return;
    const auto text = fs::read_archive_document(path);
    if (!text)
        return;
    auto document = fs::parse_project_json(*text);
    if (!document)
        return;
    if (document->is_object()) {
        const auto name = document->find("image_filename");
        // The string check has to come before get(), which throws on another type, and nothing
        // here would catch that.
        if (name != document->end() && name->is_string()) {
            const QString folder = scratch().filePath(QStringLiteral("extracted"));
            QString written;
            // The member's name comes from the input, so arbitrary names reach the extraction. Its
            // result is ignored, since a refusal is as good an outcome as a file.
            fs::extract_archive_member(
                path, QString::fromStdString(name->get<std::string>()), folder, text->size(), &written);
            // Removed after each input, so that a file left by one cannot change how the next one
            // behaves.
            QDir(folder).removeRecursively();
        }
    }
    read_document(std::move(*document));
}

// With an image, the archive gets an 8 x 6 picture under the same name that the full seed's
// document is given, so the extraction has a member to find. Without one, both the image and its
// name are empty.
bool write_seed(const QString &path, const Json &document, bool with_image)
{
    QImage image;
    if (with_image) {
        image = QImage(8, 6, QImage::Format_RGBA8888);
        image.fill(Qt::darkCyan);
    }
    return fs::create_project_zip(path, project_serializer::to_json_text(document), QString(), image,
        with_image ? QStringLiteral("background_image.png") : QString());
}

// Returns the exit code of the program: 0 when the three seeds are written, 1 otherwise.
int write_seeds(const QString &folder)
{
    QDir().mkpath(folder);
    const auto annotation
        = [](const char *tag, const char *map) { return make_annotation_record(tag, Json::parse(map)); };
    // One record for each tag used here, with just a few fields. The second links to the first by
    // its id "a1", the group nests a child record, and two texts hold accented letters, so that
    // mutations start from links, nesting and non-ASCII text.
    AnnotationList annotations {
        annotation("annotation", R"({"id": "a1", "start_pos": [10, 20], "end_positions": [[30, 40]]})"),
        annotation("zpso", R"({"id": "z1", "position": [5, 5], "linked_probe_ids": ["a1"]})"),
        annotation("text", R"({"id": "t1", "position": [1, 2], "text": "Pièce"})"),
        annotation("plomb", R"({"id": "p1", "position": [3, 4]})"),
        annotation("logo", R"({"id": "g1", "position": [6, 7], "image_b64": "iVBORw0KGgo="})"),
        annotation("shape", R"({"id": "s1", "position": [8, 9]})"),
        annotation("highlight", R"({"id": "h1", "points": [[0, 0], [4, 0], [4, 4]]})"),
        annotation("zone", R"({"id": "zn", "points": [[0, 0], [9, 0], [9, 9]], "name": "Séjour"})"),
        annotation(
            "group", R"({"id": "gr", "child_models": [{"id": "t2", "position": [1, 1], "font_family": "Arial"}]})"),
    };
    PlanObjectList plan {
        make_plan_record(Json::parse(R"({"type": "wall", "id": "w", "p1": [0, 0], "p2": [100, 0]})")),
        make_plan_record(Json::parse(R"({"type": "door", "id": "d", "x": 10, "y": 0})")),
        make_plan_record(
            Json::parse(R"({"type": "room", "id": "r", "points": [[0, 0], [1, 0], [1, 1]], "name": "Cave"})")),
    };
    LayerList layers { LayerRecord::make_default() };
    const Json full = project_serializer::serialize_project(
        QStringLiteral("2.3.3"), QStringLiteral("background_image.png"), {}, layers, plan, annotations);
    // No image, layers or annotations: the lists are empty and only the plan objects are filled.
    const Json plan_only = project_serializer::serialize_project(QStringLiteral("2.2"), QString(), {}, {}, plan, {});
    Json legacy = project_serializer::serialize_project(QStringLiteral("2.0"), QString(), {}, layers, {}, annotations);
    // The image is named the other way here: image_filename goes and image_path takes its place,
    // holding a full path with backslashes instead of a bare member name.
    legacy.erase("image_filename");
    legacy["image_path"] = "C:\\Photos\\maison.jpg";
    // The chain stops at the first seed that fails. A folder that could not be made above also
    // shows up here, as a failed write.
    const bool ok = write_seed(QDir(folder).filePath(QStringLiteral("full.qvproj")), full, true)
        && write_seed(QDir(folder).filePath(QStringLiteral("plan_only.qvproj")), plan_only, false)
        && fs::write_project_file(QDir(folder).filePath(QStringLiteral("legacy.locproj")), legacy);
    std::fprintf(stderr, ok ? "seeds written to %s\n" : "cannot write seeds to %s\n", qPrintable(folder));
    return ok ? 0 : 1;
}

} // namespace

// The fuzzer calls this once, before the first input. When seeds are asked for, the program exits
// here and no input is run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QByteArray seeds = qgetenv("QUORVIN_FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty())
        std::exit(write_seeds(QString::fromLocal8Bit(seeds)));
    // Without the folder no archive could be tested, so the run stops before it starts.
    if (!scratch().isValid())
        std::abort();
    return 0;
}

// The first two bytes choose the path: "PK" goes through a real file, since the archive functions
// take a path; anything else, an empty input included, is parsed as JSON directly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("PK")) {
        const QString path = scratch().filePath(QStringLiteral("input.qvproj"));
        QFile file(path);
        // The same file serves each archive input, so it is truncated: otherwise 500 bytes written
        // over 900 would leave 400 old ones at the end. A failed write is a fault of the setup,
        // not a refusal, hence the abort.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
        // Closing flushes the buffered bytes; read_archive() opens the file by its path and could
        // otherwise see only part of it.
        file.close();
        read_archive(path);
    } else if (auto document = fs::parse_project_json(bytes)) {
        read_document(std::move(*document));
    }
    // A refused input also returns 0, which lets the fuzzer keep it in the corpus if it reached
    // new code.
    return 0;
}
