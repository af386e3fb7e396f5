/*
 * Table-driven Qt tests that pin down what the validators accept, the French messages they give on
 * refusal and the normalised values they return. Qt Test calls each _data slot to fill a table,
 * then runs the slot of the same name once per row. In the validation tables an empty message
 * means the input must be accepted, so one column carries both verdict and wording. Messages are
 * compared in full, apart from one prefix match in file_size, so rewording a validator means
 * editing the strings here. Tests that need the disk build a new temporary folder for each row.
 */
#include "foundation/constants.h"
#include "foundation/validators.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

// The style column of normalise_data stores this enum through Qt's metatype system. The macro has
// to stand at global scope, after the header that declares the enum.
Q_DECLARE_METATYPE(PathStyle)

namespace {

const QString OUT_OF_BOUNDS = "Les coordonnées doivent être entre -1000000.0 et 1000000.0";
const QString NOT_FINITE = "Les coordonnées ne peuvent pas être NaN ou infinies";
const QString TRAVERSAL = "Chemin invalide\u00a0: tentative de path traversal détectée";
const QString TOO_LONG = "Chemin trop long (maximum 260 caractères)";
const QString MISSING = "Le fichier n'existe pas";

// A path of exactly `length` characters under the root.
QString rooted_path(int length)
{
    // The slash counts towards the length, so 260 gives "/" plus 259 letters. The length must be
    // at least 1, since 0 would still return "/".
    return "/" + QString(length - 1, QLatin1Char('p'));
}

// Repeats a whole string, which the QString(count, char) constructor cannot do for a character
// that takes two QChars.
QString repeated(const QString &piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    void coordinates_data();
    void coordinates();
    void text_input_data();
    void text_input();
    void file_path_data();
    void file_path();
    void file_path_must_exist_data();
    void file_path_must_exist();
    void normalise_data();
    void normalise();
    void file_size_data();
    void file_size();
};

void TestValidators::coordinates_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("min_val");
    QTest::addColumn<double>("max_val");
    QTest::addColumn<QString>("message");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("origin") << 0.0 << 0.0 << -1000000.0 << 1000000.0 << QString();
    // Both limits are inclusive: each coordinate sits exactly on one of them.
    QTest::newRow("both bounds") << 1000000.0 << -1000000.0 << -1000000.0 << 1000000.0 << QString();
    QTest::newRow("x above") << 1000000.5 << 0.0 << -1000000.0 << 1000000.0 << OUT_OF_BOUNDS;
    QTest::newRow("y below") << 0.0 << -1000000.5 << -1000000.0 << 1000000.0 << OUT_OF_BOUNDS;
    QTest::newRow("nan x") << nan << 0.0 << -1000000.0 << 1000000.0 << NOT_FINITE;
    QTest::newRow("infinite y") << 0.0 << inf << -1000000.0 << 1000000.0 << NOT_FINITE;
    QTest::newRow("minus infinity") << -inf << 0.0 << -1000000.0 << 1000000.0 << NOT_FINITE;
    // x is out of range and y is NaN, yet the NaN message is expected: both coordinates must pass
    // the finite check before either is compared with the bounds.
    QTest::newRow("nan before bounds") << 2e6 << nan << -1000000.0 << 1000000.0 << NOT_FINITE;
    QTest::newRow("own bounds kept") << 100.0 << 0.0 << 0.0 << 100.0 << QString();
    // 100.25 would pass the wide bounds of the other rows, so this refusal shows that the caller's
    // bounds are applied and also printed, with one decimal.
    QTest::newRow("own bounds in message")
        << 100.25 << 5.0 << 0.0 << 100.0 << "Les coordonnées doivent être entre 0.0 et 100.0";
}

void TestValidators::coordinates()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, min_val);
    QFETCH(double, max_val);
    QFETCH(QString, message);

    const ValidationResult<QPointF> result = validate_coordinates(x, y, min_val, max_val);
    QCOMPARE(result.valid, message.isEmpty());
    // An absent message reads as an empty string, which lets one comparison serve accepted and
    // refused rows.
    QCOMPARE(result.message.value_or(QString()), message);
    // The value is set only on success, so it is dereferenced in this branch alone; a refusal must
    // leave it empty.
    if (result.valid) {
        QCOMPARE(result.value->x(), x);
        QCOMPARE(result.value->y(), y);
    } else {
        QVERIFY(!result.value);
    }
}

