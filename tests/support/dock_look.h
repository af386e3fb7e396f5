#pragma once

#include <QLabel>
#include <QLayout>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The rows of a dock look test: each theme at the wide and the narrow dock width.
inline void add_dock_look_rows()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("width");
    for (const char *theme : { "dark", "light" })
        for (int width : { 230, 190 })
            QTest::newRow(QStringLiteral("%1 %2").arg(QLatin1String(theme)).arg(width).toLatin1())
                << QString::fromLatin1(theme) << width;
}

// The visible widgets of the page that reach past the given right edge, by name (a label's with
// its text).
inline QStringList widgets_past_edge(QWidget *page, int visible_width)
{
    QStringList names;
    for (QWidget *child : page->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(page) || child->width() <= 0)
            continue;
        const int right = child->mapTo(page, QPoint(child->width() - 1, 0)).x();
        if (right > visible_width - 1) {
            QString name = child->objectName();
            if (auto *label = qobject_cast<QLabel *>(child))
                name += QLatin1Char(' ') + label->text();
            names << name;
        }
    }
    return names;
}

// The visible containers of the page held below the least height their layout asks, and the
// wrapped labels shorter than their text: a page still settling (not all its layout passes
// have run) draws its labels over its fields.
inline QStringList containers_squeezed(QWidget *page)
{
    QStringList names;
    QList<QWidget *> widgets = page->findChildren<QWidget *>();
    widgets.prepend(page);
    for (QWidget *widget : widgets) {
        if (widget != page && !widget->isVisibleTo(page))
            continue;
        auto *label = qobject_cast<QLabel *>(widget);
        if (label && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
            names << label->objectName() + QLatin1Char(' ') + label->text();
        if (widget->layout() && widget->height() < widget->layout()->minimumSize().height())
            names << widget->objectName() + QLatin1Char(' ') + QString::number(widget->height()) + QLatin1Char('<')
                    + QString::number(widget->layout()->minimumSize().height());
    }
    return names;
}
