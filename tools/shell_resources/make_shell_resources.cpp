// Draws the splash logo (resources/splash.png), the window icon (resources/icon.ico) and the
// about box's picture (info_logo.png, which the script turns into src/foundation/info_logo.cpp).
// Run through tools/make-shell-resources.sh; the outputs are committed.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The mark: a blue rounded tile holding a floor plan with a door opening and a sample marker.
QImage draw_mark(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    QLinearGradient tile(0, 0, s, s);
    tile.setColorAt(0, QColor(46, 156, 255));
    tile.setColorAt(1, QColor(10, 92, 204));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);

    // Walls: an L-shaped plan, open where the door is.
    QPen wall(Qt::white, qMax(1.5, s * 0.065), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(wall);
    p.setBrush(Qt::NoBrush);
    QPainterPath walls;
    walls.moveTo(s * 0.44, s * 0.22);
    walls.lineTo(s * 0.22, s * 0.22);
    walls.lineTo(s * 0.22, s * 0.78);
    walls.lineTo(s * 0.78, s * 0.78);
    walls.lineTo(s * 0.78, s * 0.50);
    walls.moveTo(s * 0.62, s * 0.22);
    walls.lineTo(s * 0.78, s * 0.22);
    walls.lineTo(s * 0.78, s * 0.34);
    p.drawPath(walls);
    // Inner wall.
    p.drawLine(QPointF(s * 0.22, s * 0.52), QPointF(s * 0.48, s * 0.52));
    // Door swing.
    if (size >= 32) {
        QPen swing(QColor(255, 255, 255, 170), qMax(1.0, s * 0.025), Qt::DashLine);
        p.setPen(swing);
        p.drawArc(QRectF(s * 0.44 - s * 0.18, s * 0.22 - s * 0.18, s * 0.36, s * 0.36), 0, -90 * 16);
        p.setPen(QPen(Qt::white, qMax(1.0, s * 0.03)));
        p.drawLine(QPointF(s * 0.44, s * 0.22), QPointF(s * 0.44, s * 0.40));
    }

    // Sample marker: a numbered box with its arrow, in the report's red.
    const QRectF box(s * 0.50, s * 0.50, s * 0.22, s * 0.20);
    p.setPen(QPen(QColor(255, 59, 48), qMax(1.0, s * 0.03)));
    p.drawLine(box.topLeft() + QPointF(0, box.height() * 0.5), QPointF(s * 0.33, s * 0.36));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, s * 0.03, s * 0.03);
    if (size >= 48) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(int(s * 0.15));
        p.setFont(font);
        p.setPen(QColor(255, 59, 48));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("1"));
    }
    p.end();
    return image;
}

bool write(const QString &path, const QImage &image, const char *format)
{
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    QDir().mkpath(out);
    bool ok = write(QDir(out).filePath(QStringLiteral("splash.png")), draw_mark(512), "png");
    // The ICO writer stores one image; 256 px scales down well in window decorations.
    ok = write(QDir(out).filePath(QStringLiteral("icon.ico")), draw_mark(256), "ico") && ok;
    if (argc > 2) {
        // The about box's picture: the mark on a 192 x 174 canvas.
        QImage info(192, 174, QImage::Format_ARGB32_Premultiplied);
        info.fill(Qt::transparent);
        QPainter p(&info);
        p.drawImage(9, 0, draw_mark(174));
        p.end();
        ok = write(QString::fromLocal8Bit(argv[2]), info, "png") && ok;
    }
    return ok ? 0 : 1;
}