void TestValidators::text_input_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max_length");
    QTest::addColumn<QString>("field_name");
    QTest::addColumn<QString>("message");

    const QString too_long_text = "Le texte est trop long (maximum 10000 caractères)";
    // A four-byte UTF-8 sequence encodes one character that QString stores as two QChars.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8F\xA0");
    QTest::newRow("empty") << "" << 10000 << "texte" << QString();
    QTest::newRow("empty name") << "" << 255 << "nom" << QString();
    QTest::newRow("at the limit") << QString(10000, 'a') << 10000 << "texte" << QString();
    QTest::newRow("one over") << QString(10001, 'a') << 10000 << "texte" << too_long_text;
    // Each of these letters is one QChar but two bytes in UTF-8, so a limit counted in bytes would
    // see 510 and refuse the row.
    QTest::newRow("accents at the limit") << QString(255, QChar(u'é')) << 255 << "nom" << QString();
    // The message is built from the field name and the limit passed in, here "nom" and 255.
    QTest::newRow("name one over") << QString(256, QChar(u'é')) << 255 << "nom"
                                   << "Le nom est trop long (maximum 255 caractères)";
    // Counted in characters: a surrogate pair is one.
    QTest::newRow("emoji at the limit") << repeated(emoji, 10000) << 10000 << "texte" << QString();
    // 10001 characters occupy 20002 QChars. The accepted row before it already holds 20000, so
    // comparing QString::size() with the limit would wrongly refuse it.
    QTest::newRow("emoji one over") << repeated(emoji, 10001) << 10000 << "texte" << too_long_text;
    // Accepted text must come back unchanged: no trimming of spaces or newline, no escaping of
    // markup.
    QTest::newRow("spaces kept") << "  Salle <b>1</b>\n " << 255 << "nom" << QString();
}

void TestValidators::text_input()
{
    QFETCH(QString, text);
    QFETCH(int, max_length);
    QFETCH(QString, field_name);
    QFETCH(QString, message);

    const ValidationResult<QString> result = validate_text_input(text, max_length, field_name);
    QCOMPARE(result.valid, message.isEmpty());
    QCOMPARE(result.message.value_or(QString()), message);
    if (result.valid)
        QCOMPARE(*result.value, text);
    else
        QVERIFY(!result.value);
}

// validate_file_path takes no style argument, so the expected results depend on the host and the
// rows are split by platform.
void TestValidators::file_path_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("normalised");

#ifdef Q_OS_WIN
    QTest::newRow("forward slashes, dot and dot-dot")
        << "C:/Users/./Jean/../Docs//plan.qvproj" << QString() << "C:\\Users\\Docs\\plan.qvproj";
    QTest::newRow("relative traversal") << "..\\secret.qvproj" << TRAVERSAL << QString();
    QTest::newRow("reserved name") << "C:\\temp\\con.png"
                                   << "Chemin invalide\u00a0: nom réservé par le système « con.png »" << QString();
    // "C:\" is 3 characters, so 257 more make exactly 260 and 258 make 261.
    QTest::newRow("at the length limit") << "C:\\" + QString(257, 'p') << QString() << "C:\\" + QString(257, 'p');
    QTest::newRow("one over the length limit") << "C:\\" + QString(258, 'p') << TOO_LONG << QString();
#else
    QTest::newRow("dots and repeated separators")
        << "/tmp//projets/./a/../plan.qvproj" << QString() << "/tmp/projets/plan.qvproj";
    QTest::newRow("relative kept relative") << "projets/./plan.qvproj" << QString() << "projets/plan.qvproj";
    // A dot-dot directly under the root has nothing to climb to and is dropped, so this is not
    // reported as traversal.
    QTest::newRow("dot-dot under the root goes") << "/../etc/plan.qvproj" << QString() << "/etc/plan.qvproj";
    // On POSIX the backslash does not separate, so "a\..\b.png" is a single file name and its dots
    // must not be folded.
    QTest::newRow("backslash is a file name character") << "/tmp/a\\..\\b.png" << QString() << "/tmp/a\\..\\b.png";
    QTest::newRow("relative traversal") << "../secret.qvproj" << TRAVERSAL << QString();
    // "a/.." cancels out and leaves "../secret.qvproj", so traversal has to be judged on the
    // folded path.
    QTest::newRow("traversal left after folding") << "a/../../secret.qvproj" << TRAVERSAL << QString();
    QTest::newRow("at the length limit") << rooted_path(260) << QString() << rooted_path(260);
    QTest::newRow("one over the length limit") << rooted_path(261) << TOO_LONG << QString();
    // The raw text has 3 + 259 + 2 = 264 characters but folds to 260, so the limit applies to the
    // normalised path.
    QTest::newRow("length after normalising")
        << "/./" + rooted_path(260).mid(1) + "//" << QString() << rooted_path(260);
