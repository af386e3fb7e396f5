/*
 * Works out labels, sizes and links for annotation records from the lists it is handed, keeping no
 * state between calls. The next label comes from a scan of existing and pending records: the
 * highest number or letter position found, plus one, or an exception at the limit. Sort keys split
 * a text into alternating text and number segments, so labels order by value. Box size and zone
 * choice rest on geometry: the shorter side of the background, and the smallest polygon around a
 * point. Only the link cleanup changes records.
 */
#include "project/domain_logic.h"

#include "foundation/logger.h"
#include "foundation/qt_safety.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/project_manager.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

QString numbering_limit_message(const QString &probe_type)
{
    return QStringLiteral("Impossible de calculer le prochain numéro pour '%1': ").arg(probe_type)
        + QStringLiteral("Limite de %1 prélèvements atteinte pour le type '%2'. Veuillez supprimer des "
                         "prélèvements existants ou utiliser un autre type.")
              .arg(MAX_PROBE_NUMBER)
              .arg(probe_type);
}

QString letter_limit_message()
{
    return QStringLiteral("Limite des lettres Plomb atteinte (ZZ). Veuillez supprimer des lettres Plomb "
                          "existantes.");
}

// --- Natural order -----------------------------------------------------------------

namespace {

bool is_ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::strong_ordering compare_text(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// The digits carry no leading zeros, so the longer run is the larger number and equal lengths
// compare as text: "10" beats "9" by length. Nothing is converted to an integer, so a run of any
// length compares without overflow.
std::strong_ordering compare_number(const NaturalSortKey::Number &a, const NaturalSortKey::Number &b)
{
    if (a.digits.size() != b.digits.size())
        return a.digits.size() <=> b.digits.size();
    return compare_text(a.digits, b.digits);
}

} // namespace

// Splits the text so that even positions hold text and odd ones numbers: "SV007b" gives "sv", 7,
// "b", and "12" gives "", 12, "". The comparison relies on this alternation.
NaturalSortKey::NaturalSortKey(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    QString segment;
    while (i < n) {
        if (!is_ascii_digit(text[i])) {
            segment.append(text[i]);
            ++i;
            continue;
        }
        // Stored even when empty, so a text that starts with a digit still begins with a text
        // segment.
        segments_.emplace_back(segment.toLower());
        segment.clear();
        const qsizetype start = i;
        while (i < n && is_ascii_digit(text[i]))
            ++i;
        qsizetype first = start;
        // Stops before the last digit, so "000" keeps one "0" instead of becoming an empty number.
        while (first < i - 1 && text[first] == QLatin1Char('0'))
            ++first;
        segments_.emplace_back(Number { text.mid(first, i - first) });
    }
    segments_.emplace_back(segment.toLower());
}

std::strong_ordering operator<=>(const NaturalSortKey &a, const NaturalSortKey &b)
{
    const size_t common = std::min(a.segments_.size(), b.segments_.size());
    for (size_t i = 0; i < common; ++i) {
        const NaturalSortKey::Segment &pa = a.segments_[i];
        const NaturalSortKey::Segment &pb = b.segments_[i];
        // Segments alternate from a text segment, so both sides hold the same kind here.
        std::strong_ordering order = std::strong_ordering::equal;
        if (pa.index() != pb.index())
            order = pa.index() <=> pb.index();
        else if (const auto *ta = std::get_if<QString>(&pa))
            order = compare_text(*ta, std::get<QString>(pb));
        else
            order = compare_number(std::get<NaturalSortKey::Number>(pa), std::get<NaturalSortKey::Number>(pb));
        if (order != std::strong_ordering::equal)
            return order;
    }
    // All shared segments are equal here, so the key with fewer segments comes first: "a" before
    // "a1".
    return a.segments_.size() <=> b.segments_.size();
}

NaturalSortKey natural_sort_key(const QString &text)
{
    return NaturalSortKey(text);
}

// Labels that differ only in case or leading zeros, such as "SV1" and "sv01", are equivalent:
// neither is less than the other.
bool natural_less(const QString &a, const QString &b)
{
    return natural_sort_key(a) < natural_sort_key(b);
}

// --- Lead letters ------------------------------------------------------------------

namespace {

// Gives 1 to 26, and 0 for anything but a capital A to Z, which callers test as false.
int letter_rank(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? c.unicode() - 'A' + 1 : 0;
}

QChar letter_of_rank(int rank)
{
    return QChar(char16_t(u'A' + rank - 1));
}

} // namespace

// Single letters take 1 to 26 and pairs follow: AA is 26 + 0 + 1 = 27, BA is 26 + 26 + 1 = 53, ZZ
// is 702. Lowercase or padded codes give nullopt, so callers trim and uppercase first.
std::optional<int> plomb_letter_position(const QString &code)
{
    if (code.size() == 1) {
        const int rank = letter_rank(code[0]);
        return rank ? std::optional<int>(rank) : std::nullopt;
    }
    if (code.size() == 2) {
        const int first = letter_rank(code[0]);
        const int second = letter_rank(code[1]);
        if (first && second)
            return 26 + (first - 1) * 26 + second;
    }
    return std::nullopt;
}

QString plomb_letter_code(int position)
{
    if (position < 1 || position > MAX_PLOMB_POSITION)
        return {};
    if (position <= 26)
        return QString(letter_of_rank(position));
    // One is taken off before dividing because ranks start at 1. Position 52 gives r = 26, then 25
    // / 26 + 1 = 1 and 25 % 26 + 1 = 26, so "AZ"; position 53 gives "BA".
    const int r = position - 26;
    return QString(letter_of_rank((r - 1) / 26 + 1)) + letter_of_rank((r - 1) % 26 + 1);
}

std::optional<QString> next_letter_in_sequence(const QString &letter)
{
    const std::optional<int> position = plomb_letter_position(letter.toUpper().trimmed());
    // A text that is no letter code starts the sequence over, while nullopt is kept for the end of
    // it.
    if (!position)
        return QStringLiteral("A");
    if (*position >= MAX_PLOMB_POSITION)
        return std::nullopt;
    return plomb_letter_code(*position + 1);
}

// --- Next labels -------------------------------------------------------------------

namespace {

// Other types get an empty prefix, so their labels are bare numbers.
QString probe_prefix(const QString &probe_type)
{
    if (probe_type == QLatin1String("sv"))
        return QStringLiteral("SV");
    if (probe_type == QLatin1String("sd"))
        return QStringLiteral("SD");
    return {};
}

// Highest digit run of the label, saturated at MAX_PROBE_NUMBER so that a run too long
// for an integer reads as the limit, never as a wrapped value; -1 without digits.
int highest_number_in(const QString &label)
{
    // -1 stands for no digits, which keeps a label numbered 0 apart from one without a number.
    // "SV12-3" gives 12.
    int highest = -1;
    int current = -1;
    for (const QChar c : label) {
        if (c.isDigit()) {
            const int digit = c.digitValue();
            current = current < 0 ? digit : std::min(current * 10 + digit, MAX_PROBE_NUMBER);
        } else {
            highest = std::max(highest, current);
            current = -1;
        }
    }
    // A run that ends with the label was not yet counted by the loop.
    return std::max(highest, current);
}

// Grouped samples keep their numbers, so they count wherever they sit.
int highest_number_of_type(const AnnotationList &records, const QString &probe_type)
{
    int highest = -1;
    for (const std::shared_ptr<AnnotationModel> &probe : held_samples_and_probes(records)) {
        if (probe->probe_type != probe_type || probe->number.isEmpty() || probe->number == QLatin1String("temp"))
            continue;
        highest = std::max(highest, highest_number_in(probe->number));
    }
    return highest;
}

// Looks at the top-level records only; a text that is no letter code counts as 0, the value for
// none found.
int highest_plomb_position(const AnnotationList &records)
{
    int highest = 0;
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        if (!record || record->kind() != AnnotationKind::Plomb)
            continue;
        const auto &letter = static_cast<const PlombModel &>(*record);
        highest = std::max(highest, plomb_letter_position(letter.text.toUpper().trimmed()).value_or(0));
    }
    return highest;
}

} // namespace

