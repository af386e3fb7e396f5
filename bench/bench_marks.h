/*
 * Builds a repeatable list of annotation records for the benchmarks to put in a project. One loop
 * gives each index a random anchor point and picks its kind from the index modulo 100, so the mix
 * returns every hundred marks. Samples fill the first slots of a hundred because the probes and
 * ZPSO boxes after them link to sample ids already collected. Pixel sizes and offsets follow one
 * scale factor taken from the photo's shorter side. The logo picture is drawn with text, so a
 * QGuiApplication must exist before the list is made.
 */
#pragma once

// The marks the benchmarks measure with: the program's own records of every kind, as an
// inspection photo holds them, at the sizes the tools give them on a photo of that size.

#include "project/annotation_models.h"
#include "project/record_document.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <random>

// The photo the sizes below are given for (its shorter side) and the sizes there.
inline constexpr double REFERENCE_SIDE = 6250.0;
inline constexpr int REFERENCE_BOX_SIZE = 94;
inline constexpr int REFERENCE_TEXT_FONT_SIZE = 48;
inline constexpr int REFERENCE_PLOMB_FONT_SIZE = 90;

inline QString bench_logo_picture()
{
    QImage image(240, 140, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without this fill the corners outside the rounded
    // rectangle would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 90, 200));
    painter.drawRoundedRect(QRectF(4, 4, 232, 132), 18, 18);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 40, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("LOGO"));
    // Painting must be over before the image is encoded below.
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Base64 is plain ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(buffer.data().toBase64());
}

// A mix of every kind spread over the photo, in the proportions of an inspection photo: per
// hundred marks 35 samples, 15 SV and SD probes linked to samples, 5 ZPSO boxes, 10 texts (2
// turned), 20 lead letters, 10 shapes (2 turned), 1 logo, 2 highlights and 2 zones.
inline AnnotationList make_bench_marks(int count, QSizeF photo)
{
    // Sizes in proportion to the photo's shorter side, as the tools give them.
    const double unit = std::min(photo.width(), photo.height()) / REFERENCE_SIDE;
    // On a 4000 x 3000 photo unit is 0.48, so the box is 45, the text font 23 and the lead letter
    // font 43. The lower bounds matter on small photos: at a shorter side of 400 the box would
    // round to 6 and is raised to 8.
    const int box_size = std::max(8, int(std::lround(REFERENCE_BOX_SIZE * unit)));
    const int text_font_size = std::max(6, int(std::lround(REFERENCE_TEXT_FONT_SIZE * unit)));
    const int plomb_font_size = std::max(6, int(std::lround(REFERENCE_PLOMB_FONT_SIZE * unit)));
    const auto at_scale = [unit](double x, double y) { return QPointF(x * unit, y * unit); };
    // Only the anchor stays inside this margin. A zone reaches 700 units to the right of it, so it
    // may pass the photo's edge by up to 400 units.
    const double margin = 300.0 * unit;
    // The fixed seed repeats the same layout from run to run with the same standard library. An
    // extra draw anywhere in the loop shifts all the marks after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<> x(margin, photo.width() - margin);
    std::uniform_real_distribution<> y(margin, photo.height() - margin);
    std::uniform_real_distribution<> turn(-30.0, 30.0);
    const QStringList shapes = shape_type_names();
    const QString picture = bench_logo_picture();
    AnnotationList marks;
    QStringList samples;
    int sample_number = 0;
    int letter = 0;
    for (int i = 0; i < count; ++i) {
        const QPointF at(x(random), y(random));
        // A count that is no multiple of 100 cuts the last round short: 40 marks give 35 samples
        // and 5 SD probes, nothing else.
        const int slot = i % 100;
        if (slot < 35) {
            auto sample = std::make_shared<AnnotationModel>();
            sample->id = new_record_id();
            sample->probe_type = QStringLiteral("prelevement");
            sample->number = QString::number(++sample_number);
            sample->start_pos = at;
            sample->end_pos = at + at_scale(160, 120);
            sample->end_positions = { sample->end_pos };
            sample->box_size = box_size;
            sample->result = i % 3 == 0 ? QStringLiteral("Positif") : QStringLiteral("Négatif");
            samples << sample->id;
            marks.push_back(sample);
        } else if (slot < 50) {
            auto probe = std::make_shared<AnnotationModel>();
            probe->id = new_record_id();
            probe->probe_type = slot < 40 ? QStringLiteral("sd") : QStringLiteral("sv");
            probe->number = probe->probe_type.toUpper() + QString::number(i);
            probe->start_pos = at;
            probe->end_pos = at + at_scale(-150, 130);
            probe->end_positions = { probe->end_pos, at + at_scale(150, 140) };
            probe->box_size = box_size;
            // The list can't be empty here, since slots 0 to 34 ran first. Later rounds choose
            // among the samples of earlier rounds too.
            probe->linked_probe_ids = { samples[int(random() % samples.size())] };
            marks.push_back(probe);
        } else if (slot < 55) {
            auto box = std::make_shared<ZPSOModel>();
            box->id = new_record_id();
            box->position = at;
            box->start_pos = at;
            // In the first round this reads "ZPSO: 35, 34", the same two samples whose ids are
            // linked below.
            box->text = QStringLiteral("ZPSO: %1, %2").arg(sample_number).arg(sample_number - 1);
            box->linked_probe_ids = samples.mid(samples.size() - 2);
            box->end_pos = at + at_scale(0, 200);
            box->end_positions = { box->end_pos };
            box->box_size = box_size;
            marks.push_back(box);
        } else if (slot < 65) {
            auto text = std::make_shared<TextModel>();
            text->id = new_record_id();
            text->position = at;
            text->text = QStringLiteral("Dalle de sol %1").arg(i);
            text->font_size = text_font_size;
            text->angle = slot >= 63 ? turn(random) : 0.0;
            marks.push_back(text);
        } else if (slot < 85) {
            auto plomb = std::make_shared<PlombModel>();
            plomb->id = new_record_id();
            plomb->position = at;
            // The letter count runs on across rounds: the first gives A to T, the second starts at
            // U and wraps to A after Z.
            plomb->text = QString(QChar(u'A' + letter++ % 26));
            plomb->font_size = plomb_font_size;
            marks.push_back(plomb);
        } else if (slot < 95) {
            auto shape = std::make_shared<ShapeModel>();
            shape->id = new_record_id();
            shape->position = at;
            shape->size = box_size;
            shape->shape_type = shapes[i % shapes.size()];
            shape->angle = slot >= 93 ? turn(random) : 0.0;
            marks.push_back(shape);
        } else if (slot == 95) {
            auto logo = std::make_shared<LogoModel>();
            logo->id = new_record_id();
            logo->position = at;
            logo->width = std::max(20, int(std::lround(300 * unit)));
            logo->image_b64 = picture;
            marks.push_back(logo);
        } else if (slot < 98) {
            auto highlight = std::make_shared<HighlightModel>();
            highlight->id = new_record_id();
            // The corners go round the outline in order, as a slightly skewed four-sided polygon.
            highlight->points = { at, at + at_scale(420, 40), at + at_scale(380, 300), at + at_scale(-30, 260) };
            highlight->shape_mode = QStringLiteral("polygon");
            marks.push_back(highlight);
        } else {
            auto zone = std::make_shared<ZoneModel>();
            zone->id = new_record_id();
            zone->points = { at, at + at_scale(700, 0), at + at_scale(700, 500), at + at_scale(0, 500) };
            zone->name = QStringLiteral("Pièce %1").arg(i);
            zone->show_name = true;
            zone->show_contour = true;
            marks.push_back(zone);
        }
    }
    return marks;
}