#endif
    QTest::newRow("empty") << ""
                           << "Le chemin de fichier est vide" << QString();
    // The nul is appended as a QChar because one inside the literal would end the string there.
    QTest::newRow("nul character") << QString("plan") + QChar(u'\0') + ".qvproj"
                                   << "Chemin invalide\u00a0: caractère nul dans le chemin" << QString();
}

void TestValidators::file_path()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    QFETCH(QString, normalised);

    // Without the second argument a path need not exist; the accepted rows name files this test
    // never creates.
    const ValidationResult<QString> result = validate_file_path(path);
    QCOMPARE(result.valid, message.isEmpty());
    QCOMPARE(result.message.value_or(QString()), message);
    QCOMPARE(result.value.value_or(QString()), normalised);
}

void TestValidators::file_path_must_exist_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("existing file") << "plan.qvproj" << QString();
    // "." resolves to the temporary folder itself, so a directory satisfies the existence check
    // too.
    QTest::newRow("existing folder") << "." << QString();
    QTest::newRow("missing file") << "absent.qvproj" << MISSING;
    // This name is both absent and over the limit; the length message must win.
    QTest::newRow("missing and too long") << QString(300, 'p') << TOO_LONG;
}

void TestValidators::file_path_must_exist()
{
    QFETCH(QString, name);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Opening for writing creates the empty file that the "existing file" row looks for.
    QFile file(folder.filePath("plan.qvproj"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QString path = QDir::toNativeSeparators(folder.path() + "/" + name);
    const ValidationResult<QString> result = validate_file_path(path, true);
    QCOMPARE(result.message.value_or(QString()), message);
    if (result.valid)
        QCOMPARE(*result.value, QDir::toNativeSeparators(QDir::cleanPath(path)));
    // With the existence check off, the missing file becomes valid; only the overlong path may
    // still be refused.
    QVERIFY(validate_file_path(path, false).valid || message == TOO_LONG);
}

// The style is passed explicitly, so both the Windows and POSIX rules are tested on any host.
void TestValidators::normalise_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<QString>("error");

    const auto win = PathStyle::Windows;
    const auto posix = PathStyle::Posix;
    QTest::newRow("win: slashes, dot, dot-dot")
        << "C:/Users/./Jean/../Docs//plan.qvproj" << win << "C:\\Users\\Docs\\plan.qvproj" << QString();
    // Server and share together act as the root, and folding happens only after them.
    QTest::newRow("win: share kept") << "\\\\serveur\\partage\\a\\..\\b.png" << win << "\\\\serveur\\partage\\b.png"
                                     << QString();
    QTest::newRow("win: dot-dot under the drive root") << "C:\\..\\x.png" << win << "C:\\x.png" << QString();
    QTest::newRow("win: leading dot-dot kept") << "..\\x.png" << win << "..\\x.png" << QString();
    // "C:" without a separator is relative to the drive's current folder, so the dot-dot cannot be
    // resolved and must stay, unlike under "C:\".
    QTest::newRow("win: drive-relative dot-dot kept") << "C:..\\x.png" << win << "C:..\\x.png" << QString();
    QTest::newRow("win: root alone") << "/" << win << "\\" << QString();
    QTest::newRow("win: drive alone") << "C:" << win << "C:" << QString();
    // Paths with this prefix come back verbatim: dot-dot is not folded, and the question mark is
    // not refused as it is in "b?.png".
    QTest::newRow("win: long-path prefix untouched")
        << "\\\\?\\C:\\a\\..\\b" << win << "\\\\?\\C:\\a\\..\\b" << QString();
    // A reserved name is matched despite its extension, and the error quotes the component as
    // written. Errors here lack the "Chemin invalide" prefix that validate_file_path's message
    // carries.
    QTest::newRow("win: reserved device")
        << "C:\\temp\\CON.txt" << win << QString() << "nom réservé par le système « CON.txt »";
    QTest::newRow("win: reserved port") << "a\\lpt1" << win << QString() << "nom réservé par le système « lpt1 »";
    // "com10" is an ordinary name, so matching on the first four characters would be wrong.
    QTest::newRow("win: not a port") << "a\\com10.txt" << win << "a\\com10.txt" << QString();
    QTest::newRow("win: question mark") << "C:\\a\\b?.png" << win << QString()
                                        << "caractère interdit « ? » dans le chemin";
    QTest::newRow("win: colon after the drive")
        << "C:\\a:b" << win << QString() << "caractère interdit « : » dans le chemin";
    QTest::newRow("win: control character")
        << QString("C:\\a") + QChar(0x1f) << win << QString() << "caractère de contrôle U+001F dans le chemin";
    QTest::newRow("posix: two leading slashes kept") << "//a//b" << posix << "//a/b" << QString();
    // Exactly two leading slashes are preserved, but three collapse to one.
    QTest::newRow("posix: three leading slashes") << "///a" << posix << "/a" << QString();
    QTest::newRow("posix: nothing left") << "a/.." << posix << "." << QString();
    // Two dot-dots cancel b and a, and the third remains. That is no error at this level; refusing
    // traversal is left to validate_file_path.
    QTest::newRow("posix: dot-dots piled up") << "a/b/../../.." << posix << ".." << QString();
    QTest::newRow("posix: colon is allowed") << "/tmp/a:b" << posix << "/tmp/a:b" << QString();
    QTest::newRow("nul character") << QString("a") + QChar(u'\0') << posix << QString()
                                   << "caractère nul dans le chemin";
}

void TestValidators::normalise()
{
    QFETCH(QString, path);
    QFETCH(PathStyle, style);
    QFETCH(QString, normalised);
    QFETCH(QString, error);

    const NormalisedPath result = normalise_path(path, style);
    QCOMPARE(result.error.value_or(QString()), error);
    if (error.isEmpty())
        QCOMPARE(result.path, normalised);
}

void TestValidators::file_size_data()
{
    // size -1: no file; -2: a folder.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("max_size");
    QTest::addColumn<QString>("message");

    QTest::newRow("archive at the limit") << MAX_PROJECT_ZIP_SIZE << MAX_PROJECT_ZIP_SIZE << QString();
    // The extra byte disappears in rounding to one decimal, so the size and the maximum read the
    // same in the message.
    QTest::newRow("archive one byte over")
        << MAX_PROJECT_ZIP_SIZE + 1 << MAX_PROJECT_ZIP_SIZE << "Fichier trop volumineux (500.0 MB, maximum 500.0 MB)";
    QTest::newRow("document one byte over")
        << MAX_PROJECT_JSON_SIZE + 1 << MAX_PROJECT_JSON_SIZE << "Fichier trop volumineux (100.0 MB, maximum 100.0 MB)";
    // 1572864 / 1048576 = 1.5. The qint64 casts are needed because Qt Test checks each cell's type
    // against its column, and a plain int would not match.
    QTest::newRow("one decimal") << qint64(1572864) << qint64(1048576)
                                 << "Fichier trop volumineux (1.5 MB, maximum 1.0 MB)";
    QTest::newRow("empty file, no room") << qint64(0) << qint64(0) << QString();
    QTest::newRow("one byte, no room") << qint64(1) << qint64(0) << "Fichier trop volumineux (0.0 MB, maximum 0.0 MB)";
    QTest::newRow("no file") << qint64(-1) << MAX_PROJECT_ZIP_SIZE << MISSING;
    // The trailing ": " tells file_size to compare only the beginning, as the detail that follows
    // is not fixed here.
    QTest::newRow("a folder") << qint64(-2) << MAX_PROJECT_ZIP_SIZE
                              << "Erreur lors de la vérification de la taille\u00a0: ";
}

void TestValidators::file_size()
{
    QFETCH(qint64, size);
    QFETCH(qint64, max_size);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString path = folder.filePath("projet.qvproj");
    // A size of -1 matches neither branch, so the path keeps naming a file that was never created.
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sparse: the large sizes cost no disk space.
        QVERIFY(file.resize(size));
    } else if (size == -2) {
        path = folder.path();
    }

    const FileSizeCheck result = validate_file_size(path, max_size);
    QCOMPARE(result.valid, message.isEmpty());
    // Some detail must follow the prefix. The size test comes first, so an absent message fails
    // there and is never dereferenced.
    if (message.endsWith(": "))
        QVERIFY2(result.message.value_or(QString()).size() > message.size() && result.message->startsWith(message),
            qPrintable(result.message.value_or(QString())));
    else
        QCOMPARE(result.message.value_or(QString()), message);
}

// The .moc include that follows is required because a Q_OBJECT class is defined in this source
// file; without it the meta-object code would be missing at link time.
QUORVIN_TEST_MAIN(TestValidators)
#include "test_validators.moc"
