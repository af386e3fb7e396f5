#pragma once

#include <QString>
#include <QTest>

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
