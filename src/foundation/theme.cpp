#include "foundation/theme.h"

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
    return Rgb { int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF) };
}

QString format_color(const Rgb &color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.r, 2, 16, QLatin1Char('0'))
        .arg(color.g, 2, 16, QLatin1Char('0'))
        .arg(color.b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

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
    QString clean = family;
    clean.remove(QRegularExpression(QStringLiteral("[\"\\\\{};]")));
    return clean.trimmed();
}

const char *const STYLESHEET_TEMPLATE = R"(
QWidget, QMainWindow {
    background-color: ${bg_main};
    color: ${text_main};
    font-family: ${font_stack};
    font-size: 10pt;
}
/* What the page cannot use reads as such: its text faded, its face the page's own. */
QWidget:disabled {
    color: ${text_disabled};
}

QMenuBar {
    background-color: ${bg_main};
    border-bottom: 1px solid ${border};
}
QMenuBar::item {
    background: transparent;
    color: ${text_main};
    padding: 6px 12px;
}
QMenuBar::item:hover {
    background-color: ${border};
}
QMenuBar::item:selected, QMenuBar::item:pressed {
    background-color: ${accent};
    color: white;
}

QMenu {
    background-color: ${bg_panel};
    border: 1px solid ${border};
    padding: 5px;
}
QMenu::item {
    padding: 6px 20px;
    border-radius: 3px;
}
QMenu::item:selected {
    background-color: ${accent};
    color: white;
}
QMenu::item:disabled {
    color: ${text_dim};
}
QMenu::separator {
    height: 1px;
    background: ${border};
    margin: 4px 0px;
}

QTabWidget::pane {
    border-top: 2px solid ${accent};
}
QTabBar::tab {
    background: ${bg_main};
    color: ${text_dim};
    padding: 10px 20px;
    border: 1px solid transparent;
    border-top-left-radius: 4px;
    border-top-right-radius: 4px;
}
QTabBar::tab:hover {
    background: ${bg_panel};
    color: ${text_main};
}
QTabBar::tab:selected {
    background: ${bg_panel};
    color: ${accent_light};
    border: 1px solid ${border};
    border-bottom: 1px solid ${bg_panel};
}
/* The tabs of docks stacked on one another share the dock's narrow width: left to their
   titles' lengths, a long title squeezes a short one to its first letters. */
QMainWindow > QTabBar::tab {
    padding: 6px 8px;
    max-width: 80px;
}

QDockWidget {
    color: ${text_main};
    font-weight: bold;
}
QDockWidget::title {
    background: ${bg_main};
    border-bottom: 1px solid ${border};
    text-align: left;
    padding: 8px;
}
/* The buttons, margins included, stay inside the title bar (its text and padding, 31 px at
   10 pt) and clear of each other. */
QDockWidget::close-button, QDockWidget::float-button {
    border: 1px solid rgba(0, 0, 0, 102);
    border-radius: 5px;
    margin: 3px;
    padding: 3px;
    min-width: 14px;
    min-height: 14px;
    width: 14px;
    height: 14px;
    subcontrol-origin: margin;
    subcontrol-position: top right;
    position: absolute;
    top: 0px;
}
QDockWidget::close-button {
    background: #FF3B30;
    right: 8px;
}
QDockWidget::float-button {
    background: #0A84FF;
    right: 36px;
}
QDockWidget::close-button:hover, QDockWidget::float-button:hover {
    border: 1px solid rgba(255, 255, 255, 153);
}
QDockWidget::close-button:pressed, QDockWidget::float-button:pressed {
    border: 1px solid rgba(255, 255, 255, 230);
}
QDockWidget#ToolsDock QScrollArea, QDockWidget#ToolsDock QScrollArea > QWidget > QWidget,
QDockWidget#PropertiesDock QScrollArea, QDockWidget#PropertiesDock QScrollArea > QWidget > QWidget {
    background-color: ${bg_panel};
}

QToolButton {
    background: transparent;
    color: ${text_main};
    border: 1px solid ${border};
    border-radius: 5px;
    padding: 9px 12px;
    margin: 2px;
    text-align: left;
}
QToolButton:hover {
    background-color: ${panel_section_hover_bg};
    border: 1px solid ${accent_light};
}
QToolButton:focus {
    border: 2px solid ${accent};
    outline: 2px solid rgba(10, 132, 255, 77);
}
QToolButton:checked {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 ${accent_light}, stop: 1 ${accent});
    border: 2px solid ${accent_hover};
    color: white;
    font-weight: bold;
}

QTableWidget, QTableView {
    background-color: ${bg_panel};
    border: 1px solid ${border};
    gridline-color: ${border};
}
QHeaderView::section {
    background-color: ${bg_main};
    color: ${text_main};
    border: 1px solid ${border};
    padding: 6px;
    font-weight: bold;
}

QSplitter::handle {
    background-color: ${bg_main};
    border: 1px solid ${border};
    image: none;
}
QSplitter::handle:hover {
    background-color: ${accent_light};
    border: 1px solid ${accent};
}
QSplitter::handle:pressed {
    background-color: ${accent};
    border: 1px solid ${accent_hover};
}

