#include "project/recent_projects_manager.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList paths_of(const QList<RecentProjectEntry> &entries)
{
    QStringList paths;
    for (const RecentProjectEntry &entry : entries)
        paths << entry.path;
    return paths;
}

} // namespace

class TestRecentProjectsManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void added_project_is_stored_and_flushed();
    void name_defaults_to_the_file_name_data();
    void name_defaults_to_the_file_name();
    void saving_again_moves_the_entry_first();
    void sixth_project_pushes_the_oldest_out();
    void paths_differing_in_case_stay_apart();
    void only_existing_files_are_added_data();
    void only_existing_files_are_added();
    void vanished_files_are_dropped_and_written_back();
    void damaged_entries_are_dropped_data();
    void damaged_entries_are_dropped();
    void timestamp_form_data();
    void timestamp_form();

private:
    QString make_file(const QString &name);
    QString settings_dir() const { return QDir(m_dir->path()).filePath(QStringLiteral("settings")); }
    Json stored_list() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRecentProjectsManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestRecentProjectsManager::make_file(const QString &name)
{
    const QString path = QDir(m_dir->path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    file.write("PK");
    return path;
}

// The list as the settings file holds it, read by a fresh store.
Json TestRecentProjectsManager::stored_list() const
{
    AppSettingsManager fresh(settings_dir());
    return fresh.get(QString::fromLatin1(RecentProjectsManager::SETTINGS_KEY));
}

void TestRecentProjectsManager::added_project_is_stored_and_flushed()
{
    const QString path = make_file(QStringLiteral("maison.qvproj"));
    AppSettingsManager settings(settings_dir());
    settings.set(QStringLiteral("theme"), "light");
    RecentProjectsManager recent(settings);

    QVERIFY(recent.add_project(path, QStringLiteral("Maison Dupont")));
    QVERIFY(!settings.is_dirty());

    const Json list = stored_list();
    QVERIFY(list.is_array());
    QCOMPARE(list.size(), std::size_t(1));
    const Json &entry = list.at(0);
    std::vector<std::string> keys;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it)
        keys.push_back(it.key());
    QCOMPARE(keys, (std::vector<std::string> { "path", "name", "last_opened", "thumbnail_path" }));
    QCOMPARE(entry.at("path"), Json(path.toStdString()));
    QCOMPARE(entry.at("name"), Json("Maison Dupont"));
    QCOMPARE(entry.at("thumbnail_path"), Json(nullptr));
    const QString last_opened = QString::fromStdString(entry.at("last_opened").get<std::string>());
    const QDateTime when = QDateTime::fromString(last_opened.left(19), Qt::ISODate);
    QVERIFY(when.isValid());
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
    // Pending settings go out with the list.
    AppSettingsManager fresh(settings_dir());
    QCOMPARE(fresh.get(QStringLiteral("theme")), Json("light"));

    const QList<RecentProjectEntry> entries = recent.get_recent_projects();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().name, QStringLiteral("Maison Dupont"));
    QCOMPARE(entries.first().last_opened, last_opened);
    QVERIFY(!entries.first().thumbnail_path.has_value());
}

void TestRecentProjectsManager::name_defaults_to_the_file_name_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("given") << "Relevé"
                           << "Relevé";
    QTest::newRow("none") << QString() << "étage 1.qvproj";
    QTest::newRow("empty") << ""
                           << "étage 1.qvproj";
}

void TestRecentProjectsManager::name_defaults_to_the_file_name()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    const QString path = make_file(QStringLiteral("étage 1.qvproj"));
    AppSettingsManager settings(settings_dir());
    RecentProjectsManager recent(settings);
    QVERIFY(recent.add_project(path, given));
    QCOMPARE(recent.get_recent_projects().first().name, expected);
}

void TestRecentProjectsManager::saving_again_moves_the_entry_first()
{
    const QString a = make_file(QStringLiteral("a.qvproj"));
    const QString b = make_file(QStringLiteral("b.qvproj"));
    AppSettingsManager settings(settings_dir());
    RecentProjectsManager recent(settings);
    recent.add_project(a);
    const QString first_time = recent.get_recent_projects().first().last_opened;
    recent.add_project(b);
    QTest::qWait(2);
    recent.add_project(a, QStringLiteral("renommé"));

    const QList<RecentProjectEntry> entries = recent.get_recent_projects();
    QCOMPARE(paths_of(entries), (QStringList { a, b }));
    QCOMPARE(entries.first().name, QStringLiteral("renommé"));
    QVERIFY(entries.first().last_opened > first_time);
}

void TestRecentProjectsManager::sixth_project_pushes_the_oldest_out()
{
    AppSettingsManager settings(settings_dir());
    RecentProjectsManager recent(settings);
    QStringList added;
    for (int i = 1; i <= 6; ++i) {
        added.prepend(make_file(QStringLiteral("p%1.qvproj").arg(i)));
        recent.add_project(added.first());
    }
    added.removeLast();
    QCOMPARE(paths_of(recent.get_recent_projects()), added);
    QCOMPARE(stored_list().size(), std::size_t(RecentProjectsManager::MAX_RECENT_PROJECTS));
}