// Pending records count like those in the list, so a label already given to one is not handed out
// again. Gaps are not filled: with SV1 and SV7 the next is SV8. Throws NumberingLimitError once
// the highest number reaches the limit.
QString compute_next_probe_number(
    const AnnotationList &annotations, const QString &probe_type, const AnnotationList &pending_records)
{
    const int highest = std::max(
        highest_number_of_type(annotations, probe_type), highest_number_of_type(pending_records, probe_type));
    const QString prefix = probe_prefix(probe_type);
    if (highest < 0)
        return prefix + QLatin1Char('1');
    if (highest >= MAX_PROBE_NUMBER)
        throw NumberingLimitError(numbering_limit_message(probe_type));
    return prefix + QString::number(highest + 1);
}

// Follows the same highest-plus-one rule, so A and C lead to D, but 0 means none found since
// positions start at 1. Throws LetterLimitError at the last position.
QString compute_next_plomb_letter(const AnnotationList &annotations, const AnnotationList &pending_records)
{
    const int highest = std::max(highest_plomb_position(annotations), highest_plomb_position(pending_records));
    if (highest == 0)
        return QStringLiteral("A");
    if (highest >= MAX_PLOMB_POSITION)
        throw LetterLimitError(letter_limit_message());
    return plomb_letter_code(highest + 1);
}

// --- Adaptive size -----------------------------------------------------------------

