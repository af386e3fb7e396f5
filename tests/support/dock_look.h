#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionDockWidget>
#include <QTest>
#include <QWidget>

#include <algorithm>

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

// The room the style leaves a button for its text: inside the frame and padding of a push
// button, right of the indicator of a check box or radio button.
inline QRect button_text_room(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        element = QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(element, &option, button);
}

// The visible push buttons, check boxes and radio buttons of the page whose text (any of its
// lines) is wider than the room their style leaves it: the text is cut.
inline QStringList button_texts_cut(QWidget *page)
{
    QStringList names;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        const bool texted = qobject_cast<QPushButton *>(button) || qobject_cast<QCheckBox *>(button)
            || qobject_cast<QRadioButton *>(button);
        if (!texted || !button->isVisibleTo(page) || button->text().isEmpty())
            continue;
        const int room = button_text_room(button).width();
        for (const QString &line : button->text().split(QLatin1Char('\n'))) {
            const int needed = button->fontMetrics().size(Qt::TextShowMnemonic, line).width();
            if (needed > room)
                names << QStringLiteral("%1 \"%2\" (%3 > %4)").arg(button->objectName(), line).arg(needed).arg(room);
        }
    }
    return names;
}

// What is wrong with the title bar the dock draws itself: a float or close button reaching out
// of the bar or over the other button, a title drawn over the buttons, or a title cut where its
// words would fit. A long title may drop its leading part up to " - " (what every page of the
// dock shares) and then end in "…"; `shown_title` is the text the bar draws.
inline QStringList title_bar_faults(QDockWidget *dock, const QString &shown_title)
{
    QStringList faults;
    QStyleOptionDockWidget option;
    option.initFrom(dock);
    option.title = shown_title;
    option.closable = dock->features().testFlag(QDockWidget::DockWidgetClosable);
    option.floatable = dock->features().testFlag(QDockWidget::DockWidgetFloatable);
    option.rect = QRect(0, 0, dock->width(), dock->widget() ? dock->widget()->geometry().top() : dock->height());
    const QRect bar = option.rect;
    QList<QRect> buttons;
    for (const char *name : { "qt_dockwidget_floatbutton", "qt_dockwidget_closebutton" }) {
        const auto *button = dock->findChild<QAbstractButton *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (!button || !button->isVisible())
            continue;
        const QRect at = button->geometry();
        if (!bar.contains(at))
            faults << QStringLiteral("%1 (%2,%3 %4x%5) out of the bar (%6 high)")
                          .arg(QLatin1String(name))
                          .arg(at.x())
                          .arg(at.y())
                          .arg(at.width())
                          .arg(at.height())
                          .arg(bar.height());
        for (const QRect &other : std::as_const(buttons)) {
            if (other.intersects(at))
                faults << QStringLiteral("%1 over the other button").arg(QLatin1String(name));
        }
        buttons << at;
    }
    int text_right = dock->width();
    for (const QRect &button : std::as_const(buttons))
        text_right = std::min(text_right, button.left());
    const QFontMetrics metrics = dock->fontMetrics();
    const int text_left = dock->style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, dock).left();
    if (text_left + metrics.horizontalAdvance(shown_title) >= text_right)
        faults << QStringLiteral("title \"%1\" over the buttons").arg(shown_title);
    const QString title = dock->windowTitle();
    const qsizetype dash = title.indexOf(QStringLiteral(" - "));
    const QString tail = dash > 0 ? title.mid(dash + 3) : title;
    const bool whole = shown_title == title || shown_title == tail;
    const QString kept = shown_title.endsWith(QChar(0x2026)) ? shown_title.chopped(1) : QString();
    if (!whole && (kept.isEmpty() || !tail.startsWith(kept)))
        faults << QStringLiteral("title \"%1\" is not \"%2\" whole or cut").arg(shown_title, title);
    // A cut leaves the words out only when they would not fit before the buttons.
    if (!whole && text_left + metrics.horizontalAdvance(tail) < text_right - 8)
        faults << QStringLiteral("title \"%1\" cut where \"%2\" fits").arg(shown_title, tail);
    return faults;
}
