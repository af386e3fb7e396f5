/*
 * Pure functions over kind names and JSON values: they word a deletion's summary, drop colour
 * edits that differ from the record only by letter case, and limit the keys a remembered style
 * accepts. They keep no state beyond a constant name table, and remember_style_value alone writes
 * into an argument.
 */
#include "annotator/annotator_edit_rules.h"

#include <map>

namespace annotator_edit_rules {

QString deletion_display_name(std::string_view kind_name)
{
    static const std::map<std::string_view, const char *> names {
        { "ShapeModel", "Forme" },
        { "TextModel", "Texte" },
        { "LogoModel", "Logo" },
        { "HighlightModel", "Surbrillance" },
        { "ZoneModel", "Zone" },
        { "ZPSOModel", "ZPSO" },
    };
    const auto found = names.find(kind_name);
    return QString::fromUtf8(found != names.end() ? found->second : "Autre");
}

QString deletion_details(const std::vector<std::string_view> &kind_names)
{
    // Counted by kind first: a selection holds thousands of records of a few kinds.
    std::map<std::string_view, int> per_kind;
    for (std::string_view kind : kind_names)
        ++per_kind[kind];
    // QString orders by UTF-16 code units, which is code-point order for these names.
    std::map<QString, int> counts;
    // Kinds outside the table share one name, so counts are added, not assigned: two such kinds
    // with 2 and 3 records give a single "5 Autres".
    for (const auto &[kind, count] : per_kind)
        counts[deletion_display_name(kind)] += count;
    QStringList parts;
    for (const auto &[name, count] : counts)
        parts << QStringLiteral("%1 %2%3").arg(count).arg(name, count > 1 ? QStringLiteral("s") : QString());
    return parts.join(QStringLiteral(", "));
}

bool is_colour_key(std::string_view key)
{
    constexpr std::string_view suffix = "_color";
    // The strict length test refuses a bare "_color"; "color_hex" lacks the suffix and needs its
    // own test.
    return key == "color_hex" || (key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix);
}

bool same_colour(const Json &a, const Json &b)
{
    // Without two texts, plain JSON equality decides: null equals null but no text.
    if (!a.is_string() || !b.is_string())
        return a == b;
    return QString::fromStdString(a.get<std::string>())
               .compare(QString::fromStdString(b.get<std::string>()), Qt::CaseInsensitive)
        == 0;
}

Json without_same_colours(const Json &changes, const Record &record)
{
    if (!changes.is_object())
        return changes;
    Json kept = Json::object();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The field's presence is checked before it is read; a colour key the record lacks is kept
        // as a real change.
        if (is_colour_key(it.key()) && record.has_field(it.key())
            && same_colour(record.get_field(it.key()), it.value()))
            continue;
        kept[it.key()] = it.value();
    }
    return kept;
}

bool remember_style_value(Json &style, const Json &initial_style, const std::string &key, const Json &value)
{
    // Membership is judged by the initial style, so a key present only in the current one is
    // refused.
    if (!style.is_object() || !initial_style.is_object() || !initial_style.contains(key))
        return false;
    style[key] = value;
    return true;
}

} // namespace annotator_edit_rules