namespace {

// Tries the sources in turn: the bounds of the live item, the project's original image, the size
// read from the image file, then the item's pixmap. A source with an empty size falls through to
// the next, and nullopt means none gave a usable one.
std::optional<QSizeF> background_size(
    const GraphicsItemPointer<QGraphicsPixmapItem> &background, ProjectManager *project_manager)
{
    QGraphicsPixmapItem *const item = background.get();
    const bool item_alive = item != nullptr;
    // Tells a background item that has since gone from one that was never set; only the former is
    // logged.
    if (!item_alive && !background.is_empty())
        logger().debug(QStringLiteral("Taille adaptative : l'image de fond n'existe plus"));
    if (item_alive) {
        const QRectF bounds = item->boundingRect();
        if (bounds.width() > 0 && bounds.height() > 0)
            return bounds.size();
    }
    if (project_manager) {
        const QImage image = project_manager->get_original_pil_image();
        if (!image.isNull())
            return QSizeF(image.size());
        const QString path = project_manager->current_image_path();
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            QImageReader reader(path);
            const QSize size = image_reading::read_size(reader, project_manager->image_orientation(path));
            if (size.width() > 0 && size.height() > 0)
                return QSizeF(size);
            logger().debug(QStringLiteral("Taille adaptative : taille illisible pour %1").arg(path));
        }
    }
    if (item_alive) {
        const QSize size = item->pixmap().size();
        if (size.width() > 0 && size.height() > 0)
            return QSizeF(size);
    }
    return std::nullopt;
}

} // namespace

// Takes 1.5 % of the shorter side, truncated and held between 15 and 100: a side of 2500 gives 37,
// 800 gives 12 and so 15, 8000 gives 120 and so 100. The default is returned as given, without
// these bounds.
int compute_adaptive_box_size(const GraphicsItemPointer<QGraphicsPixmapItem> &background_image_item,
    ProjectManager *project_manager, int default_size)
{
    const std::optional<QSizeF> size = background_size(background_image_item, project_manager);
    if (!size)
        return default_size;
    const double shorter = std::min(size->width(), size->height());
    return std::clamp(int(shorter * 0.015), 15, 100);
}

// --- Geometry ----------------------------------------------------------------------

namespace {

// Sums the cross products of neighbouring corners and halves the result; a 4 by 3 rectangle sums
// to 24 and gives 12. Fewer than three points enclose nothing and give 0.
template <class Points> double shoelace_area(const Points &points)
{
    const qsizetype n = qsizetype(points.size());
    if (n < 3)
        return 0.0;
    double sum = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &a = points[i];
        // The modulo joins the last point to the first, so the outline need not repeat its first
        // point.
        const QPointF &b = points[(i + 1) % n];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    // The sign of the sum only tells the direction in which the points run, so it is dropped.
    return std::abs(sum) / 2.0;
}

} // namespace

double polygon_area(const QList<QPointF> &points)
{
    return shoelace_area(points);
}

double polygon_area(const PointList &points)
{
    return shoelace_area(points);
}

// --- DomainLogic -------------------------------------------------------------------

QString DomainLogic::compute_next_probe_number(
    const AnnotationList &annotations, const QString &probe_type, const AnnotationList &pending_records)
{
    // The leading :: selects the free function; without it the name would resolve to this member
    // and call itself endlessly.
    return ::compute_next_probe_number(annotations, probe_type, pending_records);
}

// Edits the boxes in place: the list is const, but the records its pointers share are not, so
// every holder of a record sees the change. An empty id is ignored.
void DomainLogic::cleanup_zpso_references(const AnnotationList &annotations, const QString &deleted_id)
{
    if (deleted_id.isEmpty())
        return;
    int cleaned = 0;
    for (const std::shared_ptr<AnnotationRecord> &record : annotations) {
        if (!record || record->kind() != AnnotationKind::Zpso)
            continue;
        auto &box = static_cast<ZPSOModel &>(*record);
        const qsizetype at = box.linked_probe_ids.indexOf(deleted_id);
        if (at < 0)
            continue;
        box.linked_probe_ids.removeAt(at);
        ++cleaned;
        logger().debug(QStringLiteral("Lien %1 retiré de la ZPSO %2").arg(deleted_id, box.id));
    }
    logger().debug(QStringLiteral("%1 ZPSO nettoyée(s) après la suppression de %2").arg(cleaned).arg(deleted_id));
}

// When zones are nested, the smallest one around the probe's start position wins: a zone of area
// 12 inside one of area 200 gives the inner name. "N/A" means that no top-level zone contains the
// point.
QString DomainLogic::find_zone_for_probe(const AnnotationList &annotations, const AnnotationModel &probe)
{
    const ZoneModel *best = nullptr;
    double best_area = 0.0;
    for (const std::shared_ptr<AnnotationRecord> &record : annotations) {
        if (!record || record->kind() != AnnotationKind::Zone)
            continue;
        const auto &zone = static_cast<const ZoneModel &>(*record);
        const QPolygonF polygon(QList<QPointF>(zone.points.begin(), zone.points.end()));
        if (polygon.size() < 3 || !polygon.containsPoint(probe.start_pos, Qt::WindingFill))
            continue;
        const double area = polygon_area(zone.points);
        // The strict comparison keeps the earlier zone in the list when two areas are equal.
        if (!best || area < best_area) {
            best = &zone;
            best_area = area;
        }
    }
    return best ? best->name : QStringLiteral("N/A");
}
