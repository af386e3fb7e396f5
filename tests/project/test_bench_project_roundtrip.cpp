// The round-trip measuring program takes any file a user may hand it: it opens it as the open
// flow does (by its kind, legacy documents included), and a hostile file ends it with a
// French message and a status, never with an uncaught exception. Only its outcome is checked
// here, never its figures.

#include "project/project_manager.h"
#include "support/archive_fixture.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The program under test: as CMake names it, else beside the tests' build folder.
QString bench_binary()
{
    const QString configured = qEnvironmentVariable("QUORVIN_BENCH_PROJECT_ROUNDTRIP");
    if (!configured.isEmpty())
        return configured;
    const QString sibling
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench/bench_project_roundtrip"));
    return QFileInfo(sibling).isExecutable() ? sibling : QString();
}

const QByteArray LONG_WALL_JSON = R"({"type": "wall", "id": "w1", "p1": [0, 0], "p2": [50, 0]})";

} // namespace

class TestBenchProjectRoundtrip : public QObject
{
    Q_OBJECT

private slots:
    void any_file_ends_with_a_status_data();
    void any_file_ends_with_a_status();
};

void TestBenchProjectRoundtrip::any_file_ends_with_a_status_data()
{
    QTest::addColumn<QString>("name");
    // For an archive: project.json; for a legacy file: the whole file. "PHOTO" stands for the
    // path of an image beside it.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("with_background");

    QTest::newRow("image name that is a list")
        << "hostile.qvproj"
        << (R"({"version": "2.3.3", "image_filename": ["background_image.png"], "plan_objects": [)" + LONG_WALL_JSON
               + R"(], "annotations": []})")
        << true << false;
    QTest::newRow("image name that is a number, in capitals")
        << "HOSTILE.QVPROJ" << (R"({"version": 7, "image_filename": 12, "plan_objects": [)" + LONG_WALL_JSON + "]}")
        << true << false;
    QTest::newRow("entries that are not objects")
        << "entries.qvproj"
        << (R"({"version": "2.3.3", "image_filename": "background_image.png", "plan_objects": [3, null, )"
               + LONG_WALL_JSON + R"(], "annotations": ["x", [], {"type": "text", "id": "t1", "position": "here"}]})")
        << true << true;
    QTest::newRow("legacy file")
        << "ancien.locproj"
        << (R"({"version": "1.0", "image_path": "PHOTO", "plan_objects": [)" + LONG_WALL_JSON
               + R"(], "annotations": [{"id": "t1", "position": [1, 1], "font_family": "Arial"}]})")
        << true << true;
    QTest::newRow("legacy file in capitals, image path a map")
        << "ANCIEN.LOCPROJ_V3" << (R"({"image_path": {"a": 1}, "plan_objects": [)" + LONG_WALL_JSON + "]}") << true
        << false;
    QTest::newRow("legacy file that is a list") << "liste.locproj" << QByteArray("[1, 2]") << false << false;
    QTest::newRow("legacy file nested without end")
        << "profond.locproj" << (QByteArray(5000, '[') + QByteArray(5000, ']')) << false << false;
    QTest::newRow("legacy file that is not JSON") << "casse.locproj" << QByteArray("{ \"version\": ") << false << false;
    QTest::newRow("not a project") << "photo.png" << small_png() << false << false;
}

void TestBenchProjectRoundtrip::any_file_ends_with_a_status()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, document);
    QFETCH(bool, opens);
    QFETCH(bool, with_background);
    const QString program = bench_binary();
    if (program.isEmpty())
        QSKIP("bench_project_roundtrip is not built");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString photo = folder.filePath(QStringLiteral("fond.png"));
    write_file(photo, small_png());
    const QString in = folder.filePath(name);
    const QString out = folder.filePath(QStringLiteral("sortie.qvproj"));
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".qvproj")))
        QVERIFY(write_archive(in,
            { { QStringLiteral("project.json"), document }, { QStringLiteral("background_image.png"), small_png() } }));
    else
        write_file(in, QByteArray(document).replace("PHOTO", photo.toUtf8()));

    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, { in, out });
    QVERIFY(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(!output.contains(QStringLiteral("terminate")) && !output.contains(QStringLiteral("Erreur inattendue")),
        qPrintable(output));
    QCOMPARE(run.exitCode(), opens ? 0 : 1);
    if (!opens) {
        QVERIFY2(output.contains(QStringLiteral("Fichier refusé")), qPrintable(output));
        return;
    }
    // What it wrote is a project file that opens again, with what the source held.
    ProjectManager pm;
    QVERIFY(pm.validate_and_open_project(out));
    QCOMPARE(pm.plan_objects().size(), std::size_t(1));
    QCOMPARE(QFileInfo(pm.current_image_path()).isFile(), with_background);
}

QUORVIN_TEST_MAIN(TestBenchProjectRoundtrip)
#include "test_bench_project_roundtrip.moc"
