// Draws the small up and down arrows of spin boxes and combo boxes (resources/arrows/<theme>/),
// normal and disabled, for the dark and light themes, and the tick and dot of check boxes and
// radio buttons (resources/arrows/). Run through tools/make-panel-arrows.sh;
// the outputs are committed.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// A filled, slightly rounded chevron-like triangle on a transparent square.
QImage draw_arrow(bool up, const QColor &color, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath path;
    if (up) {
        path.moveTo(s * 0.5, s * 0.25);
        path.lineTo(s * 0.92, s * 0.72);
        path.lineTo(s * 0.08, s * 0.72);
    } else {
        path.moveTo(s * 0.08, s * 0.28);
        path.lineTo(s * 0.92, s * 0.28);
        path.lineTo(s * 0.5, s * 0.75);
    }
    path.closeSubpath();
    p.setPen(QPen(color, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPath(path);
    return image;
}

// The white tick of a checked box and the white dot of a chosen radio button, drawn to sit on
// the accent colour in either theme.
QImage draw_check(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath path;
    path.moveTo(s * 0.2, s * 0.52);
    path.lineTo(s * 0.42, s * 0.74);
    path.lineTo(s * 0.8, s * 0.28);
    p.setPen(QPen(Qt::white, s * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return image;
}

QImage draw_dot(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(size * 0.3, size * 0.3, size * 0.4, size * 0.4));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    struct Look
    {
        const char *theme;
        QColor normal;
        QColor disabled;
    };
    // The themes' main text colours; disabled arrows fade toward the field background.
    const Look looks[] = {
        { "dark", QColor(0xF0, 0xF0, 0xF0), QColor(0x6A, 0x6A, 0x6A) },
        { "light", QColor(0x1E, 0x1E, 0x1E), QColor(0xB0, 0xB0, 0xB0) },
    };
    constexpr int SIZE = 32; // drawn large, shown at 8 to 10 px: sharp on high-density screens too
    for (const Look &look : looks) {
        const QString dir = QStringLiteral("%1/arrows/%2").arg(out, QString::fromLatin1(look.theme));
        QDir().mkpath(dir);
        const bool ok = draw_arrow(true, look.normal, SIZE).save(dir + QStringLiteral("/up.png"))
            && draw_arrow(false, look.normal, SIZE).save(dir + QStringLiteral("/down.png"))
            && draw_arrow(true, look.disabled, SIZE).save(dir + QStringLiteral("/up_disabled.png"))
            && draw_arrow(false, look.disabled, SIZE).save(dir + QStringLiteral("/down_disabled.png"));
        if (!ok) {
            std::fprintf(stderr, "cannot write the arrows in %s\n", qPrintable(dir));
            return 1;
        }
    }
    const QString common = QStringLiteral("%1/arrows").arg(out);
    if (!draw_check(SIZE).save(common + QStringLiteral("/check.png"))
        || !draw_dot(SIZE).save(common + QStringLiteral("/dot.png"))) {
        std::fprintf(stderr, "cannot write the check marks in %s\n", qPrintable(common));
        return 1;
    }
    return 0;
}
