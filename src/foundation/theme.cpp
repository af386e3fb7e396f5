/*
 * Holds the built-in palettes, derives further colours from them and writes the application style
 * sheet. get_stylesheet() copies a palette, lets enrich_palette() add the derived colours, adds
 * font and arrow entries, and then fill_template() puts the values into style text read from the
 * resources. Colour mixing parses the texts to channels, blends each channel and formats the
 * result again. The palettes and the templates are function-level statics, built or loaded on
 * first use and kept for the rest of the run.
 */
#include "foundation/theme.h"

#include "foundation/logger.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

struct Rgb
{
    int r;
    int g;
    int b;
};

ThemePalette make_palette(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    ThemePalette palette;
    for (const auto &[key, value] : rows)
        palette.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    return palette;
}

// The map is never changed after it is built, so references from ThemeTable::value() stay good for
// the rest of the run.
const QMap<QString, ThemePalette> &theme_palettes()
{
    static const QMap<QString, ThemePalette> palettes {
        { QStringLiteral("dark"),
            make_palette({
                { "bg_main", "#2E2E2E" },
                { "bg_panel", "#383838" },
                { "bg_canvas", "#4A4A4A" },
                { "border", "#4F4F4F" },
                { "text_main", "#F0F0F0" },
                { "text_dim", "#A0A0A0" },
                { "accent", "#0A84FF" },
                { "accent_hover", "#007AFF" },
                { "accent_light", "#409CFF" },
                { "panel_section_bg", "#373A40" },
                { "panel_section_border", "#4B5058" },
                { "panel_title_color", "#F5F7FB" },
                { "panel_subtitle_color", "#B4CBFF" },
                { "scroll_track", "#2C2F34" },
                { "scroll_handle", "#5A6E82" },
                { "status_bg", "#1F2023" },
                { "status_text", "#DADCE0" },
                { "status_text_dim", "#A5A8AD" },
            }) },
        { QStringLiteral("light"),
            make_palette({
                { "bg_main", "#F5F5F7" },
                { "bg_panel", "#FFFFFF" },
                { "bg_canvas", "#EBEBEB" },
                { "border", "#DCDCDC" },
                { "text_main", "#1E1E1E" },
                { "text_dim", "#5E5E5E" },
                { "accent", "#007AFF" },
                { "accent_hover", "#005ECC" },
                { "accent_light", "#409CFF" },
                { "panel_section_bg", "#F7F9FB" },
                { "panel_section_border", "#DDE4EC" },
                { "panel_title_color", "#1C2D3C" },
                { "panel_subtitle_color", "#4A5E74" },
                { "scroll_track", "#E6EBF3" },
                { "scroll_handle", "#9DACBF" },
                { "status_bg", "#E8EDF3" },
                { "status_text", "#42566B" },
                { "status_text_dim", "#6F8092" },
            }) },
    };
    return palettes;
}

// Accepts six hex digits after '#', or three that are doubled: "#0AF" becomes "00AAFF", giving 0,
// 170, 255. Other lengths, a missing '#' or digits that do not parse give nullopt.
std::optional<Rgb> parse_color(const QString &text)
{
    if (!text.startsWith(QLatin1Char('#')))
        return std::nullopt;
    QString digits = text.mid(1);
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits)
            doubled += QString(2, c);
        digits = doubled;
    }
    if (digits.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Red sits in the top byte: 0x0A84FF splits into 10, 132 and 255.
    return Rgb { int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF) };
}

QString format_color(const Rgb &color)
{
    // Each channel is padded to two digits, so 10 is written "0a" and not "a"; the upper-casing
    // comes last.
    return QStringLiteral("#%1%2%3")
        .arg(color.r, 2, 16, QLatin1Char('0'))
        .arg(color.g, 2, 16, QLatin1Char('0'))
        .arg(color.b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Taking 46 toward 255 at 0.15 gives 46 + 31.35 = 77.35, cut to 77. A ratio outside 0..1 can
// overshoot, such as 46 + 418 = 464 at ratio 2, which the clamp brings back to 255.
int mix_channel(int c, int t, double ratio)
{
    // Same order of operations as the reference colours were computed with, so truncation
    // lands on the same whole numbers.
    const int mixed = int(c + (t - c) * ratio);
    return std::clamp(mixed, 0, 255);
}

// A family name goes between double quotes in the sheet; characters that would end the
// quote or the rule would make Qt drop the whole sheet.
QString sanitized_family(const QString &family)
{
    // For example, My "Sans"; ends up as My Sans, and a name made only of such characters ends up
    // empty.
    QString clean = family;
    clean.remove(QRegularExpression(QStringLiteral("[\"\\\\{};]")));
    return clean.trimmed();
}

// A style-sheet template carried in the resources, read once: the rules live in
// resources/styles, where they read as style sheets, and only the colours are filled in here.
const QString &carried_template(const QString &name)
{
    static QHash<QString, QString> templates;
    auto found = templates.find(name);
    if (found == templates.end()) {
        QFile file(QStringLiteral(":/resources/styles/") + name);
        QString text;
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        else
            logger().error(QStringLiteral("Feuille de style absente des ressources : %1").arg(name));
        // A failed read is stored as empty text too, so the error is logged once per name and the
        // file is not tried again. The returned reference points into the hash, so use it before
        // another name is loaded.
        found = templates.insert(name, text);
    }
    return *found;
}

// Works in one pass: text between placeholders is copied as it stands, and each ${name} gives way
// to its palette value. "color: ${accent};" with the dark palette becomes "color: #0A84FF;". A
// name the palette lacks leaves nothing behind, and inserted values are not searched again.
QString fill_template(const QString &source, const ThemePalette &palette)
{
    static const QRegularExpression placeholder(QStringLiteral("\\$\\{([a-z_]+)\\}"));
    QString result;
    result.reserve(source.size());
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(source)) {
        result += QStringView(source).mid(last, match.capturedStart() - last);
        result += palette.value(match.captured(1));
        last = match.capturedEnd();
    }
    result += QStringView(source).mid(last);
    return result;
}

} // namespace

