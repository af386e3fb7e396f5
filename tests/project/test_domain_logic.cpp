/*
 * Exercises the rules that number samples and probes, letter lead marks, sort labels, measure
 * polygons, choose a box size from the background and clean links between records. Small helpers
 * turn short texts such as "sv:SV9" into model records, and the tables hand those texts to the
 * slots. Numbering and lettering look at the records in place and at the pending ones, go one past
 * the highest found, and throw a limit error at the end of the range. Box sizing takes the first
 * source that answers: displayed bounds, the project's image, the item's pixmap, then a default of
 * 20.
 */
#include "project/domain_logic.h"
#include "support/test_registry.h"

#include "foundation/qt_safety.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <new>

namespace {

// "type:number" for a sample or probe record, as the numbering tables write them.
std::shared_ptr<AnnotationModel> probe_from(const QString &entry)
{
    auto probe = std::make_shared<AnnotationModel>();
    probe->id = new_record_id();
    probe->probe_type = entry.section(QLatin1Char(':'), 0, 0);
    // Everything after the first colon is the number, kept as text: "prelevement:3-5" gives "3-5"
    // and "prelevement:" gives an empty number.
    probe->number = entry.section(QLatin1Char(':'), 1);
    return probe;
}

AnnotationList probes_from(const QStringList &entries)
{
    AnnotationList records;
    for (const QString &entry : entries)
        records.push_back(probe_from(entry));
    return records;
}

std::shared_ptr<PlombModel> letter(const QString &text)
{
    auto record = std::make_shared<PlombModel>();
    record->id = new_record_id();
    // The text is stored as the table wrote it, spaces and case included, so any trimming seen in
    // a result comes from the function under test.
    record->text = text;
    return record;
}

AnnotationList letters_from(const QStringList &texts)
{
    AnnotationList records;
    for (const QString &text : texts)
        records.push_back(letter(text));
    return records;
}

std::shared_ptr<ZPSOModel> zpso_linked_to(const QStringList &ids)
{
    auto box = std::make_shared<ZPSOModel>();
    // The list goes in unchanged, repeated ids included; zpso_links_cleaned relies on that.
    box->linked_probe_ids = ids;
    return box;
}

// A live background whose displayed bounds the test chooses.
class SizedBackground : public TrackedGraphicsItem<QGraphicsPixmapItem>
{
public:
    // Empty until a test sets it, and empty bounds make the sizing move on to its next source.
    QRectF bounds;
    // Overridden so that the bounds and the pixmap can disagree, which shows the source a size
    // came from. The item never joins a scene, so the bounds may change without
    // prepareGeometryChange.
    QRectF boundingRect() const override { return bounds; }
};

} // namespace

class TestDomainLogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void next_probe_number_data();
    void next_probe_number();
    void probe_number_limit_data();
    void probe_number_limit();
    void next_plomb_letter_data();
    void next_plomb_letter();
    void plomb_letter_limit_data();
    void plomb_letter_limit();

    void natural_order_data();
    void natural_order();
    void natural_sort_of_labels();

    void letter_positions_data();
    void letter_positions();
    void next_letter_in_sequence_data();
    void next_letter_in_sequence();

    void polygon_area_data();
    void polygon_area();

    void adaptive_size_from_displayed_background_data();
    void adaptive_size_from_displayed_background();
    void adaptive_size_from_other_sources_data();
    void adaptive_size_from_other_sources();
    void adaptive_size_skips_a_deleted_background();
    void adaptive_size_ignores_a_new_item_at_the_old_address();

    void zpso_links_cleaned();

