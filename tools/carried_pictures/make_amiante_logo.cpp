// Draws the regulatory asbestos symbol that the asbestos tool places on photos: on a fully
// transparent ground, a black panel with a rounded top holding a large white lower-case "a",
// and below it a red band bearing AMIANTE in white capitals. 800 x 800 RGBA.
// Run through tools/make-amiante-logo.sh; the outputs are committed.
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_amiante_logo OUTPUT.png\n");
        return 2;
    }
    const qreal s = 800;
    QImage image(800, 800, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The panel: straight sides and bottom, a half-round top.
    const QRectF panel(s * 0.10, s * 0.02, s * 0.80, s * 0.96);
    QPainterPath outline;
    const qreal radius = panel.width() / 2;
    outline.moveTo(panel.left(), panel.top() + radius);
    outline.arcTo(QRectF(panel.left(), panel.top(), panel.width(), 2 * radius), 180, -180);
    outline.lineTo(panel.right(), panel.bottom());
    outline.lineTo(panel.left(), panel.bottom());
    outline.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(outline);

    // The red band across the lower part, inside the panel's black frame.
    const qreal frame = s * 0.035;
    const QRectF band(panel.left() + frame, s * 0.70, panel.width() - 2 * frame, s * 0.24);
    p.setBrush(QColor(252, 1, 40));
    p.drawRect(band);

    // The letter, centred in the black part above the band.
    QFont letter(QStringLiteral("DejaVu Sans"));
    letter.setBold(true);
    letter.setPixelSize(int(s * 0.62));
    p.setFont(letter);
    p.setPen(Qt::white);
    const QRectF letter_area(panel.left(), panel.top() + s * 0.04, panel.width(), band.top() - panel.top() - s * 0.04);
    p.drawText(letter_area, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("a"));

    // The word, as wide as the band allows.
    QFont word(QStringLiteral("DejaVu Sans"));
    word.setBold(true);
    word.setPixelSize(int(s * 0.13));
    const qreal room = band.width() * 0.88;
    const qreal measured = QFontMetricsF(word).horizontalAdvance(QStringLiteral("AMIANTE"));
    if (measured > room)
        word.setPixelSize(int(word.pixelSize() * room / measured));
    p.setFont(word);
    p.drawText(band, Qt::AlignCenter, QStringLiteral("AMIANTE"));
    p.end();

    QImageWriter writer(QString::fromLocal8Bit(argv[1]), "png");
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
