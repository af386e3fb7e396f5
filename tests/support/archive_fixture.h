#pragma once

// Builds and reads ZIP archives in tests, member by member, including the odd ones a
// hostile file may hold (links, folders, names that climb out of the folder).

#include "support/project_files.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <sys/stat.h>

struct ArchiveMember
{
    QString name;
    QByteArray content;
    // Unix mode in the external attributes; 0 leaves libzip's default.
    unsigned mode = 0;
};

// Writes the members in order; false when libzip refuses.
inline bool write_archive(const QString &path, const QList<ArchiveMember> &members)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    QList<QByteArray> keep = {};
    for (const ArchiveMember &member : members) {
        keep.append(member.content);
        const QByteArray &data = keep.last();
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = member.name.endsWith(QLatin1Char('/'))
            ? zip_dir_add(archive, member.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8)
            : zip_file_add(archive, member.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (member.name.endsWith(QLatin1Char('/')))
            zip_source_free(source);
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
        if (member.mode != 0)
            zip_file_set_external_attributes(
                archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(member.mode) << 16);
    }
    return zip_close(archive) == 0;
}

// Member names in archive order; empty when the archive does not open.
inline QStringList archive_member_names(const QString &path)
{
    QStringList names;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_discard(archive);
    return names;
}

// The uncompressed bytes of one member, and its compression method through method.
inline QByteArray archive_member(const QString &path, const QString &name, int *method = nullptr)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return {};
    QByteArray content;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name.toUtf8().constData(), 0, &stat) == 0) {
        if (method)
            *method = stat.comp_method;
        zip_file_t *file = zip_fopen(archive, name.toUtf8().constData(), 0);
        if (file) {
            content.resize(qsizetype(stat.size));
            const zip_int64_t read = zip_fread(file, content.data(), stat.size);
            content.resize(read < 0 ? 0 : qsizetype(read));
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return content;
}

// A project file holding a photo of one colour and no record, to open in a window.
inline bool write_photo_project(const QString &path, QSize photo, const QColor &colour)
{
    QImage picture(photo, QImage::Format_RGB32);
    picture.fill(colour);
    const QByteArray document = R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], )"
                                R"("plan_objects": [], "annotations": []})";
    return write_archive(path,
        { { QStringLiteral("project.json"), document }, { QStringLiteral("background_image.png"), png(picture) } });
}
