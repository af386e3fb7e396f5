#pragma once

// Small files for the tests of project files: a 40 x 30 PNG and a file written whole.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

// The bytes of a 40 x 30 PNG of one colour.
inline QByteArray small_png(const QColor &colour = Qt::blue)
{
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes content as the whole file at path; a test cannot go on without it.
inline void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}
