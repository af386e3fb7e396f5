/*
 * Builds project records for tests, each with a new id and the few fields its kind needs, so that
 * a test states only what matters to it. The functions only return the record: adding it to a
 * project or scene is left to the caller. Fields not set here keep the defaults of the record's
 * class. The template at the end goes the other way and reads a general record as its own kind.
 */
#pragma once

#include "project/annotation_models.h"
#include "project/record.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

// Records as the tools make them.
inline std::shared_ptr<AnnotationModel> make_sample(const QString &number, QPointF at = { 10, 10 })
{
    auto record = std::make_shared<AnnotationModel>();
    record->id = new_record_id();
    record->probe_type = QStringLiteral("prelevement");
    record->number = number;
    record->start_pos = at;
    // The end lies 40 units right of and below the start: the default (10, 10) gives (50, 50). The
    // list of ends holds this same point, so both fields agree.
    record->end_pos = at + QPointF(40, 40);
    record->end_positions = { record->end_pos };
    return record;
}

inline std::shared_ptr<ZPSOModel> make_zpso(const QStringList &linked, QPointF at = { 200, 200 })
{
    auto record = std::make_shared<ZPSOModel>();
    record->id = new_record_id();
    record->position = at;
    record->start_pos = at;
    record->text = QStringLiteral("ZPSO 1");
    // The ids are stored as given, without checking that such records exist.
    record->linked_probe_ids = linked;
    return record;
}

inline std::shared_ptr<TextModel> make_text(const QString &text, QPointF at = { 50, 50 })
{
    auto record = std::make_shared<TextModel>();
    record->id = new_record_id();
    record->position = at;
    record->text = text;
    return record;
}

inline std::shared_ptr<PlombModel> make_plomb(const QString &letter, QPointF at = { 80, 80 })
{
    auto record = std::make_shared<PlombModel>();
    record->id = new_record_id();
    record->position = at;
    record->text = letter;
    return record;
}

inline std::shared_ptr<AnnotationModel> make_probe(const QString &type, QPointF at = { 10, 10 })
{
    // The number comes from the type, so "abc" gives "ABC1", and two probes of one type share a
    // number unless the caller changes it. The type set by make_sample is then replaced.
    auto record = make_sample(type.toUpper() + QStringLiteral("1"), at);
    record->probe_type = type;
    return record;
}

inline std::shared_ptr<ShapeModel> make_shape_record(
    QPointF at, int size = 50, const QString &type = QStringLiteral("carré"))
{
    auto record = std::make_shared<ShapeModel>();
    record->id = new_record_id();
    record->position = at;
    record->size = size;
    record->shape_type = type;
    return record;
}

// A PNG of one colour, as base64 text, the form logo records hold.
inline QString png_base64(int width, int height, Qt::GlobalColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before the image is saved into it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

inline std::shared_ptr<LogoModel> make_logo_record(QPointF at, int width = 80)
{
    auto record = std::make_shared<LogoModel>();
    record->id = new_record_id();
    record->position = at;
    record->width = width;
    // The picture is 40 by 20 pixels whatever width the record asks for.
    record->image_b64 = png_base64(40, 20);
    return record;
}

inline std::shared_ptr<HighlightModel> make_highlight_record(const QRectF &area)
{
    auto record = std::make_shared<HighlightModel>();
    record->id = new_record_id();
    record->shape_mode = QStringLiteral("rectangle");
    // The corners run round the rectangle from the top left, and the first is not repeated at the
    // end.
    record->points = { area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft() };
    record->color_hex = QStringLiteral("#FF0000");
    record->alpha = 120;
    return record;
}

inline std::shared_ptr<ZoneModel> make_zone_record(const QRectF &area, const QString &name = QStringLiteral("Cuisine"))
{
    auto record = std::make_shared<ZoneModel>();
    record->id = new_record_id();
    record->points = { area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft() };
    record->name = name;
    return record;
}

// A shape with nothing but its place: every other field keeps the record's own default.
inline std::shared_ptr<ShapeModel> make_bare_shape(QPointF at)
{
    auto record = std::make_shared<ShapeModel>();
    record->id = new_record_id();
    record->position = at;
    return record;
}

inline std::shared_ptr<GroupModel> make_group(MemberList members)
{
    auto record = std::make_shared<GroupModel>();
    record->id = new_record_id();
    // The list was taken by value, so it can be moved into the record without touching the
    // caller's own copy.
    record->child_models = std::move(members);
    return record;
}

// The record as its own kind, for reading kind fields in checks.
template <class K> const K &as(const std::shared_ptr<AnnotationRecord> &record)
{
    // A record of another kind throws std::bad_cast, which fails the test instead of reading wrong
    // fields. The pointer must not be null, and the reference is valid only while the record
    // lives.
    return dynamic_cast<const K &>(*record);
}