QGraphicsView {
    background-color: ${bg_canvas};
    border: none;
}

QLabel, QCheckBox, QRadioButton {
    color: ${text_main};
    background-color: transparent;
}
QCheckBox::indicator, QRadioButton::indicator {
    width: 14px;
    height: 14px;
    border: 1px solid ${text_dim};
    background-color: ${bg_main};
}
QCheckBox::indicator {
    border-radius: 3px;
}
QRadioButton::indicator {
    border-radius: 8px;
}
QCheckBox::indicator:hover, QRadioButton::indicator:hover {
    border-color: ${accent};
}
QCheckBox::indicator:checked, QRadioButton::indicator:checked {
    background-color: ${accent};
    border-color: ${accent};
}
QCheckBox::indicator:checked {
    image: url(:/resources/arrows/check.png);
}
QRadioButton::indicator:checked {
    image: url(:/resources/arrows/dot.png);
}
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {
    border-color: ${border};
}
QCheckBox::indicator:checked:disabled, QRadioButton::indicator:checked:disabled {
    background-color: ${border};
}
QAbstractItemView::indicator {
    width: 14px;
    height: 14px;
    border: 1px solid ${text_dim};
    border-radius: 3px;
    background-color: ${bg_main};
}
QAbstractItemView::indicator:hover {
    border-color: ${accent};
}
QAbstractItemView::indicator:checked {
    background-color: ${accent};
    border-color: ${accent};
    image: url(:/resources/arrows/check.png);
}

QLineEdit, QTextEdit, QComboBox, QFontComboBox {
    background-color: ${bg_main};
    color: ${text_main};
    border: 1px solid ${border};
    border-radius: 4px;
    padding: 5px 8px;
}
QLineEdit:hover, QTextEdit:hover, QComboBox:hover, QFontComboBox:hover {
    border: 1px solid ${accent_light};
}
QLineEdit:focus, QTextEdit:focus, QComboBox:focus, QFontComboBox:focus {
    border: 2px solid ${accent};
    background-color: ${bg_panel};
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled, QFontComboBox:disabled,
QSpinBox:disabled, QDoubleSpinBox:disabled {
    background-color: transparent;
    color: ${text_disabled};
    border: 1px solid ${border};
}

QPushButton {
    background-color: ${border};
    border: 1px solid ${border};
    border-radius: 5px;
    padding: 7px 14px;
    font-weight: 500;
}
QPushButton:hover {
    background-color: ${accent_hover};
    border: 1px solid ${accent};
    color: white;
}
QPushButton:pressed {
    background-color: ${accent};
}
QPushButton:focus {
    border: 1px solid ${accent};
    outline: 2px solid rgba(10, 132, 255, 77);
}
QPushButton:checked {
    background-color: ${accent};
    color: white;
    border: 1px solid ${accent_hover};
}
QPushButton:disabled {
    background-color: transparent;
    color: ${text_disabled};
    border: 1px solid ${border};
}
QPushButton#delete_button:disabled {
    background-color: ${bg_canvas};
    color: ${text_disabled};
}

QSpinBox, QDoubleSpinBox {
    background-color: ${bg_main};
    color: ${text_main};
    border: 1px solid ${border};
    border-radius: 4px;
    padding-right: 35px;
    padding-left: 8px;
    min-height: 28px;
}
QSpinBox:hover, QDoubleSpinBox:hover {
    border: 1px solid ${accent_light};
}
QSpinBox:focus, QDoubleSpinBox:focus {
    border: 1px solid ${accent};
    background-color: ${bg_panel};
}
QSpinBox::up-button, QDoubleSpinBox::up-button {
    subcontrol-origin: border;
    subcontrol-position: top right;
    width: 30px;
    background-color: ${bg_panel};
    border-left: 1px solid ${border};
    border-top-right-radius: 4px;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    width: 30px;
    background-color: ${bg_panel};
    border-left: 1px solid ${border};
    border-bottom-right-radius: 4px;
}
QSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover {
    background-color: ${accent_light};
}
QSpinBox::up-button:pressed, QSpinBox::down-button:pressed,
QDoubleSpinBox::up-button:pressed, QDoubleSpinBox::down-button:pressed {
    background-color: ${accent};
}
QSpinBox::up-button:disabled, QSpinBox::down-button:disabled,
QDoubleSpinBox::up-button:disabled, QDoubleSpinBox::down-button:disabled {
    background-color: transparent;
}
QSpinBox::up-arrow, QSpinBox::down-arrow, QDoubleSpinBox::up-arrow, QDoubleSpinBox::down-arrow {
    width: 10px;
    height: 10px;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
    image: url(:/resources/arrows/${arrow_set}/up.png);
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
    image: url(:/resources/arrows/${arrow_set}/down.png);
}
QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off,
QDoubleSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:off {
    image: url(:/resources/arrows/${arrow_set}/up_disabled.png);
}
QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off,
QDoubleSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:off {
    image: url(:/resources/arrows/${arrow_set}/down_disabled.png);
}