bool ThemeTable::contains(QAnyStringView name) const
{
    return theme_palettes().contains(name.toString());
}

const ThemePalette &ThemeTable::value(QAnyStringView name) const
{
    const auto &palettes = theme_palettes();
    const auto found = palettes.constFind(name.toString());
    // The fallback is dereferenced without a test, so the table must keep a DEFAULT_THEME entry.
    return found != palettes.cend() ? *found : *palettes.constFind(QString::fromLatin1(DEFAULT_THEME));
}

QStringList ThemeTable::keys() const
{
    return theme_palettes().keys();
}

QString mix_colors(const QString &color, const QString &target, double ratio)
{
    const std::optional<Rgb> c = parse_color(color);
    const std::optional<Rgb> t = parse_color(target);
    // An unreadable target also returns the first colour as it came, without changing its spelling
    // or case.
    if (!c || !t)
        return color;
    return format_color(
        { mix_channel(c->r, t->r, ratio), mix_channel(c->g, t->g, ratio), mix_channel(c->b, t->b, ratio) });
}

QString lighten(const QString &color, double ratio)
{
    return mix_colors(color, QStringLiteral("#FFFFFF"), ratio);
}

QString darken(const QString &color, double ratio)
{
    return mix_colors(color, QStringLiteral("#000000"), ratio);
}

ThemePalette enrich_palette(const QString &theme_name, const ThemePalette &palette)
{
    ThemePalette enriched = palette;
    const bool dark = theme_name == QLatin1String(DEFAULT_THEME);
    const QString accent = palette.value(QStringLiteral("accent"));

    // Dark derives by lightening; the other looks lean toward their accent.
    auto derive = [&](const char *key, const char *source, double dark_ratio, double light_ratio) {
        // Sources are read from the palette passed in, not from the copy being filled, so one
        // derived colour never feeds another.
        const QString base = palette.value(QString::fromLatin1(source));
        if (base.isEmpty())
            return;
        if (dark)
            enriched.insert(QString::fromLatin1(key), lighten(base, dark_ratio));
        else if (!accent.isEmpty())
            enriched.insert(QString::fromLatin1(key), mix_colors(base, accent, light_ratio));
    };
    derive("panel_section_hover_bg", "panel_section_bg", 0.08, 0.08);
    // For the dark handle "#5A6E82", 0.18 toward white gives 119.7, 136.1 and 152.5, so the hover
    // colour is "#778898".
    derive("scroll_handle_hover", "scroll_handle", 0.18, 0.25);
    derive("scroll_handle_pressed", "scroll_handle", 0.32, 0.45);

    // Faded toward the panels, still legible on them.
    const QString dim = palette.value(QStringLiteral("text_dim"));
    const QString panel = palette.value(QStringLiteral("bg_panel"));
    // Dark example: 160 moved 0.4 of the way to 56 is 118.4, so "#A0A0A0" over "#383838" yields
    // "#767676".
    if (!dim.isEmpty() && !panel.isEmpty())
        enriched.insert(QStringLiteral("text_disabled"), mix_colors(dim, panel, 0.4));

    const QString handle = palette.value(QStringLiteral("scroll_handle"));
    if (!handle.isEmpty())
        enriched.insert(QStringLiteral("scroll_handle_border"), darken(handle, 0.15));
    const QString status_bg = palette.value(QStringLiteral("status_bg"));
    if (!status_bg.isEmpty() && !accent.isEmpty())
        enriched.insert(QStringLiteral("status_border"), mix_colors(status_bg, accent, 0.12));
    return enriched;
}

QString get_stylesheet(const QString &theme_name, const QString &font_family, bool touch_mode)
{
    ThemePalette palette = THEMES.value(theme_name);
    palette.insert(QStringLiteral("font_family"), font_family);
    palette = enrich_palette(theme_name, palette);

    // A name left empty by the cleaning drops out, and only Arial and sans-serif remain.
    const QString family = sanitized_family(font_family);
    palette.insert(QStringLiteral("font_stack"),
        family.isEmpty() ? QStringLiteral("Arial, sans-serif")
                         : QStringLiteral("\"%1\", Arial, sans-serif").arg(family));

    // The arrow images of spin and combo boxes (Qt draws none once their parts are styled).
    palette.insert(QStringLiteral("arrow_set"),
        theme_name == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark"));

    QString sheet = fill_template(carried_template(QStringLiteral("application.qss")), palette);
    // The touch rules come after the application rules, so where selectors are equally specific
    // the touch rules win.
    if (touch_mode)
        sheet += fill_template(carried_template(QStringLiteral("touch_menus.qss")), palette);
    return sheet;
}