private:
    QString write_png(const QString &name, QSize size);

    // Null until initTestCase runs, so it cannot be used from a constructor or a field
    // initialiser.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDomainLogic::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestDomainLogic::write_png(const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = m_dir->filePath(name);
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestDomainLogic::next_probe_number_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("grouped");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QString>("probe_type");
    QTest::addColumn<QString>("expected");

    const QStringList none;
    QTest::newRow("empty, sample") << none << none << none << "prelevement"
                                   << "1";
    QTest::newRow("empty, visual probe") << none << none << none << "sv"
                                         << "SV1";
    QTest::newRow("empty, destructive probe") << none << none << none << "sd"
                                              << "SD1";
    // An unknown type is numbered like samples, without a prefix, rather than refused.
    QTest::newRow("unknown type has no prefix") << none << none << none << "autre"
                                                << "1";
    QTest::newRow("highest plus one") << QStringList { "prelevement:1", "prelevement:2", "prelevement:7" } << none
                                      << none << "prelevement"
                                      << "8";
    // The result follows the highest number, 5, whatever the order of the records; 2, 3 and 4 stay
    // unused.
    QTest::newRow("gaps never filled") << QStringList { "prelevement:5", "prelevement:1" } << none << none
                                       << "prelevement"
                                       << "6";
    QTest::newRow("probe numbers do not count for samples")
        << QStringList { "prelevement:1", "sv:SV9" } << none << none << "prelevement"
        << "2";
    // Only SV9 counts for this type. It is compared as the number 9, so the next is SV10 although
    // 12 and 20 are in use elsewhere.
    QTest::newRow("visual probes counted apart")
        << QStringList { "prelevement:12", "sv:SV9", "sd:SD20" } << none << none << "sv"
        << "SV10";
    QTest::newRow("destructive probes counted apart") << QStringList { "sv:SV30", "sd:SD3" } << none << none << "sd"
                                                      << "SD4";
    // The capitals are in the type, not the number: "SV" is not "sv", so this record is passed
    // over and counting starts at 1.
    QTest::newRow("type compared exactly") << QStringList { "SV:SV8" } << none << none << "sv"
                                           << "SV1";
    QTest::newRow("grouped sample counts") << none << QStringList { "prelevement:4" } << none << "prelevement"
                                           << "5";
    QTest::newRow("grouped and loose samples")
        << QStringList { "prelevement:2" } << QStringList { "prelevement:7", "sv:SV9" } << none << "prelevement"
        << "8";
    QTest::newRow("grouped probe counts for its type")
        << QStringList { "sv:SV2" } << QStringList { "sv:SV5" } << none << "sv"
        << "SV6";
    QTest::newRow("temp ignored") << QStringList { "prelevement:3", "prelevement:temp" } << none << none
                                  << "prelevement"
                                  << "4";
    QTest::newRow("only temp") << QStringList { "prelevement:temp" } << none << none << "prelevement"
                               << "1";
    QTest::newRow("empty number ignored") << QStringList { "prelevement:" } << none << none << "prelevement"
                                          << "1";
    // The text holds two numbers, 3 and 5, and the higher one counts.
    QTest::newRow("every digit run counts") << QStringList { "prelevement:3-5" } << none << none << "prelevement"
                                            << "6";
    QTest::newRow("pending records count")
        << QStringList { "prelevement:2" } << none << QStringList { "prelevement:6" } << "prelevement"
        << "7";
    QTest::newRow("pending temp ignored")
        << QStringList { "prelevement:2" } << none << QStringList { "prelevement:temp" } << "prelevement"
        << "3";
    // The limit itself can still be given out; the error comes once 100000 is in use.
    QTest::newRow("last number below the limit") << QStringList { "prelevement:99999" } << none << none << "prelevement"
                                                 << "100000";
    // The digits are read as 9 and the padding is not carried over to the result.
    QTest::newRow("leading zeros") << QStringList { "sv:SV0009" } << none << none << "sv"
                                   << "SV10";
}

void TestDomainLogic::next_probe_number()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, grouped);
    QFETCH(QStringList, pending);
    QFETCH(QString, probe_type);
    QFETCH(QString, expected);

    AnnotationList annotations = probes_from(existing);
    // The grouped records reach the function only inside a GroupModel, so a scan that stayed at
    // the top level would miss them. No group is made when the row has none.
    if (!grouped.isEmpty()) {
        const AnnotationList members = probes_from(grouped);
        annotations.push_back(GroupModel::from_members(MemberList(members.begin(), members.end())));
    }
    const AnnotationList pending_records = probes_from(pending);

    QCOMPARE(compute_next_probe_number(annotations, probe_type, pending_records), expected);
    // The free function and the DomainLogic one must give the same answer for every row.
    QCOMPARE(DomainLogic::compute_next_probe_number(annotations, probe_type, pending_records), expected);
}

