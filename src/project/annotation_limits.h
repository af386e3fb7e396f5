#pragma once

#include <QString>

#include <optional>

class AnnotationRecord;

// What one annotation record may hold, so that no mark can stall the canvas or the export: a
// text of 200 000 characters, an arrow fan of 200 000 tips or a logo ten photos wide each take
// seconds per paint. Checked wherever records come in or change: a project being loaded, a
// paste or any other addition, a property edit, a scale.
namespace annotation_limits {

// The text tool's own limit, for every text a record holds (picture data aside).
inline constexpr int MAX_TEXT_LENGTH = 10000;
// Arrows of a sample, a probe or a ZPSO box.
inline constexpr int MAX_ARROWS = 100;
// Vertices of a highlight or a zone.
inline constexpr int MAX_POINTS = 10000;
// Sizes in pixels of the photo: no mark is larger than the largest photo.
inline constexpr int MAX_EXTENT = 10000;
inline constexpr int MAX_FONT_SIZE = 1000;
inline constexpr int MAX_BOX_SIZE = 1000;
inline constexpr int MAX_LINE_WIDTH = 500;
// The picture of a logo as base64 text: a 2000 x 2000 RGBA PNG, as the logo tool stores at most.
inline constexpr qsizetype MAX_PICTURE_TEXT = 24 * 1024 * 1024;
// Members of one group, nested members included.
inline constexpr int MAX_GROUP_MEMBERS = 5000;

// The first limit the record (its members included) exceeds, said in French ("le texte compte
// 200000 caractères (au plus 10000)"), or none.
std::optional<QString> limit_violation(const AnnotationRecord &record);

} // namespace annotation_limits
