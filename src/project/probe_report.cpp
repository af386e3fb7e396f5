/*
 * Maps a probe type code to its French label by exact, case-sensitive comparison, so "SV" gives
 * "Inconnu" like an empty code.
 */
#include "project/probe_report.h"

QString probe_type_display_text(const QString &probe_type)
{
    if (probe_type == QLatin1String("prelevement"))
        return QStringLiteral("Prélèvement");
    if (probe_type == QLatin1String("sv"))
        return QStringLiteral("Sondage Visuel");
    if (probe_type == QLatin1String("sd"))
        return QStringLiteral("Sondage Destructif");
    return QStringLiteral("Inconnu");
}
