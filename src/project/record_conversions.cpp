/*
 * Turns JSON values into the C++ and Qt types of record fields, and points and texts back the
 * other way. The readers branch on the stored JSON type: integers are range-checked, and numeric
 * text is trimmed and must be used up entirely by the parse. Points go through real_from and point
 * lists through point_from, so one rule for numbers holds at each level. `out` is written only
 * once the value has passed.
 */
#include "project/record_conversions.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace {

// The result is a view into `text` and lives no longer than that string. "  12 " gives first 2 and
// last 3, hence a length of 2.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view SPACES = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(SPACES);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(SPACES);
    return text.substr(first, last - first + 1);
}

bool text_to_double(const std::string &text, double &out)
{
    const std::string_view digits = trimmed(text);
    if (digits.empty())
        return false;
    const char *end = digits.data() + digits.size();
    double value = 0.0;
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // `stop != end` refuses trailing characters, as in "12px". from_chars also reads "inf" and
    // "nan" without an error, hence the finite test.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool whole_to_int(double value, int &out)
{
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. With a 32-bit int, 2147483647.0 passes and 2147483648.0 does not.
    if (!std::isfinite(value) || std::trunc(value) != value || value < double(INT_MIN) || value > double(INT_MAX))
        return false;
    out = int(value);
    return true;
}

// Only `a` is folded, so `b` must already be in lower case: "YES" matches "yes", but not the other
// way round.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

} // namespace

namespace record_conversion {

QString to_qstring(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Most record texts are ASCII; they skip the intermediate byte array of toUtf8().
std::string to_utf8(const QString &text)
{
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    std::string out(std::size_t(size), '\0');
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i].unicode();
        // Below 0x80 one UTF-16 unit is exactly one UTF-8 byte. The first unit beyond that
        // abandons `out` and converts the whole text again.
        if (unit >= 0x80) {
            const QByteArray bytes = text.toUtf8();
            return std::string(bytes.constData(), std::size_t(bytes.size()));
        }
        out[std::size_t(i)] = char(unit);
    }
    return out;
}

// Non-finite reals are refused: JSON cannot carry them back, and geometry made of them
// breaks every item that draws it.
bool real_from(const Json &value, double &out)
{
    // Whole numbers beyond 2^53 may be rounded to a nearby double. Booleans, null, arrays and
    // objects fall to the default and are refused.
    switch (value.type()) {
    case Json::value_t::number_integer:
        out = double(value.get<std::int64_t>());
        return true;
    case Json::value_t::number_unsigned:
        out = double(value.get<std::uint64_t>());
        return true;
    case Json::value_t::number_float: {
        const double real = value.get<double>();
        if (!std::isfinite(real))
            return false;
        out = real;
        return true;
    }
    case Json::value_t::string:
        return text_to_double(value.get_ref<const std::string &>(), out);
    default:
        return false;
    }
}

// `truncate` is the rule of later writes: 12.7 becomes 12. Construction refuses it.
bool integer_from(const Json &value, int &out, bool truncate)
{
    switch (value.type()) {
    case Json::value_t::number_integer: {
        // Compared in 64 bits, so 4294967297 is refused rather than wrapping to 1.
        const std::int64_t whole = value.get<std::int64_t>();
        if (whole < INT_MIN || whole > INT_MAX)
            return false;
        out = int(whole);
        return true;
    }
    case Json::value_t::number_unsigned: {
        const std::uint64_t whole = value.get<std::uint64_t>();
        if (whole > std::uint64_t(INT_MAX))
            return false;
        out = int(whole);
        return true;
    }
    case Json::value_t::number_float: {
        const double real = value.get<double>();
        // Truncation comes before the range test, so with `truncate` 2147483647.5 still gives
        // 2147483647. A non-finite real stays non-finite through trunc and is refused by
        // whole_to_int.
        return whole_to_int(truncate ? std::trunc(real) : real, out);
    }
    case Json::value_t::string: {
        const std::string &text = value.get_ref<const std::string &>();
        const std::string_view digits = trimmed(text);
        long long whole = 0;
        const char *end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, whole);
        // Text is tried as a whole number first. "12.0" stops at the point and goes on to the real
        // reading below, which gives 12; a number too long for long long goes there too and is
        // refused for its size.
        if (!digits.empty() && error == std::errc() && stop == end) {
            if (whole < INT_MIN || whole > INT_MAX)
                return false;
            out = int(whole);
            return true;
        }
        double real = 0.0;
        if (!text_to_double(text, real))
            return false;
        return whole_to_int(truncate ? std::trunc(real) : real, out);
    }
    default:
        return false;
    }
}

bool flag_from(const Json &value, bool &out)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        out = value.get<bool>();
        return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // Numbers other than 0 and 1 are refused, 0.5 and NaN included, rather than taken as true.
        if (number != 0.0 && number != 1.0)
            return false;
        out = number == 1.0;
        return true;
    }
    case Json::value_t::string: {
        static constexpr std::string_view TRUE_WORDS[] = { "true", "1", "yes", "on" };
        static constexpr std::string_view FALSE_WORDS[] = { "false", "0", "no", "off" };
        const std::string_view word = trimmed(value.get_ref<const std::string &>());
        for (std::string_view candidate : TRUE_WORDS) {
            if (equals_ignoring_ascii_case(word, candidate)) {
                out = true;
                return true;
            }
        }
        for (std::string_view candidate : FALSE_WORDS) {
            if (equals_ignoring_ascii_case(word, candidate)) {
                out = false;
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

bool point_from(const Json &value, QPointF &out)
{
    if (!value.is_array())
        return false;
    const Json::array_t &pair = value.get_ref<const Json::array_t &>();
    double x = 0.0;
    double y = 0.0;
    // The size is tested first, so both elements exist when they are read. Numeric text passes
    // too: ["1.5", 2] gives (1.5, 2).
    if (pair.size() != 2 || !real_from(pair[0], x) || !real_from(pair[1], y))
        return false;
    out = QPointF(x, y);
    return true;
}

bool point_list_from(const Json &value, PointList &out)
{
    if (!value.is_array())
        return false;
    const Json::array_t &items = value.get_ref<const Json::array_t &>();
    PointList points;
    points.reserve(items.size());
    for (const Json &item : items) {
        QPointF point;
        // One bad point refuses the whole list; an empty array is accepted and gives an empty
        // list.
        if (!point_from(item, point))
            return false;
        points.push_back(point);
    }
    out = std::move(points);
    return true;
}

bool text_list_from(const Json &value, QStringList &out)
{
    if (!value.is_array())
        return false;
    const Json::array_t &items = value.get_ref<const Json::array_t &>();
    QStringList texts;
    texts.reserve(qsizetype(items.size()));
    for (const Json &item : items) {
        // Numbers are not turned into text here: ["a", 1] is refused as a whole.
        if (!item.is_string())
            return false;
        texts.append(to_qstring(item.get_ref<const std::string &>()));
    }
    out = std::move(texts);
    return true;
}

Json point_json(const QPointF &point)
{
    Json out(Json::value_t::array);
    Json::array_t &pair = out.get_ref<Json::array_t &>();
    pair.reserve(2);
    pair.emplace_back(point.x());
    pair.emplace_back(point.y());
    return out;
}

} // namespace record_conversion
