/*
 * Fills the placeholders in a copy of the pattern; zero and negative counts stay singular.
 */
#include "foundation/count_text.h"

QString counted_text(const QString &pattern, int count)
{
    QString text = pattern;
    text.replace(QLatin1String("{count}"), QString::number(count));
    text.replace(QLatin1String("{s}"), count > 1 ? QStringLiteral("s") : QString());
    return text;
}
