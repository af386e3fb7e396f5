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
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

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
    void save_over_a_file_keeps_its_rights_data();
    void save_over_a_file_keeps_its_rights();
    void export_to_a_full_disk_tells_it();
    void autosave_failure_is_told_once();
    void unwritable_settings_are_told_once();
    void broken_settings_are_kept_and_told_data();
    void broken_settings_are_kept_and_told();
    void unusable_data_folder_is_told_and_the_program_starts_data();
    void unusable_data_folder_is_told_and_the_program_starts();
};

void TestFailedWrites::save_tells_why_it_failed_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("said"); // the cause, then the advice
    QTest::newRow("read-only folder") << "read-only"
                                      << QStringList { "est en lecture seule", "Choisissez un autre dossier" };
    QTest::newRow("read-only file") << "read-only file"
                                    << QStringList { "Le fichier «\u00a0chantier.qvproj\u00a0» du dossier",
                                           "est en lecture seule\u00a0: il n'a pas été remplacé",
                                           "Enregistrez sous un autre nom" };
    QTest::newRow("folder removed while open")
        << "removed" << QStringList { "est introuvable", "Choisissez un dossier qui existe" };
    QTest::newRow("full disk") << "full"
                               << QStringList { "Le disque est plein", "Libérez de l'espace sur ce disque",
                                      "sur un autre disque" };
}

// A save under a new name that fails: the box tells why, the file there stays as it was, and the
// window stays on the project it had, under its name, still to be saved.
void TestFailedWrites::save_tells_why_it_failed()
{
    QFETCH(QString, place);
    QFETCH(QStringList, said);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("chantier"));
    const QString target = QDir(folder).filePath(QStringLiteral("chantier.qvproj"));
    std::unique_ptr<FullDisk> full;
    if (place == QLatin1String("full")) {
        // Room for the old file, not for a photo that does not shrink.
        full = std::make_unique<FullDisk>(folder, 64 * 1024);
    }
    QVERIFY(QDir().mkpath(folder));
    write_old_project(target);
    const QString opened = root.filePath(QStringLiteral("ouvert.qvproj"));
    write_photo_project(opened);

    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(opened));
    f.context.mark_as_unsaved();
    const QString title = f.window->windowTitle();
    QVERIFY2(title.contains(QStringLiteral("ouvert.qvproj*")), qPrintable(title));
    const QByteArray old = read_all(target);
    std::unique_ptr<ReadOnlyFolder> read_only;
    if (place == QLatin1String("read-only"))
        read_only = std::make_unique<ReadOnlyFolder>(folder);
    if (place == QLatin1String("read-only file"))
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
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
    // Not renamed after a file that was not written.
    QCOMPARE(f.pm.current_project_path(), opened);
    QCOMPARE(f.window->windowTitle(), title);
    if (place == QLatin1String("removed")) {
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    QCOMPARE(read_all(target), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "chantier.qvproj" });
    if (place == QLatin1String("read-only file"))
        QCOMPARE(QFileInfo(target).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

void TestFailedWrites::save_over_a_file_keeps_its_rights_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("other_group");
    QTest::newRow("private to its owner") << 0600 << false;
    QTest::newRow("shared with a group") << 0640 << true;
    QTest::newRow("readable by all") << 0644 << false;
}

// A save over a file the inspector set up for others (or for nobody else) leaves who may read it
// as it was.
void TestFailedWrites::save_over_a_file_keeps_its_rights()
{
    QFETCH(int, mode);
    QFETCH(bool, other_group);
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("chantier.qvproj"));
    write_photo_project(target);
    const QByteArray native = QFile::encodeName(target);
    QVERIFY(::chmod(native.constData(), mode_t(mode)) == 0);
    struct stat before;
    QVERIFY(::stat(native.constData(), &before) == 0);
    gid_t group = before.st_gid;
    if (other_group) {
        // A group other than the file's own: any for an administrator, else one of the user's.
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count && group == before.st_gid; ++i)
            group = groups[i];
        if (group == before.st_gid && ::geteuid() == 0)
            group = before.st_gid + 4321;
        if (group == before.st_gid)
            QSKIP("this user belongs to one group only");
        QVERIFY(::chown(native.constData(), uid_t(-1), group) == 0);
    }

    MainWindowFixture f;
    QVERIFY(f.window->open_project_path(target));
    f.place_sample(QStringLiteral("2"));
    f.context.mark_as_unsaved();
    f.boxes.answer_file(target);
    QVERIFY(f.pm.save_project());

    struct stat after;
    QVERIFY(::stat(native.constData(), &after) == 0);
    QVERIFY(after.st_ino != before.st_ino); // replaced, not written in place
    QCOMPARE(int(after.st_mode & 07777), mode);
    QCOMPARE(after.st_gid, group);
    QCOMPARE(after.st_uid, before.st_uid);
    QVERIFY(archive_member(target, QStringLiteral("project.json")).contains("\"number\": \"2\""));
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

void TestFailedWrites::broken_settings_are_kept_and_told_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("earlier_copy"); // a file kept at an earlier start is there already
    QTest::newRow("cut short") << QByteArray(R"({"theme": "light", "recent_projects": [)") << false;
    QTest::newRow("not an object, an earlier copy kept") << QByteArray(R"(["light"])") << true;
}