void TestDomainLogic::probe_number_limit_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QString>("probe_type");

    QTest::newRow("limit in use") << QStringList { "prelevement:100000" } << QStringList {} << "prelevement";
    // The limit is checked over both lists together: SV3 in place would allow SV4, but the pending
    // SV100000 closes the type.
    QTest::newRow("limit pending") << QStringList { "sv:SV3" } << QStringList { "sv:SV100000" } << "sv";
    QTest::newRow("above the limit") << QStringList { "sd:SD250000" } << QStringList {} << "sd";
    // A run too long for any integer must not wrap round to a small number.
    QTest::newRow("run longer than an integer")
        << QStringList { "prelevement:99999999999999999999999" } << QStringList {} << "prelevement";
    // 4294967297 is 2 to the power 32 plus 1. Cut to 32 bits it would read as 1 and give 2 instead
    // of the error.
    QTest::newRow("run that wraps at 32 bits")
        << QStringList { "prelevement:4294967297" } << QStringList {} << "prelevement";
}

void TestDomainLogic::probe_number_limit()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, pending);
    QFETCH(QString, probe_type);

    try {
        compute_next_probe_number(probes_from(existing), probe_type, probes_from(pending));
        // Reached only when nothing was thrown. Without it, a missing limit check would let the
        // slot pass in silence.
        QFAIL("no limit error");
    } catch (const NumberingLimitError &error) {
        // The type appears twice in the message, and a single arg() call fills both %1 marks.
        const QString expected = QStringLiteral("Impossible de calculer le prochain numéro pour '%1': Limite de "
                                                "100000 prélèvements atteinte pour le type '%1'. Veuillez "
                                                "supprimer des prélèvements existants ou utiliser un autre type.")
                                     .arg(probe_type);
        QCOMPARE(error.message(), expected);
        // what() carries the same text as UTF-8; decoding it as anything else would spoil the
        // accents.
        QCOMPARE(QString::fromUtf8(error.what()), expected);
    }
}

void TestDomainLogic::next_plomb_letter_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QString>("expected");

    const QStringList none;
    QTest::newRow("empty") << none << none << "A";
    QTest::newRow("gap not filled") << QStringList { "A", "B", "D" } << none << "E";
    QTest::newRow("Z to AA") << QStringList { "Z" } << none << "AA";
    // Codes are compared by position, not as text: AZ is 52 and C is 3, so the next is 53, BA,
    // although "C" sorts after "AZ".
    QTest::newRow("AZ to BA") << QStringList { "AZ", "C" } << none << "BA";
    // YZ is 25 x 26 + 26 = 676, and 677 is ZA.
    QTest::newRow("YZ to ZA") << QStringList { "YZ" } << none << "ZA";
    QTest::newRow("lower case and space") << QStringList { "a " } << none << "B";
    // A digit, a third letter, an empty text or an accent makes a text no code at all, and such
    // records neither count nor raise an error.
    QTest::newRow("non-letters ignored") << QStringList { "A1", "ABC", "", QStringLiteral("É") } << none << "A";
    QTest::newRow("non-letters beside a letter") << QStringList { "C", "A1" } << none << "D";
    QTest::newRow("pending counts") << QStringList { "A" } << QStringList { "C" } << "D";
}

void TestDomainLogic::next_plomb_letter()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, pending);
    QFETCH(QString, expected);

    AnnotationList annotations = letters_from(existing);
    // Free texts are not lead letters, whatever they say.
    auto text = std::make_shared<TextModel>();
    // Q would be position 17 and would turn an expected B or E into R if texts were counted.
    text->text = QStringLiteral("Q");
    annotations.push_back(text);
    QCOMPARE(compute_next_plomb_letter(annotations, letters_from(pending)), expected);
}

void TestDomainLogic::plomb_letter_limit_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("pending");

    QTest::newRow("ZZ in use") << QStringList { "A", "ZZ" } << QStringList {};
    // Trimming and upper-casing come before the limit check, so this entry closes the sequence
    // just as "ZZ" does.
    QTest::newRow("zz written in lower case") << QStringList { " zz" } << QStringList {};
    QTest::newRow("ZZ pending") << QStringList { "B" } << QStringList { "ZZ" };
}

void TestDomainLogic::plomb_letter_limit()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, pending);
    try {
        compute_next_plomb_letter(letters_from(existing), letters_from(pending));
        QFAIL("no limit error");
    } catch (const LetterLimitError &error) {
        // Only the mention of ZZ is fixed here; the rest of the wording may change without
        // breaking the test.
        QVERIFY(error.message().contains(QStringLiteral("ZZ")));
    }
}

