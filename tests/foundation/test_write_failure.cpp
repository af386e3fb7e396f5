// How a failed write is told: by the cause the folder shows, whatever number the failing call
// gave, with advice that fits where the file was going.

#include "foundation/platform_file.h"
#include "foundation/write_failure.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

struct SeamScope
{
    explicit SeamScope(int number)
    {
        set_write_fault([number](const QString &) { return number; });
    }
    ~SeamScope() { set_write_fault({}); }
};

} // namespace

class TestWriteFailure : public QObject
{
    Q_OBJECT

private slots:
    void cause_data()
    {
        QTest::addColumn<QString>("folder"); // "ok", "gone" or "proc"
        QTest::addColumn<int>("number"); // what the failing call said
        QTest::addColumn<int>("seam"); // what the disk answers, 0 for none
        QTest::addColumn<QStringList>("titles"); // the causes it may be told by
        QTest::newRow("gone folder, whatever was said") << "gone" << EIO << 0 << QStringList { "Dossier introuvable" };
        QTest::newRow("full disk said by the call")
            << "ok" << ENOSPC << 0 << QStringList { "Espace disque insuffisant" };
        QTest::newRow("read-only file system") << "ok" << EROFS << 0 << QStringList { "Dossier en lecture seule" };
        QTest::newRow("access refused") << "ok" << EACCES << 0 << QStringList { "Accès refusé" };
        QTest::newRow("the disk's own answer wins")
            << "ok" << EIO << ENOSPC << QStringList { "Espace disque insuffisant" };
        QTest::newRow("nothing known") << "ok" << EIO << 0 << QStringList { "Écriture impossible" };
        // A folder of the system that is there but takes no file: refused, never "gone" nor "full"
        // (read-only for a user, whom its permissions stop first).
        QTest::newRow("a folder of the system")
            << "proc" << ENOENT << 0 << QStringList { "Accès refusé", "Dossier en lecture seule" };
    }
    void cause()
    {
        QFETCH(QString, folder);
        QFETCH(int, number);
        QFETCH(int, seam);
        QFETCH(QStringList, titles);
        if (folder == QLatin1String("proc") && !QFileInfo(QStringLiteral("/proc/self")).exists())
            QSKIP("no /proc on this system");
        QTemporaryDir root;
        QString path = QDir(root.path()).filePath(QStringLiteral("chantier.qvproj"));
        if (folder == QLatin1String("gone"))
            path = QDir(root.path()).filePath(QStringLiteral("absent/chantier.qvproj"));
        else if (folder == QLatin1String("proc"))
            path = QStringLiteral("/proc/chantier.qvproj");
        std::unique_ptr<SeamScope> disk = seam ? std::make_unique<SeamScope>(seam) : nullptr;

        const UserError error = describe_write_failure(path, QStringLiteral("mots du système"), number, 1024);
        QVERIFY2(titles.contains(error.title), qPrintable(error.title));
        QVERIFY2(error.reason.contains(QStringLiteral("«\u00a0chantier.qvproj\u00a0»")), qPrintable(error.reason));
        QVERIFY2(
            error.reason.contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())), qPrintable(error.reason));
        QVERIFY(!error.advice.isEmpty());
        // The words of the call stay for the help, and the box says the cause, not them.
        QVERIFY(error.message.contains(QStringLiteral("mots du système")));
        QCOMPARE(error.reason.contains(QStringLiteral("mots du système")), error.title == "Écriture impossible");
        const ErrorMessage box = compose_error_box(error, QStringLiteral("la sauvegarde du projet"));
        QCOMPARE(box.title, error.title);
        QVERIFY(!box.text.contains(QStringLiteral("Suggestions")));
    }

    // Where the user chose the folder, another one is the way out; the program's own folders
    // can only be checked.
    void advice_fits_the_target()
    {
        QTemporaryDir root;
        const QString path = QDir(root.path()).filePath(QStringLiteral("settings.json"));
        const UserError chosen = describe_write_failure(path, {}, EROFS, 0, WriteTarget::Chosen);
        const UserError own = describe_write_failure(path, {}, EROFS, 0, WriteTarget::ProgramFolder);
        QVERIFY(chosen.advice.join(' ').contains(QStringLiteral("Choisissez un autre dossier")));
        QVERIFY(!own.advice.join(' ').contains(QStringLiteral("Choisissez")));
        QVERIFY(own.advice.join(' ').contains(QDir::toNativeSeparators(root.path())));
    }
};

QUORVIN_TEST_MAIN(TestWriteFailure)
#include "test_write_failure.moc"