void TestRecentProjectsManager::paths_differing_in_case_stay_apart()
{
    const QString lower = make_file(QStringLiteral("plan.qvproj"));
    const QString upper = QDir(m_dir->path()).filePath(QStringLiteral("PLAN.qvproj"));
    if (!QFile::exists(upper))
        make_file(QStringLiteral("PLAN.qvproj"));
    AppSettingsManager settings(settings_dir());
    RecentProjectsManager recent(settings);
    recent.add_project(lower);
    recent.add_project(upper);
    QCOMPARE(paths_of(recent.get_recent_projects()), (QStringList { upper, lower }));
}

void TestRecentProjectsManager::only_existing_files_are_added_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("empty path") << "";
    QTest::newRow("missing file") << "absent.qvproj";
    QTest::newRow("folder") << "settings";
}

void TestRecentProjectsManager::only_existing_files_are_added()
{
    QFETCH(QString, relative);
    const QString kept = make_file(QStringLiteral("kept.qvproj"));
    AppSettingsManager settings(settings_dir());
    RecentProjectsManager recent(settings);
    recent.add_project(kept);
    const QByteArray before = [this] {
        QFile file(QDir(settings_dir()).filePath(QStringLiteral("settings.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());

    const QString path = relative.isEmpty() ? QString() : QDir(m_dir->path()).filePath(relative);
    QVERIFY(!recent.add_project(path));
    QCOMPARE(paths_of(recent.get_recent_projects()), QStringList { kept });
    QFile file(QDir(settings_dir()).filePath(QStringLiteral("settings.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestRecentProjectsManager::vanished_files_are_dropped_and_written_back()
{
    const QString a = make_file(QStringLiteral("a.qvproj"));
    const QString b = make_file(QStringLiteral("b.qvproj"));
    const QString c = make_file(QStringLiteral("c.qvproj"));
    AppSettingsManager settings(settings_dir());
    RecentProjectsManager recent(settings);
    recent.add_project(a);
    recent.add_project(b);
    recent.add_project(c);
    QVERIFY(QFile::remove(b));

    QCOMPARE(paths_of(recent.get_recent_projects()), (QStringList { c, a }));
    const Json list = stored_list();
    QCOMPARE(list.size(), std::size_t(2));
    QCOMPARE(list.at(0).at("path"), Json(c.toStdString()));
    QCOMPARE(list.at(1).at("path"), Json(a.toStdString()));

    // Adding after a file vanished keeps the survivors behind the new entry.
    QVERIFY(QFile::remove(c));
    const QString d = make_file(QStringLiteral("d.qvproj"));
    recent.add_project(d);
    QCOMPARE(paths_of(recent.get_recent_projects()), (QStringList { d, a }));
}

void TestRecentProjectsManager::damaged_entries_are_dropped_data()
{
    // "@" stands for the path of an existing project file.
    QTest::addColumn<QString>("stored_json");
    QTest::addColumn<int>("kept");
    QTest::newRow("not a list") << R"({"path": "@"})" << 0;
    QTest::newRow("text entry") << R"(["@", {"path": "@", "name": "ok"}])" << 1;
    QTest::newRow("path not text") << R"([{"path": 12}, {"path": "@", "name": "ok"}])" << 1;
    QTest::newRow("no path") << R"([{"name": "x"}, {"path": "@", "name": "ok"}])" << 1;
    QTest::newRow("empty path") << R"([{"path": ""}, {"path": "@", "name": "ok"}])" << 1;
    QTest::newRow("odd members kept") << R"([{"path": "@", "name": 5, "last_opened": null}])" << 1;
}

void TestRecentProjectsManager::damaged_entries_are_dropped()
{
    QFETCH(QString, stored_json);
    QFETCH(int, kept);
    const QString path = make_file(QStringLiteral("ok.qvproj"));
    QString text = stored_json;
    text.replace(QStringLiteral("\"@\""), QString::fromStdString(Json(path.toStdString()).dump()));
    AppSettingsManager settings(settings_dir());
    settings.set(QString::fromLatin1(RecentProjectsManager::SETTINGS_KEY), Json::parse(text.toStdString()));
    settings.flush();
    RecentProjectsManager recent(settings);

    const QList<RecentProjectEntry> entries = recent.get_recent_projects();
    QCOMPARE(entries.size(), kept);
    for (const RecentProjectEntry &entry : entries)
        QCOMPARE(entry.path, path);
    const Json list = stored_list();
    QVERIFY(list.is_array());
    QCOMPARE(int(list.size()), kept);
}

void TestRecentProjectsManager::timestamp_form_data()
{
    QTest::addColumn<int>("microseconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole second") << 0 << "2024-03-05T04:07:09";
    QTest::newRow("microseconds") << 5 << "2024-03-05T04:07:09.000005";
    QTest::newRow("milliseconds") << 250000 << "2024-03-05T04:07:09.250000";
}

void TestRecentProjectsManager::timestamp_form()
{
    QFETCH(int, microseconds);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2024, 3, 5), QTime(4, 7, 9));
    QCOMPARE(iso_timestamp(when, microseconds), expected);
}

QUORVIN_TEST_MAIN(TestRecentProjectsManager)
#include "test_recent_projects_manager.moc"
