#pragma once

#include <QString>

#include <vector>

// One sample or probe as the asbestos results dialog lists it.
struct ProbeReportRow
{
    QString id;
    QString number;
    // "Prélèvement", "Sondage Visuel", "Sondage Destructif" or "Inconnu".
    QString type_str;
    QString result;
    // The number again: the label the dialog sorts and shows.
    QString id_text;
    QString comment;
    // Name of the zone holding the record's start point, or "N/A".
    QString zone;

    bool operator==(const ProbeReportRow &) const = default;
};

using ProbeReport = std::vector<ProbeReportRow>;

// The French type text of a probe type ("prelevement", "sv", "sd"); "Inconnu" otherwise.
QString probe_type_display_text(const QString &probe_type);
