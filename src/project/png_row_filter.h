#pragma once

#include <QtGlobal>

#include <array>

// The filtering of one PNG row: each byte less a prediction from its left, upper and upper-left
// neighbours, with the filter chosen as libpng chooses it (the smallest sum of the filtered
// bytes taken as signed). Vector code where the processor has SSE2, the same integers
// everywhere: the choice, and so the file, never depends on the machine.
namespace png_row_filter {

enum Filter : uchar { NONE = 0, SUB = 1, UP = 2, AVERAGE = 3, PAETH = 4 };
inline constexpr int FILTER_COUNT = 5;

// The cost of each filter for row, whose row above is up (zeros for the first row); length
// bytes, bpp bytes a pixel (3 or 4).
std::array<quint64, FILTER_COUNT> costs(const uchar *row, const uchar *up, qsizetype length, int bpp);
// The same sums one byte at a time, without vector code: what costs() must always equal.
std::array<quint64, FILTER_COUNT> costs_one_by_one(const uchar *row, const uchar *up, qsizetype length, int bpp);

// Writes the filter type and the row filtered with it: length + 1 bytes at out.
void write(Filter filter, const uchar *row, const uchar *up, qsizetype length, int bpp, uchar *out);

// Chooses the cheapest filter for the row and writes it as write() does; returns the filter.
Filter filter_row(const uchar *row, const uchar *up, qsizetype length, int bpp, uchar *out);

} // namespace png_row_filter
