#pragma once

#include "foundation/app_errors.h"
#include "foundation/qt_safety.h"
#include "project/project_state.h"

#include <QGraphicsPixmapItem>
#include <QList>
#include <QPointF>
#include <QString>

#include <compare>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class AnnotationModel;
class ProjectManager;

// Numbering of samples, probes and lead letters, the natural order of labels, the
// adaptive size of new marks and polygon areas. Every function here reads only what
// it is given and keeps no state.

inline constexpr int MAX_PROBE_NUMBER = 100000;
// ZZ, the last lead letter.
inline constexpr int MAX_PLOMB_POSITION = 702;

// Raised when no further sample or probe number can be given. message() is the French
// text (what() the same in UTF-8); catch it where the user's operation starts.
class NumberingLimitError : public ValueError
{
public:
    using ValueError::ValueError;
};

// The lead letters ran past ZZ. A NumberingLimitError, so one catch serves both.
class LetterLimitError : public NumberingLimitError
{
public:
    using NumberingLimitError::NumberingLimitError;
};

// The text of the numbering limit error for a probe type.
QString numbering_limit_message(const QString &probe_type);
QString letter_limit_message();

// Sort key of a label: the text cut into alternating runs of text and of the digits
// 0 to 9, starting and ending with text (possibly empty). Text compares lower-cased,
// digit runs as whole numbers of any length; a key that is a prefix of another
// comes first. So "P2" < "P10" and "2" < "SV2".
class NaturalSortKey
{
public:
    // Digit runs keep their digits without leading zeros: compared by length, then
    // digit by digit, so no run is too long to compare.
    struct Number
    {
        QString digits;
    };
    using Segment = std::variant<QString, Number>;

    explicit NaturalSortKey(const QString &text);

    const std::vector<Segment> &segments() const { return segments_; }

    friend std::strong_ordering operator<=>(const NaturalSortKey &a, const NaturalSortKey &b);
    friend bool operator==(const NaturalSortKey &a, const NaturalSortKey &b)
    {
        return (a <=> b) == std::strong_ordering::equal;
    }

private:
    std::vector<Segment> segments_;
};

NaturalSortKey natural_sort_key(const QString &text);
// natural_sort_key(a) < natural_sort_key(b), for std::sort and friends.
bool natural_less(const QString &a, const QString &b);

// Position of a lead letter in A, B, ..., Z, AA, ..., ZZ (A = 1, AA = 27, ZZ = 702),
// taken as written (no case change, no trimming); nullopt for anything else.
std::optional<int> plomb_letter_position(const QString &code);
// The code at a position from 1 to 702; empty outside.
QString plomb_letter_code(int position);
// The letter after the given one: "A" for an empty text or one that is no letter
// code (after upper-casing and trimming), nullopt after ZZ.
std::optional<QString> next_letter_in_sequence(const QString &letter);

// The next label of a probe type over the records held (group members included) and the
// records about to be added with it: the highest number in use plus one ("SV" or "SD" before it for "sv" and
// "sd", nothing for "prelevement" or any other type), 1 when none is in use. Gaps are
// never filled; "temp" and empty numbers do not count; every digit run of a number counts
// ("3-5" uses 3 and 5). Raises NumberingLimitError once MAX_PROBE_NUMBER is in use, also
// for a digit run too long for any integer.
QString compute_next_probe_number(
    const AnnotationList &annotations, const QString &probe_type, const AnnotationList &pending_records = {});
// The lead letter after the highest one in use among the top-level lead letters and the
// pending ones (texts upper-cased and trimmed; texts that are no letter code ignored);
// "A" when none is in use. Raises LetterLimitError once ZZ is in use.
QString compute_next_plomb_letter(const AnnotationList &annotations, const AnnotationList &pending_records = {});

// Size of new marks from the size of the background: 1.5 % of its shorter side, kept
// within 15 and 100. The first source that answers wins: the background item's bounds
// (when the item is alive and both sides are positive), the project's in-memory image,
// the pixel size of the file at the project's image path, the item's pixmap. default_size
// when none answers. Either argument may be empty; the item counts only while the very item
// the pointer was made for lives (a later item at the same address is not it).
int compute_adaptive_box_size(const GraphicsItemPointer<QGraphicsPixmapItem> &background_image_item,
    ProjectManager *project_manager, int default_size = 20);
// A bare address cannot tell the background from a later item built where it was.
int compute_adaptive_box_size(QGraphicsPixmapItem *, ProjectManager *, int = 20) = delete;

// Absolute shoelace area, the last point joined to the first; 0 below three points.
double polygon_area(const QList<QPointF> &points);
double polygon_area(const PointList &points);

// The rules that ProjectManager applies to its annotation list. Stateless.
class DomainLogic
{
public:
    static QString compute_next_probe_number(
        const AnnotationList &annotations, const QString &probe_type, const AnnotationList &pending_records = {});
    // Takes a deleted record's id out of the links of every top-level ZPSO box (its first
    // occurrence in each box). Nothing for an empty id. Edits the boxes in place.
    static void cleanup_zpso_references(const AnnotationList &annotations, const QString &deleted_id);
    // Name of the smallest top-level zone whose polygon holds the record's start point
    // (non-zero winding; the first in list order among equal areas), else "N/A".
    static QString find_zone_for_probe(const AnnotationList &annotations, const AnnotationModel &probe);
};
