#pragma once

#include <QSize>

// A move of whole pixels that loses nothing: one of the eight turns and mirrors of a picture,
// written as where it sends the axes (x' = a x + b y, y' = c x + d y, about the picture's corner,
// y pointing down). Composing them tells how far a photo's pixels are from the ones its file
// stores, so that turning back to the file's own orientation is known exactly.
struct PictureTurn
{
    int a = 1, b = 0, c = 0, d = 1;

    // `quarters` quarter turns clockwise on screen, any integer.
    static PictureTurn turn(int quarters)
    {
        PictureTurn result;
        for (int i = 0; i < ((quarters % 4) + 4) % 4; ++i)
            result = result.then(PictureTurn { 0, -1, 1, 0 });
        return result;
    }
    // Left to right when horizontal, else top to bottom.
    static PictureTurn mirror(bool horizontal)
    {
        return horizontal ? PictureTurn { -1, 0, 0, 1 } : PictureTurn { 1, 0, 0, -1 };
    }
    // What a viewer does to show a picture upright by its EXIF orientation tag (1 to 8).
    static PictureTurn for_orientation_tag(int tag)
    {
        switch (tag) {
        case 2:
            return mirror(true);
        case 3:
            return turn(2);
        case 4:
            return mirror(false);
        case 5:
            return PictureTurn { 0, 1, 1, 0 }; // transpose
        case 6:
            return turn(1);
        case 7:
            return PictureTurn { 0, -1, -1, 0 }; // transverse
        case 8:
            return turn(-1);
        default:
            return {};
        }
    }

    // This move, then `next`.
    PictureTurn then(const PictureTurn &next) const
    {
        return { next.a * a + next.b * c, next.a * b + next.b * d, next.c * a + next.d * c, next.c * b + next.d * d };
    }
    PictureTurn inverse() const
    {
        // Orthogonal: the inverse is the transpose.
        return { a, c, b, d };
    }
    bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    bool swaps_sides() const { return a == 0; }
    QSize apply_to_size(QSize size) const { return swaps_sides() ? size.transposed() : size; }

    bool operator==(const PictureTurn &other) const = default;
};
