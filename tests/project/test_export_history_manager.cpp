/*
 * Checks the list of recent exports that a manager keeps in a JSON file inside a folder: entry
 * content, order, cap, persistence and recovery from bad data. Most tests write small files into a
 * fresh temporary folder, pass them to add_export and then look at the list in memory. Some build
 * a second manager on the same folder, which shows what actually reached the disk. No folder is
 * shared, so the tests can run in any order.
 */
#include "project/export_history_manager.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the full path of the file it wrote. A failed open or a short write ends the whole run
// through qFatal, so no test goes on with a missing or truncated file. The QFile closes on return,
// before the caller uses the path.
QString make_file(const QString &folder, const QString &name, const QByteArray &content = "png")
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Puts raw bytes where the manager looks for its list; tests call it before they construct the
// manager.
void write_history(const QString &folder, const QByteArray &text)
{
    make_file(folder, QString::fromLatin1(ExportHistoryManager::FILE_NAME), text);
}

// Keeps the list's order, so one comparison checks both content and order. An entry without a
// "filename" makes at() throw instead of being skipped.
QStringList filenames(const Json &history)
{
    QStringList names;
    for (const Json &entry : history)
        names << QString::fromStdString(entry.at("filename").get<std::string>());
    return names;
}

} // namespace

class TestExportHistoryManager : public QObject
{
    Q_OBJECT

private slots:
    void entry_keys_and_file_form();
    void newest_first_and_capped_at_ten();
    void missing_file_adds_nothing();
    void unreadable_history_data();
    void unreadable_history();
    void existing_history_is_read();
    void timestamp_form();
};

void TestExportHistoryManager::entry_keys_and_file_form()
{
    QTemporaryDir folder;
    // Five bytes of content, which is the file_size of 5 expected below.
    const QString exported = make_file(folder.path(), QStringLiteral("relevé étage.png"), "12345");
    ExportHistoryManager history(folder.path());
    history.add_export(exported, QStringLiteral("PNG"), QStringLiteral("PNG - Haute qualité"));

    QFile file(history.file_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Written as it is, not escaped, indented by 2.
    QVERIFY(text.contains(QStringLiteral("\"filename\": \"relevé étage.png\"").toUtf8()));
    QVERIFY(text.startsWith("[\n  {\n    \"path\""));
    const Json saved = Json::parse(text.toStdString());
    QCOMPARE(saved.size(), size_t(1));
    const Json &entry = saved.at(0);
    std::vector<std::string> keys;
    for (const auto &item : entry.items())
        keys.push_back(item.key());
    // Order counts here: a JSON type that sorts its keys would put "file_size" first and fail.
    QCOMPARE(keys, (std::vector<std::string> { "path", "format", "template", "timestamp", "file_size", "filename" }));
    QCOMPARE(QString::fromStdString(entry.at("path").get<std::string>()), exported);
    QCOMPARE(entry.at("format").get<std::string>(), std::string("PNG"));
    QCOMPARE(QString::fromStdString(entry.at("template").get<std::string>()), QStringLiteral("PNG - Haute qualité"));
    QCOMPARE(entry.at("file_size").get<qint64>(), 5);

    // No template argument this time, so the new entry at index 0 must carry the default label.
    history.add_export(exported, QStringLiteral("PNG"));
    QCOMPARE(QString::fromStdString(history.history().at(0).at("template").get<std::string>()),
        QStringLiteral("Personnalisé"));
}

void TestExportHistoryManager::newest_first_and_capped_at_ten()
{
    QTemporaryDir folder;
    ExportHistoryManager history(folder.path());
    // Eleven exports against a cap of ten: adding e11 pushes out e1, the oldest.
    for (int i = 1; i <= 11; ++i)
        history.add_export(make_file(folder.path(), QStringLiteral("e%1.png").arg(i)), QStringLiteral("PNG"));
    const QStringList expected { "e11.png", "e10.png", "e9.png", "e8.png", "e7.png", "e6.png", "e5.png", "e4.png",
        "e3.png", "e2.png" };
    QCOMPARE(filenames(history.history()), expected);
    // What a later run reads back.
    QCOMPARE(filenames(ExportHistoryManager(folder.path()).history()), expected);
}

void TestExportHistoryManager::missing_file_adds_nothing()
{
    QTemporaryDir folder;
    ExportHistoryManager history(folder.path());
    // The path is built but nothing is created there. The refused export must not leave an empty
    // history file behind either.
    history.add_export(QDir(folder.path()).filePath(QStringLiteral("absent.png")), QStringLiteral("PNG"));
    QVERIFY(history.history().empty());
    QVERIFY(!QFile::exists(history.file_path()));
}

void TestExportHistoryManager::unreadable_history_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("invalid JSON") << QByteArray("[{\"path\": ");
    QTest::newRow("an object, not a list") << QByteArray("{\"path\": \"x\"}");
    // Well-formed JSON, a hundred arrays deep, so only its nesting can get it rejected.
    QTest::newRow("too deep") << QByteArray(100, '[') + QByteArray(100, ']');
    // The bytes 0xFF and 0xFE never occur in valid UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\xfe\"]");
}

void TestExportHistoryManager::unreadable_history()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    write_history(folder.path(), content);
    ExportHistoryManager history(folder.path());
    QVERIFY(history.history().empty());
    // The next export replaces it with a list of one entry.
    history.add_export(make_file(folder.path(), QStringLiteral("a.png")), QStringLiteral("PNG"));
    // A new manager reads the folder again, which proves the bad file was overwritten on disk and
    // not just ignored in memory.
    QCOMPARE(filenames(ExportHistoryManager(folder.path()).history()), QStringList { "a.png" });
}

void TestExportHistoryManager::existing_history_is_read()
{
    QTemporaryDir folder;
    // The entry is kept although the test never creates /x/old.png.
    write_history(folder.path(),
        R"([{"path": "/x/old.png", "format": "PNG", "template": "t", "timestamp": "2024-01-01T10:00:00", "file_size": 3, "filename": "old.png"}])");
    ExportHistoryManager history(folder.path());
    history.add_export(make_file(folder.path(), QStringLiteral("new.png")), QStringLiteral("PNG"));
    QCOMPARE(filenames(history.history()), (QStringList { "new.png", "old.png" }));
}

void TestExportHistoryManager::timestamp_form()
{
    // The fraction is either absent or exactly six digits; milliseconds alone would not match.
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{6})?$"));
    for (int i = 0; i < 5; ++i) {
        const QString stamp = ExportHistoryManager::current_timestamp();
        QVERIFY2(form.match(stamp).hasMatch(), qPrintable(stamp));
        // On a whole second the fraction has to be dropped, not written as zeros.
        QVERIFY(!stamp.endsWith(QStringLiteral(".000000")));
    }
}

QUORVIN_TEST_MAIN(TestExportHistoryManager)
#include "test_export_history_manager.moc"
