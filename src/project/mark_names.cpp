/*
 * Turns a record into a short French noun phrase for use inside a message. The record's class,
 * found by casting, picks the kind, and the text it carries, if any, follows after being flattened
 * to one line and shortened.
 */
#include "project/mark_names.h"

#include "project/annotation_models.h"

namespace mark_names_detail {

QString quoted(const QString &text)
{
    QString shown = text.simplified();
    // A text of 41 characters or more keeps its first 40, loses any space left at the cut and
    // gains an ellipsis; one of exactly 40 is shown whole.
    if (shown.size() > MARK_DESIGNATION_MAX_QUOTED)
        shown = shown.left(MARK_DESIGNATION_MAX_QUOTED).trimmed() + QStringLiteral("…");
    return QStringLiteral("«\u00a0%1\u00a0»").arg(shown);
}

// The kind, then its text in quotes when it has one.
QString named(const QString &kind, const QString &text)
{
    // A text made only of spaces counts as none, which avoids empty quotes.
    return text.trimmed().isEmpty() ? kind : kind + QLatin1Char(' ') + quoted(text);
}

} // namespace mark_names_detail

QString mark_designation(const AnnotationRecord &record)
{
    using namespace mark_names_detail;
    if (const auto *probe = dynamic_cast<const AnnotationModel *>(&record)) {
        // A sample's number is shown without quotes and is cut without an ellipsis; every other
        // probe type is named as a sounding.
        if (probe->probe_type == QLatin1String("prelevement"))
            return probe->number.trimmed().isEmpty()
                ? QStringLiteral("le prélèvement")
                : QStringLiteral("le prélèvement %1").arg(probe->number.simplified().left(MARK_DESIGNATION_MAX_QUOTED));
        return named(QStringLiteral("le sondage"), probe->number);
    }
    if (const auto *zpso = dynamic_cast<const ZPSOModel *>(&record))
        return named(QStringLiteral("la ZPSO"), zpso->text);
    if (const auto *letter = dynamic_cast<const PlombModel *>(&record))
        return named(QStringLiteral("la lettre Plomb"), letter->text);
    if (const auto *text = dynamic_cast<const TextModel *>(&record))
        return named(QStringLiteral("le texte"), text->text);
    if (dynamic_cast<const LogoModel *>(&record))
        return QStringLiteral("le logo");
    if (dynamic_cast<const ShapeModel *>(&record))
        return QStringLiteral("la forme");
    if (dynamic_cast<const HighlightModel *>(&record))
        return QStringLiteral("la surbrillance");
    if (const auto *zone = dynamic_cast<const ZoneModel *>(&record))
        return named(QStringLiteral("la zone"), zone->name);
    if (dynamic_cast<const GroupModel *>(&record))
        return QStringLiteral("le groupe");
    // Reached by a record of none of the classes above, so the result is never empty.
    return QStringLiteral("un repère");
}
