/*
 * Weighs the five PNG filters on one row, picks the cheapest and writes the row filtered with it.
 * filter_row() passes the row and the one above it to costs(), takes the smallest sum and hands
 * that filter to write(). Both steps cut the row in three: the first pixel, with zeros for its
 * left neighbours, then blocks of sixteen bytes where SSE2 is present, then a tail done byte by
 * byte. The scalar and vector halves must give the same integers, so a change to one needs the
 * same change in the other.
 */
#include "project/png_row_filter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QUORVIN_PNG_FILTER_SSE2 1
#endif

namespace png_row_filter {

namespace {

// The PNG cost of a filtered byte, as libpng weighs it: its distance from zero as a signed byte.
inline unsigned byte_cost(uchar value)
{
    // Costs run from 0 to 128: 5 costs 5, 251 stands for -5 and costs 5, 128 costs 128.
    return value < 128 ? value : 256u - value;
}

inline unsigned paeth_prediction(unsigned left, unsigned above, unsigned above_left)
{
    // Each distance is |left + above - above_left - neighbour| with the common terms cancelled.
    // With left 10, above 20 and above_left 12 they are 8, 2 and 6, so above is predicted. Ties go
    // to left, then above: a PNG decoder repeats this order, and another would corrupt the
    // picture.
    const int pa = std::abs(int(above) - int(above_left));
    const int pb = std::abs(int(left) - int(above_left));
    const int pc = std::abs(int(left) + int(above) - 2 * int(above_left));
    return (pa <= pb && pa <= pc) ? left : (pb <= pc ? above : above_left);
}

// The prediction of byte i; left and above_left are 0 for the first pixel.
inline unsigned prediction(Filter filter, unsigned left, unsigned above, unsigned above_left)
{
    switch (filter) {
    case SUB:
        return left;
    case UP:
        return above;
    case AVERAGE:
        // The sum is held in more than eight bits, so 255 and 254 give 254 without wrapping.
        return (left + above) >> 1;
    case PAETH:
        return paeth_prediction(left, above, above_left);
    default:
        return 0;
    }
}

// Bytes [from, length) one at a time; from is at least bpp.
void add_costs(const uchar *row, const uchar *up, qsizetype from, qsizetype length, int bpp,
    std::array<quint64, FILTER_COUNT> &sums)
{
    // Filtered bytes wrap modulo 256: 5 less a prediction of 10 becomes 251 and costs 5. When from
    // is at or past length, nothing is added.
    for (qsizetype i = from; i < length; ++i) {
        const unsigned value = row[i];
        const unsigned left = row[i - bpp];
        const unsigned above = up[i];
        const unsigned above_left = up[i - bpp];
        sums[NONE] += byte_cost(uchar(value));
        for (int filter = SUB; filter <= PAETH; ++filter)
            sums[size_t(filter)] += byte_cost(uchar(value - prediction(Filter(filter), left, above, above_left)));
    }
}

void write_bytes(
    Filter filter, const uchar *row, const uchar *up, qsizetype from, qsizetype length, int bpp, uchar *out)
{
    // Neighbours come from the unfiltered row, so out must not overlap row.
    for (qsizetype i = from; i < length; ++i)
        out[i] = uchar(row[i] - prediction(filter, row[i - bpp], up[i], up[i - bpp]));
}

#ifdef QUORVIN_PNG_FILTER_SSE2

inline __m128i abs16(__m128i x)
{
    // The lanes hold differences between -510 and 510, so the negation never overflows.
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

inline __m128i blend(__m128i mask, __m128i when_set, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, when_set), _mm_andnot_si128(mask, otherwise));
}

// Paeth predictions of eight bytes held in 16-bit lanes.
inline __m128i paeth16(__m128i left, __m128i above, __m128i above_left)
{
    const __m128i pa = abs16(_mm_sub_epi16(above, above_left));
    const __m128i pb = abs16(_mm_sub_epi16(left, above_left));
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(left, above), _mm_add_epi16(above_left, above_left)));
    // The negation of the scalar test pa <= pb && pa <= pc. The strict comparisons send ties to
    // left, then to above, as paeth_prediction() does.
    const __m128i not_left = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i above_or_corner = blend(_mm_cmpgt_epi16(pb, pc), above_left, above);
    return blend(not_left, above_or_corner, left);
}

// The predictions of sixteen bytes starting at i (i >= bpp, i + 16 <= length).
struct Predictions
{
    __m128i left, above, average, paeth;
};

inline Predictions predict16(const uchar *row, const uchar *up, qsizetype i, int bpp)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i - bpp));
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i *>(up + i));
    const __m128i above_left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(up + i - bpp));
    // The rounded-up mean less the bit it rounded: the mean rounded down.
    const __m128i average
        = _mm_sub_epi8(_mm_avg_epu8(left, above), _mm_and_si128(_mm_xor_si128(left, above), _mm_set1_epi8(1)));
    // Widened to 16 bits, because the differences go below zero and up to 510.
    const __m128i low
        = paeth16(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(above, zero), _mm_unpacklo_epi8(above_left, zero));
    const __m128i high
        = paeth16(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(above, zero), _mm_unpackhi_epi8(above_left, zero));
    // Each prediction is one of the input bytes, so the saturating pack changes none, and low
    // before high restores the byte order.
    return { left, above, average, _mm_packus_epi16(low, high) };
}

