#pragma once

#include "foundation/json.h"
#include "project/record.h"

#include <QString>

#include <string_view>
#include <vector>

// The small rules behind the annotation tab's edits, kept apart from the handler that applies
// them so that each can be checked on its own.
namespace annotator_edit_rules {

// The name a record kind ("ShapeModel"...) is counted under in the delete confirmation:
// "Forme", "Texte", "Logo", "Surbrillance", "Zone", "ZPSO", and "Autre" for every other kind.
QString deletion_display_name(std::string_view kind_name);
// "5 Autres, 3 Formes, 3 Textes": each name with its count, "s" added above 1, in code-point
// order of the names.
QString deletion_details(const std::vector<std::string_view> &kind_names);

// Fields holding a colour text ("color_hex", "background_color", "border_color").
bool is_colour_key(std::string_view key);
// Two colour texts name the same colour when they are equal ignoring case.
bool same_colour(const Json &a, const Json &b);
// The map without the colour keys whose value the record already holds in some case, so that
// choosing a record's own colour again changes nothing.
Json without_same_colours(const Json &changes, const Record &record);

// The keys of a remembered style that an edit may write: those the style starts with. Writes
// key to value when it is one of them; false, with the style unchanged, otherwise.
bool remember_style_value(Json &style, const Json &initial_style, const std::string &key, const Json &value);

} // namespace annotator_edit_rules