QComboBox {
    padding: 4px 22px 4px 8px;
    min-height: 28px;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 18px;
    border: none;
    margin-right: 2px;
}
QComboBox::down-arrow {
    width: 8px;
    height: 8px;
    image: url(:/resources/arrows/${arrow_set}/down.png);
}
QComboBox::down-arrow:disabled {
    image: url(:/resources/arrows/${arrow_set}/down_disabled.png);
}
QFontComboBox {
    padding: 4px 28px 4px 8px;
    min-height: 28px;
}
QFontComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 22px;
    background-color: ${border};
    border: none;
    border-left: 1px solid ${accent};
    margin-right: 2px;
}
QFontComboBox::down-arrow {
    width: 10px;
    height: 10px;
    image: url(:/resources/arrows/${arrow_set}/down.png);
}
QFontComboBox::down-arrow:disabled {
    image: url(:/resources/arrows/${arrow_set}/down_disabled.png);
}

QLabel#panelTitle {
    color: ${panel_title_color};
    font-size: 14px;
    font-weight: 600;
    margin-bottom: 6px;
}
QLabel#panelSubtitle {
    color: ${panel_subtitle_color};
    font-size: 12px;
    font-weight: 500;
    margin-top: 8px;
}
QLabel#panelFieldLabel {
    color: ${text_dim};
    font-size: 11px;
    font-weight: 500;
    text-transform: uppercase;
    letter-spacing: 0.4px;
    margin-bottom: 2px;
}
QLabel#panelContextLabel {
    color: ${text_dim};
    font-size: 10pt;
    font-weight: 600;
    padding: 4px 6px;
    border-left: 3px solid ${accent_light};
    margin-top: 2px;
    margin-bottom: 4px;
}
QFrame#panelSection {
    background-color: ${panel_section_bg};
    border: 1px solid ${panel_section_border};
    border-radius: 8px;
    padding: 10px 8px;
}
QFrame#panelSection:hover {
    background-color: ${panel_section_hover_bg};
    border: 1px solid ${accent_light};
}

QScrollBar:vertical {
    background: ${scroll_track};
    width: 12px;
    border: none;
    margin: 0px;
}
QScrollBar:horizontal {
    background: ${scroll_track};
    height: 12px;
    border: none;
    margin: 0px;
}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {
    background: ${scroll_handle};
    border: 1px solid ${scroll_handle_border};
    border-radius: 6px;
}
QScrollBar::handle:vertical {
    min-height: 36px;
}
QScrollBar::handle:horizontal {
    min-width: 36px;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover {
    background: ${scroll_handle_hover};
}
QScrollBar::handle:vertical:pressed, QScrollBar::handle:horizontal:pressed {
    background: ${scroll_handle_pressed};
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: ${scroll_track};
}

QStatusBar {
    background-color: ${status_bg};
    color: ${status_text};
    border-top: 1px solid ${status_border};
    min-height: 28px;
    max-height: 32px;
}
QStatusBar QLabel {
    color: ${status_text};
}
QStatusBar::item {
    border: none;
}
)";

const char *const TOUCH_MENU_RULES = R"(
QMenu::item {
    min-height: 40px;
    padding: 10px 20px;
    font-size: 12pt;
}
QMenu::item:selected {
    background-color: ${accent};
    color: white;
}
QMenu::separator {
    height: 2px;
    margin: 5px 0px;
}
)";

QString fill_template(const char *text, const ThemePalette &palette)
{
    static const QRegularExpression placeholder(QStringLiteral("\\$\\{([a-z_]+)\\}"));
    const QString source = QString::fromUtf8(text);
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
        const QString base = palette.value(QString::fromLatin1(source));
        if (base.isEmpty())
            return;
        if (dark)
            enriched.insert(QString::fromLatin1(key), lighten(base, dark_ratio));
        else if (!accent.isEmpty())
            enriched.insert(QString::fromLatin1(key), mix_colors(base, accent, light_ratio));
    };
    derive("panel_section_hover_bg", "panel_section_bg", 0.08, 0.08);
    derive("scroll_handle_hover", "scroll_handle", 0.18, 0.25);
    derive("scroll_handle_pressed", "scroll_handle", 0.32, 0.45);

    // Faded toward the panels, still legible on them.
    const QString dim = palette.value(QStringLiteral("text_dim"));
    const QString panel = palette.value(QStringLiteral("bg_panel"));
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

    const QString family = sanitized_family(font_family);
    palette.insert(QStringLiteral("font_stack"),
        family.isEmpty() ? QStringLiteral("Arial, sans-serif")
                         : QStringLiteral("\"%1\", Arial, sans-serif").arg(family));

    // The arrow images of spin and combo boxes (Qt draws none once their parts are styled).
    palette.insert(QStringLiteral("arrow_set"),
        theme_name == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark"));

    QString sheet = fill_template(STYLESHEET_TEMPLATE, palette);
    if (touch_mode)
        sheet += fill_template(TOUCH_MENU_RULES, palette);
    return sheet;
}