void TestDomainLogic::natural_order_data()
{
    QTest::addColumn<QString>("smaller");
    QTest::addColumn<QString>("larger");

    // As plain text "P10" would come first, since "1" is below "2".
    QTest::newRow("numbers as numbers") << "P2"
                                        << "P10";
    QTest::newRow("bare number before prefixed") << "2"
                                                 << "SV2";
    // By character code the capital S would put SV2 first. With case set aside, 1 against 2
    // decides.
    QTest::newRow("case ignored, number decides") << "sv1"
                                                  << "SV2";
    QTest::newRow("prefix first") << "SV"
                                  << "SV1";
    QTest::newRow("empty first") << ""
                                 << "1";
    // The first numbers are equal, so the comparison goes on to 5 against 12.
    QTest::newRow("second number decides") << "3-5"
                                           << "3-12";
    // The shorter run is the smaller number although it begins with 9; converting either run to an
    // integer would overflow.
    QTest::newRow("digit runs longer than any integer") << "SV99999999999999999999999999"
                                                        << "SV100000000000000000000000000";
    // The parts are compared from left to right: "a" before "b" settles it, and the final 2 and 1
    // are never reached.
    QTest::newRow("text between numbers") << "1a2"
                                          << "1b1";
}

void TestDomainLogic::natural_order()
{
    QFETCH(QString, smaller);
    QFETCH(QString, larger);
    QVERIFY(natural_sort_key(smaller) < natural_sort_key(larger));
    QVERIFY(natural_sort_key(larger) > natural_sort_key(smaller));
    QVERIFY(natural_less(smaller, larger));
    // The order must be strict, because the standard sorting functions need a comparator that
    // never holds in both directions.
    QVERIFY(!natural_less(larger, smaller));
}

void TestDomainLogic::natural_sort_of_labels()
{
    QStringList labels { "SV10", "SV2", "sv1" };
    std::stable_sort(labels.begin(), labels.end(), natural_less);
    QCOMPARE(labels, (QStringList { "sv1", "SV2", "SV10" }));

    // Case and leading zeros do not tell labels apart.
    QVERIFY(natural_sort_key("Sv007") == natural_sort_key("sV7"));
}

void TestDomainLogic::letter_positions_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("position");

    QTest::newRow("A") << "A" << 1;
    QTest::newRow("Z") << "Z" << 26;
    QTest::newRow("AA") << "AA" << 27;
    QTest::newRow("AZ") << "AZ" << 52;
    QTest::newRow("BA") << "BA" << 53;
    // 26 x 26 + 26 = 702, the last position that two letters can express.
    QTest::newRow("ZZ") << "ZZ" << 702;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("digit") << "1" << 0;
    QTest::newRow("letter and digit") << "A1" << 0;
    QTest::newRow("three letters") << "ABC" << 0;
    QTest::newRow("accented") << QStringLiteral("É") << 0;
    // No upper-casing is done at this level; callers that accept lower case have to clean the text
    // first, as the "az" row of next_letter_in_sequence shows.
    QTest::newRow("lower case as written") << "a" << 0;
}

void TestDomainLogic::letter_positions()
{
    QFETCH(QString, code);
    QFETCH(int, position);
    // The position is optional, and value_or(0) lets 0 stand for "not a code" in the table, since
    // real positions start at 1.
    QCOMPARE(plomb_letter_position(code).value_or(0), position);
    // The way back is tried only for real positions, where code and position must undo each other.
    if (position)
        QCOMPARE(plomb_letter_code(position), code);
}

void TestDomainLogic::next_letter_in_sequence_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("next"); // empty: end of the sequence

    QTest::newRow("A") << "A"
                       << "B";
    QTest::newRow("Z") << "Z"
                       << "AA";
    QTest::newRow("lower az") << "az"
                              << "BA";
    QTest::newRow("YZ") << "YZ"
                        << "ZA";
    QTest::newRow("spaces trimmed") << " c "
                                    << "D";
    // At the end of the range this function returns no value, where compute_next_plomb_letter
    // throws an error.
    QTest::newRow("ZZ ends") << "ZZ"
                             << "";
    // A text that is not a code starts the sequence again at A, so only ZZ yields an empty result
    // here.
    QTest::newRow("digit restarts") << "1"
                                    << "A";
    QTest::newRow("empty restarts") << ""
                                    << "A";
    QTest::newRow("three letters restart") << "ABC"
                                           << "A";
}

