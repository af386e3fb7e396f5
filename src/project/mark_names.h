#pragma once

#include <QString>

class AnnotationRecord;

// How a message names one mark of the photo, in French with its article: "le prélèvement 3",
// "la ZPSO « ZPSO: 1, 3 »", "le texte « Cuisine »", "le logo". Texts from the record are cut
// after MARK_DESIGNATION_MAX_QUOTED characters. The result is plain text.
inline constexpr int MARK_DESIGNATION_MAX_QUOTED = 40;

QString mark_designation(const AnnotationRecord &record);