// Writes bytes [bpp, end) filtered sixteen at a time; returns end, the first byte left.
template <Filter filter> qsizetype write16(const uchar *row, const uchar *up, qsizetype length, int bpp, uchar *out)
{
    qsizetype i = bpp;
    // A row too short for a block leaves i at bpp, and the caller's byte loop does the rest.
    for (; i + 16 <= length; i += 16) {
        const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const Predictions p = predict16(row, up, i, bpp);
        const __m128i predicted = filter == SUB ? p.left
            : filter == UP                      ? p.above
            : filter == AVERAGE                 ? p.average
                                                : p.paeth;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(value, predicted));
    }
    return i;
}

// Sums of the costs of sixteen filtered bytes, added to the two 64-bit lanes of sum.
inline __m128i add_cost16(__m128i sum, __m128i filtered)
{
    // The unsigned minimum of a byte and its negation equals byte_cost(): 251 against 5 gives 5,
    // 128 against 128 gives 128.
    const __m128i cost = _mm_min_epu8(filtered, _mm_sub_epi8(_mm_setzero_si128(), filtered));
    return _mm_add_epi64(sum, _mm_sad_epu8(cost, _mm_setzero_si128()));
}

inline quint64 lanes_total(__m128i sum)
{
    alignas(16) quint64 lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sum);
    return lanes[0] + lanes[1];
}

#endif

// The first pixel's bytes, which have no left neighbour.
void add_first_pixel_costs(const uchar *row, const uchar *up, int bpp, std::array<quint64, FILTER_COUNT> &sums)
{
    // With zeros on the left, SUB leaves the byte as it is and PAETH predicts above, the same as
    // UP.
    for (int i = 0; i < bpp; ++i) {
        sums[NONE] += byte_cost(row[i]);
        for (int filter = SUB; filter <= PAETH; ++filter)
            sums[size_t(filter)] += byte_cost(uchar(row[i] - prediction(Filter(filter), 0, up[i], 0)));
    }
}

} // namespace

std::array<quint64, FILTER_COUNT> costs_one_by_one(const uchar *row, const uchar *up, qsizetype length, int bpp)
{
    std::array<quint64, FILTER_COUNT> sums {};
    // Taking the smaller of bpp and length keeps a row shorter than one pixel from being read past
    // its end.
    add_first_pixel_costs(row, up, int(std::min<qsizetype>(bpp, length)), sums);
    add_costs(row, up, bpp, length, bpp, sums);
    return sums;
}

std::array<quint64, FILTER_COUNT> costs(const uchar *row, const uchar *up, qsizetype length, int bpp)
{
#ifdef QUORVIN_PNG_FILTER_SSE2
    std::array<quint64, FILTER_COUNT> sums {};
    add_first_pixel_costs(row, up, int(std::min<qsizetype>(bpp, length)), sums);
    __m128i none = _mm_setzero_si128();
    __m128i sub = none, vertical = none, average = none, paeth = none;
    qsizetype i = bpp;
    // With length 40 and bpp 3, the blocks cover bytes 3 to 34 and add_costs() takes 35 to 39.
    for (; i + 16 <= length; i += 16) {
        const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const Predictions p = predict16(row, up, i, bpp);
        none = add_cost16(none, value);
        sub = add_cost16(sub, _mm_sub_epi8(value, p.left));
        vertical = add_cost16(vertical, _mm_sub_epi8(value, p.above));
        average = add_cost16(average, _mm_sub_epi8(value, p.average));
        paeth = add_cost16(paeth, _mm_sub_epi8(value, p.paeth));
    }
    sums[NONE] += lanes_total(none);
    sums[SUB] += lanes_total(sub);
    sums[UP] += lanes_total(vertical);
    sums[AVERAGE] += lanes_total(average);
    sums[PAETH] += lanes_total(paeth);
    add_costs(row, up, i, length, bpp, sums);
    return sums;
#else
    return costs_one_by_one(row, up, length, bpp);
#endif
}

void write(Filter filter, const uchar *row, const uchar *up, qsizetype length, int bpp, uchar *out)
{
    out[0] = uchar(filter);
    ++out;
    if (filter == NONE) {
        std::memcpy(out, row, size_t(length));
        return;
    }
    const qsizetype first = std::min<qsizetype>(bpp, length);
    for (qsizetype i = 0; i < first; ++i)
        out[i] = uchar(row[i] - prediction(filter, 0, up[i], 0));
    qsizetype i = bpp;
#ifdef QUORVIN_PNG_FILTER_SSE2
    // Turns the runtime filter into a template argument. NONE has returned above, so the default
    // case is PAETH.
    switch (filter) {
    case SUB:
        i = write16<SUB>(row, up, length, bpp, out);
        break;
    case UP:
        i = write16<UP>(row, up, length, bpp, out);
        break;
    case AVERAGE:
        i = write16<AVERAGE>(row, up, length, bpp, out);
        break;
    default:
        i = write16<PAETH>(row, up, length, bpp, out);
        break;
    }
#endif
    // Without SSE2, i is still bpp and this call filters everything after the first pixel.
    write_bytes(filter, row, up, i, length, bpp, out);
}

Filter filter_row(const uchar *row, const uchar *up, qsizetype length, int bpp, uchar *out)
{
    const std::array<quint64, FILTER_COUNT> sums = costs(row, up, length, bpp);
    int best = NONE;
    for (int filter = SUB; filter <= PAETH; ++filter) {
        // The strict comparison leaves a tie with the lower filter number: under a row of zeros UP
        // costs what NONE costs, and NONE stays.
        if (sums[size_t(filter)] < sums[size_t(best)])
            best = filter;
    }
    write(Filter(best), row, up, length, bpp, out);
    return Filter(best);
}

} // namespace png_row_filter