void TestDomainLogic::next_letter_in_sequence()
{
    QFETCH(QString, letter);
    QFETCH(QString, next);
    // The leading :: is needed because the slot has the same name and would hide the free
    // function.
    const std::optional<QString> result = ::next_letter_in_sequence(letter);
    if (next.isEmpty())
        QVERIFY(!result.has_value());
    else
        QCOMPARE(result.value_or(QString()), next);
}

void TestDomainLogic::polygon_area_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("area");

    QTest::newRow("square anticlockwise") << QList<QPointF> { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } << 100.0;
    // The same corners in reverse order: a signed sum would change its sign, so the area has to be
    // its absolute value.
    QTest::newRow("square clockwise") << QList<QPointF> { { 0, 10 }, { 10, 10 }, { 10, 0 }, { 0, 0 } } << 100.0;
    QTest::newRow("triangle") << QList<QPointF> { { 0, 0 }, { 4, 0 }, { 0, 3 } } << 6.0;
    // Fewer than three points enclose nothing and give 0, not an error.
    QTest::newRow("two points") << QList<QPointF> { { 0, 0 }, { 4, 0 } } << 0.0;
    QTest::newRow("none") << QList<QPointF> {} << 0.0;
}

void TestDomainLogic::polygon_area()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, area);
    // QCOMPARE allows a tiny relative difference between doubles, but none against 0, so the
    // degenerate rows need an exact zero.
    QCOMPARE(::polygon_area(points), area);
}

void TestDomainLogic::adaptive_size_from_displayed_background_data()
{
    QTest::addColumn<QSizeF>("displayed");
    QTest::addColumn<int>("expected");

    QTest::newRow("4000 x 3000") << QSizeF(4000, 3000) << 45;
    // The shorter side decides, whichever it is: 2000 x 0.015 is 30, where 5000 would give 75.
    QTest::newRow("shorter side 2000") << QSizeF(2000, 5000) << 30;
    // 1066 x 0.015 is 15.99 and is truncated to 15; the next row, 1067, gives 16.005 and so 16.
    QTest::newRow("just below 16") << QSizeF(1066, 2000) << 15;
    QTest::newRow("16") << QSizeF(1067, 2000) << 16;
    // 80 x 0.015 is 1.2, raised to the minimum of 15.
    QTest::newRow("small") << QSizeF(100, 80) << 15;
    QTest::newRow("reaches 100") << QSizeF(6667, 9000) << 100;
    QTest::newRow("capped at 100") << QSizeF(20000, 30000) << 100;
}

void TestDomainLogic::adaptive_size_from_displayed_background()
{
    QFETCH(QSizeF, displayed);
    QFETCH(int, expected);

    SizedBackground background;
    background.bounds = QRectF(QPointF(0, 0), displayed);
    // The displayed bounds win over any other source.
    background.setPixmap(QPixmap(50, 50));
    // The 50 x 50 pixmap alone would give the minimum of 15, so the larger results can only come
    // from the bounds. No project is needed when the bounds answer.
    QCOMPARE(compute_adaptive_box_size(GraphicsItemPointer<QGraphicsPixmapItem>(&background), nullptr), expected);
}

void TestDomainLogic::adaptive_size_from_other_sources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("expected");

    QTest::newRow("nothing gives the default") << "none" << 20;
    // Its 4000 x 4000 pixmap would give 60 if the item were used.
    QTest::newRow("unregistered item is not trusted") << "unregistered" << 20;
    QTest::newRow("in-memory image") << "memory" << 33;
    QTest::newRow("image file of the project") << "file" << 18;
    QTest::newRow("unreadable image file") << "broken file" << 20;
    QTest::newRow("pixmap of an item without bounds") << "pixmap" << 30;
    // Asking the pixmap first would give 30, from its shorter side of 2000, instead of 2200 x
    // 0.015 = 33.
    QTest::newRow("project image before the pixmap") << "memory and pixmap" << 33;
}

