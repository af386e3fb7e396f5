// Feeds arbitrary bytes to the JPEG decoder, as a photo chosen for a background would reach it:
// its header first, then a decode whole or reduced, upright or as stored, as the first byte
// says. The decoder must refuse what it cannot read within its limits, never crash, leak, hang
// or take more memory than its bounds allow.
//
// With QUORVIN_FUZZ_WRITE_SEEDS=<folder> the program writes small photos in every form the
// decoder reads, and the hostile files its tests refuse, into that folder and exits: the
// starting corpus.

#include "project/jpeg_decoder.h"
#include "support/hostile_jpegs.h"
#include "support/photo_files.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Each file twice, after the byte that picks how it is read: whole, as stored, in 32-bit RGB; and
// at a quarter, upright, in RGBA.
void write_seed(const QString &folder, const QString &name, const QByteArray &content)
{
    for (const char mode : { char(0x03), char(0x0d) }) {
        QFile file(QDir(folder).filePath(QStringLiteral("%1_%2").arg(int(mode)).arg(name)));
        const QByteArray seed = QByteArray(1, mode) + content;
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size())
            std::abort();
    }
}

int write_seeds(const QString &folder)
{
    int argc = 1;
    char name[] = "fuzz_jpeg_decoder";
    char *argv[] = { name, nullptr };
    QGuiApplication app(argc, argv);
    const QImage photo = landmark_photo(QSize(61, 45), QRect(2, 3, 9, 7));
    write_seed(folder, QStringLiteral("baseline.jpg"), encoded_photo(photo, "JPEG"));
    write_seed(folder, QStringLiteral("progressive.jpg"), encoded_photo(photo, "JPEG", 80, true));
    write_seed(
        folder, QStringLiteral("grey.jpg"), encoded_photo(photo.convertToFormat(QImage::Format_Grayscale8), "JPEG"));
    write_seed(folder, QStringLiteral("cmyk.jpg"), turbo_jpeg(photo, 90, TJSAMP_444, true));
    write_seed(folder, QStringLiteral("444.jpg"), turbo_jpeg(photo, 90, TJSAMP_444));
    int index = 0;
    for (const hostile_jpegs::Case &hostile : hostile_jpegs::table(32)) {
        // The repeated scans make a file too long for the fuzzer's inputs: a shorter repetition.
        const QByteArray data = hostile.data.size() > 60000 ? hostile.data.left(60000) : hostile.data;
        write_seed(folder, QStringLiteral("hostile_%1.jpg").arg(index++), data);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *folder = std::getenv("QUORVIN_FUZZ_WRITE_SEEDS"))
        std::exit(write_seeds(QString::fromLocal8Bit(folder)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the way the photo is read; the rest is the file.
    const std::uint8_t mode = data[0];
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString error;
    const std::optional<jpeg_decoder::Header> header = jpeg_decoder::read_header(file, &error);
    if (!header)
        return 0;
    jpeg_decoder::Request request;
    request.eighths = 1 << (mode & 3); // 1, 2, 4 or 8
    request.orientation = (mode >> 2) & 1 ? header->orientation : 1;
    request.format = (mode >> 3) & 1 ? QImage::Format_RGBA8888 : QImage::Format_RGB32;
    const QImage picture = jpeg_decoder::decode(file, request, &error);
    if (!picture.isNull()) {
        const QSize expected = jpeg_decoder::turned_size(
            jpeg_decoder::scaled_size(header->stored, request.eighths), request.orientation);
        if (picture.size() != expected)
            std::abort();
    } else if (error.isEmpty()) {
        // Every refusal says why.
        std::abort();
    }
    return 0;
}
