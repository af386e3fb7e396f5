#pragma once

// Small files for the tests of project files: a PNG, a file written or read whole.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>

// The image encoded as PNG.
inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The bytes of a 40 x 30 PNG of one colour.
inline QByteArray small_png(const QColor &colour = Qt::blue)
{
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(colour);
    return png(image);
}

// Writes content as the whole file at path, making its folder; a test cannot go on without it.
inline void write_file(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The whole file, or nothing when it cannot be read.
inline QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small wall record as project files hold it.
inline const QByteArray WALL_JSON = R"({"type": "wall", "id": "w9", "p1": [0, 0], "p2": [5, 5]})";
