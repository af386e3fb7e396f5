/*
 * Converts "#RRGGBB" text to a colour word and hands such words, with the dark mode switch, to the
 * Desktop Window Manager; off Windows the setter only reports failure.
 */
#include "foundation/platform_title_bar.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <dwmapi.h>
#endif

quint32 title_bar_colour_word(const QString &hex)
{
    QString digits = hex.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    bool ok = false;
    // Exactly six digits are required; otherwise ok stays false. The leading # is optional.
    const quint32 rgb = digits.size() == 6 ? digits.toUInt(&ok, 16) : 0;
    if (!ok)
        return 0;
    const quint32 red = (rgb >> 16) & 0xFF;
    const quint32 green = (rgb >> 8) & 0xFF;
    const quint32 blue = rgb & 0xFF;
    // Red ends up in the lowest byte: "#102030" gives 48 * 65536 + 32 * 256 + 16 = 3153936.
    return blue * 65536 + green * 256 + red;
}

#ifdef Q_OS_WIN

bool set_title_bar_colours(quintptr native_window, bool dark, quint32 caption, quint32 text, QString *error)
{
    const HWND hwnd = reinterpret_cast<HWND>(native_window);
    const LONG dark_mode = dark ? 1 : 0;
    const struct
    {
        DWORD attribute;
        const void *value;
    } settings[] = { { 20, &dark_mode }, { 35, &caption }, { 36, &text } };
    // Applied in order, stopping at the first refusal; settings already accepted stay in force.
    // Each value is 4 bytes wide, as the size passed says.
    for (const auto &setting : settings) {
        const HRESULT result = DwmSetWindowAttribute(hwnd, setting.attribute, setting.value, 4);
        if (FAILED(result)) {
            if (error)
                *error = QStringLiteral("attribut %1 refusé (0x%2)")
                             .arg(setting.attribute)
                             .arg(quint32(result), 8, 16, QLatin1Char('0'));
            return false;
        }
    }
    return true;
}

#else

bool set_title_bar_colours(quintptr, bool, quint32, quint32, QString *error)
{
    if (error)
        *error = QStringLiteral("barre de titre dessinée par le système de fenêtres");
    return false;
}

#endif