void TestDomainLogic::adaptive_size_from_other_sources()
{
    QFETCH(QString, source);
    QFETCH(int, expected);

    ProjectManager project_manager;
    SizedBackground background; // empty bounds: the first source does not answer
    // A plain Qt item without the TrackedGraphicsItem base, so GraphicsItemPointer has no record
    // of it being alive.
    QGraphicsPixmapItem unregistered(QPixmap(4000, 4000));
    QGraphicsPixmapItem *item = nullptr;

    if (source == QLatin1String("unregistered"))
        item = &unregistered;
    // Source names are matched by their start here and by their end for the pixmap, so "memory and
    // pixmap" sets up both.
    if (source.startsWith(QLatin1String("memory"))) {
        QImage image(2200, 2400, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        project_manager.set_original_pil_image_cache(image);
    }
    if (source == QLatin1String("file"))
        project_manager.set_current_image_path(write_png(QStringLiteral("background.png"), QSize(1300, 1200)));
    if (source == QLatin1String("broken file")) {
        const QString path = m_dir->filePath(QStringLiteral("broken.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        // Closed by hand because the path is handed over while the file object is still in scope,
        // and the bytes must be on disk by then.
        file.close();
        project_manager.set_current_image_path(path);
    }
    if (source.endsWith(QLatin1String("pixmap"))) {
        background.setPixmap(QPixmap(2000, 2100));
        item = &background;
    }

    // With no item chosen the pointer is built from null, which must fall through to the project
    // rather than fail.
    QCOMPARE(compute_adaptive_box_size(GraphicsItemPointer<QGraphicsPixmapItem>(item), &project_manager), expected);
}

void TestDomainLogic::adaptive_size_skips_a_deleted_background()
{
    auto *background = new SizedBackground;
    background->bounds = QRectF(0, 0, 4000, 3000);
    const GraphicsItemPointer<QGraphicsPixmapItem> pointer(background);
    // Shows that the pointer works while the item lives; without this, the 20 after the deletion
    // would prove little.
    QCOMPARE(compute_adaptive_box_size(pointer, nullptr), 45);
    delete background;
    QCOMPARE(compute_adaptive_box_size(pointer, nullptr, 20), 20);
}

void TestDomainLogic::adaptive_size_ignores_a_new_item_at_the_old_address()
{
    // Building both items in one buffer guarantees the reused address, which the heap would give
    // only by chance. The alignment has to be that of the class.
    alignas(SizedBackground) unsigned char storage[sizeof(SizedBackground)];
    auto *old_background = new (storage) SizedBackground;
    old_background->bounds = QRectF(0, 0, 4000, 3000);
    const GraphicsItemPointer<QGraphicsPixmapItem> pointer(old_background);
    // Placement new goes with a destructor call by hand; delete would try to free stack memory.
    old_background->~SizedBackground();
    // A later background built at the very same address, much larger.
    auto *new_background = new (storage) SizedBackground;
    new_background->bounds = QRectF(0, 0, 8000, 8000);
    QCOMPARE(static_cast<void *>(new_background), static_cast<void *>(old_background));
    // The pointer must remember which item it was made for and not just the address, or the new
    // item would answer with 100.
    QCOMPARE(compute_adaptive_box_size(pointer, nullptr), 20);
    // A pointer made now does see the new item: 8000 x 0.015 is 120, capped at 100.
    QCOMPARE(compute_adaptive_box_size(GraphicsItemPointer<QGraphicsPixmapItem>(new_background), nullptr), 100);
    new_background->~SizedBackground();
}

void TestDomainLogic::zpso_links_cleaned()
{
    // The id s1 is listed twice to show how many entries one call takes out.
    const auto first = zpso_linked_to({ "s1", "s2", "s1" });
    const auto second = zpso_linked_to({ "s3", "s1" });
    const auto unrelated = zpso_linked_to({ "s3" });
    // A probe's own links to samples are not ZPSO links.
    const auto probe = probe_from(QStringLiteral("sv:SV1"));
    probe->linked_probe_ids = QStringList { "s1" };
    const AnnotationList annotations { first, probe, second, unrelated };

    // An empty id changes nothing, so a record without an id can be passed in.
    DomainLogic::cleanup_zpso_references(annotations, QString());
    QCOMPARE(first->linked_probe_ids, (QStringList { "s1", "s2", "s1" }));

    DomainLogic::cleanup_zpso_references(annotations, QStringLiteral("s1"));
    // One call takes out the first s1 only; the second entry stays in the list.
    QCOMPARE(first->linked_probe_ids, (QStringList { "s2", "s1" }));
    QCOMPARE(second->linked_probe_ids, (QStringList { "s3" }));
    QCOMPARE(unrelated->linked_probe_ids, (QStringList { "s3" }));
    // The probe holds the same id in a field of the same name, so the cleaning has to go by the
    // kind of record.
    QCOMPARE(probe->linked_probe_ids, (QStringList { "s1" }));
}

QUORVIN_TEST_MAIN(TestDomainLogic)
#include "test_domain_logic.moc"
