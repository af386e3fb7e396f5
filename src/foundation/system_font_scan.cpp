#include "foundation/system_font_scan.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <stdexcept>

namespace {

// Compares by Unicode code points, so characters outside the BMP sort after U+FFFF
// as they would by code, not between U+D800 and U+DFFF as UTF-16 units would.
bool code_point_less(const QString &a, const QString &b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

bool is_unwanted(const QString &family)
{
    if (family.isEmpty() || family.startsWith(QLatin1Char('@')))
        return true;
    const QString lower = family.toLower();
    return lower == QLatin1String("symbol") || lower == QLatin1String("marlett") || lower == QLatin1String("webdings")
        || lower == QLatin1String("wingdings");
}

} // namespace

QStringList clean_font_families(const QStringList &families)
{
    QStringList result;
    result.reserve(families.size());
    for (const QString &family : families) {
        if (!is_unwanted(family))
            result.append(family);
    }
    std::sort(result.begin(), result.end(), code_point_less);
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

QStringList platform_font_families()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        throw std::runtime_error("aucune application graphique\u00a0: base de polices indisponible");
    return QFontDatabase::families();
}
