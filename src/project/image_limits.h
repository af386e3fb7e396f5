#pragma once

#include <QtGlobal>

// The bounds every background decode keeps to, checked before anything is allocated for a picture.

// Image area in pixels above which a background is worth a warning.
inline constexpr qint64 MAX_IMAGE_PIXELS = 100000000;
// Largest picture a file may declare, in pixels: twice the warning level, above the largest camera
// sensors (about 150 MP). A file claiming more is refused before anything is allocated for it.
inline constexpr qint64 MAX_SOURCE_IMAGE_PIXELS = 2 * MAX_IMAGE_PIXELS;
// Largest image file read for a background, in bytes: no project archive could hold a larger one.
inline constexpr qint64 MAX_IMAGE_FILE_SIZE = 500LL * 1024 * 1024;
