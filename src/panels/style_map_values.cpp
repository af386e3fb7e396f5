/*
 * Reads single values from a tool's JSON style map, testing pointer, key and type before
 * converting, so that an unusable entry gives the fallback instead of an exception.
 */
#include "panels/style_map_values.h"

QString style_map_text(const StyleMap *style, const char *key, const QString &fallback)
{
    if (style && style->is_object()) {
        const auto found = style->find(key);
        if (found != style->end() && found->is_string())
            return QString::fromStdString(found->get<std::string>());
    }
    return fallback;
}

int style_map_int(const StyleMap *style, const char *key, int fallback)
{
    if (style && style->is_object()) {
        const auto found = style->find(key);
        // Integers and floating-point numbers both pass: 12.9 gives 12 and −2.9 gives −2.
        if (found != style->end() && found->is_number())
            return int(found->get<double>());
    }
    return fallback;
}

bool style_map_bool(const StyleMap *style, const char *key, bool fallback)
{
    if (style && style->is_object()) {
        const auto found = style->find(key);
        if (found != style->end() && found->is_boolean())
            return found->get<bool>();
    }
    return fallback;
}
