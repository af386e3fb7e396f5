/*
 * Recolours icon pixmaps and draws one icon from text. Blue tinting goes through a process-wide
 * hash: a miss is painted by colorize_icon, then stored while there is room. The drawn icon
 * bypasses that hash and is painted anew on each call.
 */
#include "foundation/tool_icons.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace {

using IconKey = QString;

QHash<IconKey, QPixmap> &tinted_icons()
{
    static QHash<IconKey, QPixmap> cache;
    return cache;
}

} // namespace

QPixmap colorize_icon(const QPixmap &pixmap, const QColor &color)
{
    if (pixmap.isNull())
        return pixmap;
    QPixmap result(pixmap.size());
    // Set before painting, so source and copy share one scale and the icon fills the copy exactly.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, pixmap);
    // SourceIn scales the fill by the alpha already there, so the icon must be drawn first.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
    painter.end();
    return result;
}

QPixmap colorize_icon_blue(const QPixmap &pixmap)
{
    auto &cache = tinted_icons();
    // Copies of a pixmap share its cacheKey; altering one changes the key, so it is tinted afresh.
    const IconKey key = QStringLiteral("%1x%2:%3").arg(pixmap.width()).arg(pixmap.height()).arg(pixmap.cacheKey());
    const auto found = cache.constFind(key);
    if (found != cache.cend() && !found->isNull())
        return *found;
    QPixmap tinted = colorize_icon(pixmap, TOOL_ICON_TINT);
    if (!tinted.isNull() && cache.size() < TINTED_ICON_CACHE_LIMIT)
        cache.insert(key, tinted);
    return tinted;
}

int tinted_icon_cache_size()
{
    return int(tinted_icons().size());
}

QFont plomb_icon_font(int size)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // Size 32 gives 16 pt; size 20 would give 10 and is raised to 12.
    font.setPointSize(std::max(12, int(size * 0.5)));
    return font;
}

QPixmap create_plomb_icon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QFont font = plomb_icon_font(size);
    painter.setFont(font);
    painter.setPen(TOOL_ICON_TINT);
    const QString text = QStringLiteral("82");
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text);
    const int x = int((size - bounds.width()) / 2.0);
    // drawText expects a baseline, hence the ascent added to the centred box's top.
    const int baseline = int((size - bounds.height()) / 2.0 + metrics.ascent());
    painter.drawText(x, baseline, text);
    painter.end();
    return pixmap;
}
