// Writes that fail, through the real window: a save into a read-only folder, a folder removed
// while the project is open, a full disk; an export to a full disk; an autosave that cannot be
// written; settings that cannot be written. Each box says the cause and what to do, the old
// file stays as it was, nothing is left behind, and the program's own failures are told once.

#include "foundation/app_settings_manager.h"
#include "project/autosave_manager.h"
#include "project/recent_projects_manager.h"
#include "support/archive_fixture.h"
#include "support/hostile_folders.h"
#include "support/main_window_fixture.h"
#include "support/modal_helpers.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A photo that deflate cannot shrink: several hundred kilobytes in any archive or PNG.
QByteArray noise_photo()
{
    QImage image(600, 400, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return png(image);
}

// A project on that photo, with one sample.
void write_photo_project(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(write_archive(path,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], "plan_objects": [],
                  "annotations": [{"type": "annotation", "id": "a1b2c3d4-0000-4000-8000-000000000001",
                  "number": "1", "start_pos": [100.0, 100.0]}]})" },
            { QStringLiteral("background_image.png"), noise_photo() } }));
}

// A small project file as an earlier save left it.
void write_old_project(const QString &path)
{
    QVERIFY(write_archive(path,
        { { QStringLiteral("project.json"),
            R"({"version": "2.3.3", "image_filename": "", "layers": [], "plan_objects": [)" + WALL_JSON
                + R"(], "annotations": []})" } }));
}

// The text of the last box the window showed, with its title.
QString last_box(const ScriptedMessageBoxProvider &boxes)
{
    if (boxes.requests().isEmpty())
        return {};
    const MessageBoxRequest &box = boxes.requests().last();
    return box.title + QStringLiteral("\n") + box.text;
}

} // namespace

class TestFailedWrites : public QObject
{
    Q_OBJECT

private slots:
    void save_tells_why_it_failed_data();
    void save_tells_why_it_failed();
    void export_to_a_full_disk_tells_it();
    void autosave_failure_is_told_once();
    void unwritable_settings_are_told_once();
};

void TestFailedWrites::save_tells_why_it_failed_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("said"); // the cause, then the advice
    QTest::newRow("read-only folder") << "read-only"
                                      << QStringList { "est en lecture seule", "Choisissez un autre dossier" };
    QTest::newRow("folder removed while open")
        << "removed" << QStringList { "est introuvable", "Choisissez un dossier qui existe" };
    QTest::newRow("full disk") << "full"
                               << QStringList { "Le disque est plein", "Libérez de l'espace sur ce disque",
                                      "sur un autre disque" };
}

void TestFailedWrites::save_tells_why_it_failed()
{
    QFETCH(QString, place);
    QFETCH(QStringList, said);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("chantier"));
    const QString target = QDir(folder).filePath(QStringLiteral("chantier.qvproj"));
    std::unique_ptr<FullDisk> full;
    QString opened = target;
    if (place == QLatin1String("full")) {
        // Room for the old file, not for a photo that does not shrink.
        full = std::make_unique<FullDisk>(folder, 64 * 1024);
        write_old_project(target);
        opened = root.filePath(QStringLiteral("copie.qvproj"));
    }
    write_photo_project(opened);

    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(opened));
    f.context.mark_as_unsaved();
    const QByteArray old = read_all(target);
    std::unique_ptr<ReadOnlyFolder> read_only;
    if (place == QLatin1String("read-only"))
        read_only = std::make_unique<ReadOnlyFolder>(folder);
    if (place == QLatin1String("removed"))
        QVERIFY(QDir(folder).removeRecursively());

    f.boxes.clear();
    f.boxes.answer_file(target);
    QVERIFY(!f.pm.save_project());

    const QString box = last_box(f.boxes);
    QVERIFY2(box.startsWith(QStringLiteral("Erreur de Sauvegarde\n")), qPrintable(box));
    for (const QString &words : said)
        QVERIFY2(box.contains(words), qPrintable(words + QStringLiteral(" missing from:\n") + box));
    // The folder and the file are named; no generic advice, said twice.
    QVERIFY2(box.contains(QDir::toNativeSeparators(folder)), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("chantier.qvproj")), qPrintable(box));
    QVERIFY2(
        !box.contains(QStringLiteral("Réessayez")) && !box.contains(QStringLiteral("Suggestions")), qPrintable(box));
    QVERIFY(!f.pm.work_is_saved());
    if (place == QLatin1String("removed")) {
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    QCOMPARE(read_all(target), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "chantier.qvproj" });
}

void TestFailedWrites::export_to_a_full_disk_tells_it()
{
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("chantier.qvproj"));
    write_photo_project(project);
    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(project));
    f.window->tab_bar->setCurrentIndex(1);

    const QString folder = root.filePath(QStringLiteral("cle"));
    FullDisk full(folder, 64 * 1024);
    const QString target = QDir(folder).filePath(QStringLiteral("figure.png"));
    f.boxes.clear();
    f.export_png(target);
    QTRY_VERIFY_WITH_TIMEOUT(!f.boxes.requests().isEmpty() && !f.pm.export_worker, 60000);
    const QString box = last_box(f.boxes);
    QVERIFY2(box.startsWith(QStringLiteral("Erreur d'Export\n")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("Le disque est plein")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("figure.png")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("Libérez de l'espace sur ce disque")), qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("inconnue")), qPrintable(box));
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

void TestFailedWrites::autosave_failure_is_told_once()
{
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("chantier.qvproj"));
    write_photo_project(project);
    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(project));
    // The program's own folder: the seam stands in for a full disk there, whoever runs the test.
    RefusedWrites full(f.pm.app_data_dir(), ENOSPC);
    AutosaveManager &autosave = *f.context.autosave_manager;
    for (int tick = 0; tick < 2; ++tick) {
        autosave.mark_dirty();
        autosave._trigger_autosave();
        autosave.project_manager->wait_for_autosave_write();
    }
    QCOMPARE(titles(f.boxes), QStringList { "Sauvegarde automatique impossible" });
    const QString box = last_box(f.boxes);
    QVERIFY2(box.contains(QStringLiteral("La sauvegarde automatique a échoué")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("Le disque est plein")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("enregistrez votre projet")), qPrintable(box));
    QVERIFY(!QFileInfo::exists(f.pm.autosave_file_path()));
}

void TestFailedWrites::unwritable_settings_are_told_once()
{
    MainWindowFixture f;
    AppSettingsManager &settings = *f.context.settings_manager;
    const QString folder = QFileInfo(settings.settings_path()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    ReadOnlyFolder read_only(folder);
    // A recent project and a preference of the session, each written as it changes.
    RecentProjectsManager(settings).add_project(QStringLiteral("/chantiers/a.qvproj"), QStringLiteral("a.qvproj"));
    settings.set(QStringLiteral("theme"), "light");
    settings.flush();
    QCOMPARE(titles(f.boxes), QStringList { "Paramètres non enregistrés" });
    const QString box = last_box(f.boxes);
    QVERIFY2(box.contains(QStringLiteral("Vos paramètres n'ont pas pu être enregistrés")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("lecture seule")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("perdus à la fermeture")), qPrintable(box));
}

QUORVIN_TEST_MAIN(TestFailedWrites)
#include "test_failed_writes.moc"
