#pragma once

#include "project/record.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

// The conversions a record field applies to a map value. Each returns false, leaving
// `out` as it was, when the value does not fit.
namespace record_conversion {

QString to_qstring(const std::string &text);
std::string to_utf8(const QString &text);

// Numbers, or numeric text (surrounding spaces allowed); non-finite values are refused.
bool real_from(const Json &value, double &out);
// Integers, whole reals and numeric text. With `truncate`, the rule of later writes, a
// real loses its fraction (12.7 gives 12, -3.9 gives -3); without it a fraction is refused.
bool integer_from(const Json &value, int &out, bool truncate);
// true/false, the numbers 1/0, and the words "true"/"false", "1"/"0", "yes"/"no",
// "on"/"off" in any case.
bool flag_from(const Json &value, bool &out);
// A two-element array of numbers.
bool point_from(const Json &value, QPointF &out);
bool point_list_from(const Json &value, PointList &out);
// An array of texts; anything else in it is refused.
bool text_list_from(const Json &value, QStringList &out);

Json point_json(const QPointF &point);

} // namespace record_conversion