// A settings file that cannot be read: the window starts on the defaults and says so once, naming
// where the old file is, which keeps its bytes; the next write does not touch it.
void TestFailedWrites::broken_settings_are_kept_and_told()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, earlier_copy);
    const QString path = AppSettingsManager::platform_settings_path();
    QVERIFY(!path.isEmpty());
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    write_file(path, content);
    const QString earlier = path + QStringLiteral(".broken");
    if (earlier_copy)
        write_file(earlier, "kept at an earlier start");
    const QString kept = earlier_copy ? path + QStringLiteral(".broken.2") : earlier;

    {
        MainWindowFixture f;
        QCOMPARE(titles(f.boxes), QStringList { "Paramètres réinitialisés" });
        const QString box = last_box(f.boxes);
        QVERIFY2(box.contains(QStringLiteral("les paramètres par défaut sont appliqués")), qPrintable(box));
        QVERIFY2(box.contains(QDir::toNativeSeparators(kept)), qPrintable(box));
        QCOMPARE(f.context.settings_manager->get_string(QStringLiteral("theme")), QStringLiteral("dark"));
        f.context.settings_manager->set(QStringLiteral("theme"), "light");
        f.context.settings_manager->flush();
    }
    QCOMPARE(read_all(kept), content);
    if (earlier_copy)
        QCOMPARE(read_all(earlier), QByteArray("kept at an earlier start"));
    QCOMPARE(Json::parse(read_all(path).toStdString()).at("theme"), Json("light"));
    // Told once: the next start finds a good file.
    MainWindowFixture again;
    QCOMPARE(titles(again.boxes), QStringList());
}

void TestFailedWrites::unusable_data_folder_is_told_and_the_program_starts_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("read-only APPDATA") << "read-only" << QStringList { "est en lecture seule" };
    QTest::newRow("data folder refused to this user") << "refused" << QStringList { "Accès refusé" };
    // Told as what it is, not as a folder removed.
    QTest::newRow("a file where APPDATA should be")
        << "file" << QStringList { "n'est pas un dossier mais un fichier", "Renommez ou déplacez le fichier" };
    QTest::newRow("neither APPDATA nor HOME set")
        << "no home" << QStringList { "Aucun dossier personnel n'est désigné", "«\u00a0/Quorvin_V2\u00a0»" };
}

// A per-user folder the program cannot write in: one box says what and where and why, the window
// starts without autosave, and a project still saves where the user chooses.
void TestFailedWrites::unusable_data_folder_is_told_and_the_program_starts()
{
    QFETCH(QString, place);
    QFETCH(QStringList, said);
    QTemporaryDir root;
    const QByteArray appdata = qgetenv("APPDATA");
    const QByteArray home = qgetenv("HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("APPDATA", appdata);
        qputenv("HOME", home);
    });
    QString data_folder;
    std::unique_ptr<ReadOnlyFolder> read_only;
    std::unique_ptr<RefusedWrites> refused;
    if (place == QLatin1String("no home")) {
        qputenv("APPDATA", "");
        qputenv("HOME", "");
        data_folder = QStringLiteral("/Quorvin_V2");
        // Whoever runs the test: nothing may be written at the root.
        refused = std::make_unique<RefusedWrites>(data_folder, EROFS);
    } else {
        const QString base = root.filePath(QStringLiteral("appdata"));
        qputenv("APPDATA", QFile::encodeName(base));
        data_folder = QDir(base).filePath(QStringLiteral("Quorvin_V2"));
        if (place == QLatin1String("file"))
            write_file(base, "not a folder");
        else
            QVERIFY(QDir().mkpath(place == QLatin1String("refused") ? data_folder : base));
        if (place == QLatin1String("read-only"))
            read_only = std::make_unique<ReadOnlyFolder>(base);
        else if (place == QLatin1String("refused"))
            refused = std::make_unique<RefusedWrites>(data_folder, EACCES);
    }

    MainWindowFixture f;
    QCOMPARE(titles(f.boxes), QStringList { "Sauvegarde automatique désactivée" });
    const QString box = last_box(f.boxes);
    QVERIFY2(box.contains(QStringLiteral("Quorvin ne peut pas écrire dans son dossier de données")), qPrintable(box));
    QVERIFY2(box.contains(QDir::toNativeSeparators(data_folder)), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("sans sauvegarde automatique")), qPrintable(box));
    for (const QString &words : said)
        QVERIFY2(box.contains(words), qPrintable(words + QStringLiteral(" missing from:\n") + box));
    QVERIFY2(!box.contains(QStringLiteral("Erreur Critique")) && !box.contains(QStringLiteral("Réessayez"))
            && !box.contains(QStringLiteral("introuvable")),
        qPrintable(box));
    QVERIFY(!f.pm.owns_autosave());

    const QString project = root.filePath(QStringLiteral("chantier.qvproj"));
    write_photo_project(project);
    QVERIFY(f.window->open_project_path(project));
    f.place_sample(QStringLiteral("2"));
    f.context.mark_as_unsaved();
    f.context.autosave_manager->_trigger_autosave();
    f.boxes.clear();
    f.boxes.answer_file(project);
    QVERIFY(f.pm.save_project());
    QVERIFY(archive_member(project, QStringLiteral("project.json")).contains("\"number\": \"2\""));
    QCOMPARE(titles(f.boxes), QStringList());
    // Nothing was written in the refused folder, and nothing at the root.
    QVERIFY(!QFileInfo::exists(QDir(data_folder).filePath(QStringLiteral("session_recovery.autosave"))));
    if (place != QLatin1String("refused"))
        QVERIFY(!QFileInfo::exists(data_folder));
}

QUORVIN_TEST_MAIN(TestFailedWrites)
#include "test_failed_writes.moc"
