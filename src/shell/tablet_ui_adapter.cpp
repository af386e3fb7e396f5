/*
 * Walks a widget tree and enlarges what it finds by type, then scrolls focused fields clear of a
 * keyboard. adapt_all_widgets drives the first part: adapt_widget for each descendant, kinetic
 * scrolling, then info buttons. The second part runs from eventFilter through a delay timer to
 * _check_keyboard_and_scroll and handle_keyboard_opened. Both parts share `_adapted_widgets`,
 * which prevents a second adaptation and tells eventFilter whose focus counts. Touch mode has to
 * be on before the tree is walked; widgets passed over while it is off are not recorded and can
 * still be adapted later.
 */
#include "shell/tablet_ui_adapter.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "shell/touch_support.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Qt has no percentage radius: half of the 40 px side makes the round button.
const char *const INFO_BUTTON_STYLE = R"(
QPushButton#touchInfoButton {
    background-color: #0A84FF;
    color: white;
    font-weight: bold;
    font-size: 14px;
    border: 2px solid #007AFF;
    border-radius: 20px;
}
QPushButton#touchInfoButton:hover {
    background-color: #007AFF;
}
QPushButton#touchInfoButton:pressed {
    background-color: #005ECC;
}
)";

// Adds a padding to the widget's own sheet unless the sheet already sets one. A sheet made of
// rules gets a rule of its own: a bare declaration after a rule would void the whole sheet.
void append_padding(QWidget *widget, int pixels, const char *type_selector)
{
    const QString sheet = widget->styleSheet();
    // A plain text search: `padding-left`, or a padding under any selector, also counts as one
    // already set.
    if (sheet.contains(QLatin1String("padding"), Qt::CaseInsensitive))
        return;
    const QString declaration = QStringLiteral("padding: %1px;").arg(pixels);
    if (sheet.contains(QLatin1Char('{'))) {
        // With 8 px, `QPushButton { color: red }` gains a second line, `QAbstractButton { padding:
        // 8px; }`.
        widget->setStyleSheet(
            QStringLiteral("%1\n%2 { %3 }").arg(sheet, QString::fromLatin1(type_selector), declaration));
        return;
    }
    QString own = sheet.trimmed();
    // `color: red` needs its semicolon before another declaration can follow; the result is
    // `color: red; padding: 8px;`.
    if (!own.isEmpty() && !own.endsWith(QLatin1Char(';')))
        own += QLatin1Char(';');
    widget->setStyleSheet(own.isEmpty() ? declaration : own + QLatin1Char(' ') + declaration);
}

void enlarge_font(QWidget *widget)
{
    QFont font = widget->font();
    // A font sized in pixels has no point size to scale.
    if (font.pointSizeF() <= 0)
        return;
    // Scales the current size, so a second call would enlarge the font again; `_adapted_widgets`
    // keeps adapt_widget from doing that to the same widget.
    font.setPointSizeF(font.pointSizeF() * TOUCH_FONT_SIZE_MULTIPLIER);
    widget->setFont(font);
}

bool is_input_widget(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QSpinBox *>(widget) || qobject_cast<const QDoubleSpinBox *>(widget)
        || qobject_cast<const QComboBox *>(widget);
}

bool is_in_properties_panel(const QWidget *widget)
{
    const QString name = widget->objectName().toLower();
    if (name.contains(QLatin1String("properties")) || name.contains(QStringLiteral("propriétés")))
        return true;
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return false;
    // Failing the widget's own name, the class of its direct parent decides, by lower-case
    // substring: a parent class with `Panel` anywhere in its name is enough. Ancestors further up
    // are not looked at.
    const QString parent_class = QString::fromLatin1(parent->metaObject()->className()).toLower();
    return parent_class.contains(QLatin1String("properties")) || parent_class.contains(QLatin1String("probe"))
        || parent_class.contains(QLatin1String("panel"));
}

} // namespace

TabletUIAdapter::TabletUIAdapter(QObject *parent)
    : QObject(parent)
{ }

bool TabletUIAdapter::enable_touch_mode()
{
    if (TouchSupport::is_touch_device() || TouchSupport::is_tablet_mode()) {
        _is_touch_mode = true;
        logger().info(QStringLiteral("Mode tactile activé pour l'adaptateur d'interface"));
        return true;
    }
    _is_touch_mode = false;
    return false;
}

void TabletUIAdapter::adapt_widget(QWidget *widget)
{
    if (!_is_touch_mode || !widget || _adapted_widgets.contains(widget))
        return;
    // The order matters: QScrollArea and QTextEdit are QFrames too, so the frame test comes last,
    // or it would catch them and they would miss their own adaptation.
    if (qobject_cast<QPushButton *>(widget) || qobject_cast<QToolButton *>(widget))
        _adapt_button(widget);
    else if (auto *area = qobject_cast<QScrollArea *>(widget))
        _adapt_scroll_area(area);
    else if (is_input_widget(widget))
        _adapt_input_widget(widget);
    else if (qobject_cast<QFrame *>(widget))
        _adapt_frame(widget);
    // Recorded even when no branch applied, so a later pass skips the widget without testing its
    // type again.
    _adapted_widgets.insert(widget);
    // A later widget at the same address is a new widget, to adapt in its turn.
    connect(widget, &QObject::destroyed, this, [this, widget] { _adapted_widgets.remove(widget); });
}

void TabletUIAdapter::_adapt_button(QWidget *button)
{
    // Only raises the minimum: a button that already asks for more keeps its own size.
    button->setMinimumSize(std::max(button->minimumWidth(), TOUCH_MIN_BUTTON_SIZE),
        std::max(button->minimumHeight(), TOUCH_MIN_BUTTON_SIZE));
    // The base class as selector matches push buttons and tool buttons alike.
    append_padding(button, 8, "QAbstractButton");
    enlarge_font(button);
}

void TabletUIAdapter::_adapt_scroll_area(QScrollArea *area)
{
    // A bar that was switched off by policy can appear again when the content overflows.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QScrollBar *vertical = area->verticalScrollBar();
    // The thickness of a bar is its width when vertical and its height when horizontal, hence the
    // different minimum on each.
    vertical->setMinimumWidth(std::max(vertical->minimumWidth(), TOUCH_SCROLLBAR_SIZE));
    QScrollBar *horizontal = area->horizontalScrollBar();
    horizontal->setMinimumHeight(std::max(horizontal->minimumHeight(), TOUCH_SCROLLBAR_SIZE));
    _enable_flick_scrolling(area);
}

void TabletUIAdapter::_adapt_input_widget(QWidget *input)
{
    input->setMinimumHeight(std::max(input->minimumHeight(), TOUCH_MIN_BUTTON_SIZE));
    // The class name serves as selector only if the sheet already holds rules; otherwise a bare
    // declaration is added.
    append_padding(input, 16, input->metaObject()->className());
    enlarge_font(input);
    // Only input widgets get the filter, so buttons and frames never start the keyboard wait
    // although they are in `_adapted_widgets` too.
    input->installEventFilter(this);
}

void TabletUIAdapter::_adapt_frame(QWidget *frame)
{
    QLayout *layout = frame->layout();
    if (!layout)
        return;
    // Spacing and each margin are raised separately to the touch minimum; wider ones stay as they
    // are.
    layout->setSpacing(std::max(layout->spacing(), TOUCH_MIN_SPACING));
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(std::max(margins.left(), TOUCH_MIN_SPACING), std::max(margins.top(), TOUCH_MIN_SPACING),
        std::max(margins.right(), TOUCH_MIN_SPACING), std::max(margins.bottom(), TOUCH_MIN_SPACING));
}

void TabletUIAdapter::replace_tooltips_with_info_buttons(QWidget *parent)
{
    if (!_is_touch_mode || !parent)
        return;
    // The list is taken before the loop adds anything, so the info buttons made below are not
    // visited in this pass.
    const QList<QWidget *> descendants = parent->findChildren<QWidget *>();
    for (QWidget *widget : descendants) {
        if (is_in_properties_panel(widget))
            continue;
        if (!qobject_cast<QPushButton *>(widget) && !qobject_cast<QToolButton *>(widget))
            continue;
        // An info button is itself a push button with a tooltip; without the name test, a second
        // pass would give it an info button of its own.
        if (widget->objectName() == QLatin1String("touchInfoButton") || widget->toolTip().trimmed().isEmpty())
            continue;
        _create_info_button(widget);
    }
}

QPushButton *TabletUIAdapter::_create_info_button(QWidget *widget)
{
    if (_widgets_with_info.contains(widget))
        return nullptr;
    QWidget *parent = widget->parentWidget();
    auto *box = parent ? qobject_cast<QBoxLayout *>(parent->layout()) : nullptr;
    // Gives -1 when the parent has no box layout, or when the widget sits in a layout nested
    // inside it.
    const int index = box ? box->indexOf(widget) : -1;
    // A button that cannot be laid beside its widget would float over the parent's corner.
    if (index < 0)
        return nullptr;

    auto *info = new QPushButton(QStringLiteral("i"), parent);
    // The style sheet selects the button by this name, and replace_tooltips_with_info_buttons
    // skips it by the same name.
    info->setObjectName(QStringLiteral("touchInfoButton"));
    info->setFixedSize(INFO_BUTTON_SIZE, INFO_BUTTON_SIZE);
    info->setToolTip(widget->toolTip());
    info->setStyleSheet(QString::fromLatin1(INFO_BUTTON_STYLE));
    const bool horizontal = box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
    if (horizontal) {
        // A widget at index 2 gets its info button at index 3.
        box->insertWidget(index + 1, info);
    } else {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(TOUCH_MIN_SPACING);
        // In a vertical box the pair needs a row of its own. Taking the widget out moves the later
        // items up by one, so inserting the row at the same index puts it exactly where the widget
        // was.
        box->removeWidget(widget);
        row->addWidget(widget);
        row->addWidget(info);
        box->insertLayout(index, row);
    }
    _widgets_with_info.insert(widget);
    // The info button is made for touch already; a later pass leaves it as it is.
    _adapted_widgets.insert(info);
    // By the time destroyed is emitted the widget part of the object is gone; the pointer serves
    // only as a key to remove.
    connect(widget, &QObject::destroyed, this, [this, widget] { _widgets_with_info.remove(widget); });
    connect(info, &QObject::destroyed, this, [this, info] { _adapted_widgets.remove(info); });
    return info;
}

void TabletUIAdapter::handle_keyboard_opened(QWidget *widget, const QRect &keyboard_rect)
{
    if (!_is_touch_mode || !widget)
        return;
    // Stored and announced before the checks below, so listeners learn of the keyboard even when
    // nothing has to scroll.
    _keyboard_rect = keyboard_rect;
    emit keyboard_rect_changed(keyboard_rect);
    QScrollArea *area = _find_scrollable_parent(widget);
    if (!area)
        return;
    // In global coordinates, like the keyboard area it is compared with.
    const int bottom = widget->mapToGlobal(QPoint(0, widget->height())).y();
    if (bottom <= keyboard_rect.top())
        return;
    QScrollBar *bar = area->verticalScrollBar();
    // With the field's bottom at 900 and the keyboard's top at 540, the bar moves on by 360 + 10 =
    // 370. The scroll bar itself stops at its maximum.
    bar->setValue(bar->value() + (bottom - keyboard_rect.top()) + KEYBOARD_MARGIN_PX);
}

QScrollArea *TabletUIAdapter::_find_scrollable_parent(QWidget *widget)
{
    // Starts at the parent, so a scroll area passed in is not its own result; the innermost
    // enclosing one wins.
    for (QWidget *ancestor = widget ? widget->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(ancestor))
            return area;
    }
    return nullptr;
}

bool TabletUIAdapter::eventFilter(QObject *watched, QEvent *event)
{
    if (!_is_touch_mode)
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && _adapted_widgets.contains(widget)) {
        if (event->type() == QEvent::FocusIn) {
            // Guarded, since the field may be destroyed during the wait.
            _focused_field = widget;
            if (!_keyboard_timer) {
                _keyboard_timer = new QTimer(this);
                _keyboard_timer->setSingleShot(true);
                connect(_keyboard_timer, &QTimer::timeout, this, &TabletUIAdapter::_check_keyboard_and_scroll);
            }
            // Starting a running timer restarts it, so the full delay counts from the latest
            // focus.
            _keyboard_timer->start(KEYBOARD_DELAY_MS);
        } else if (event->type() == QEvent::FocusOut) {
            // A field that loses focus within the wait must not scroll afterwards. When focus
            // moves between two fields, Qt sends the focus out first, so the new field's wait is
            // not cancelled here.
            if (_keyboard_timer)
                _keyboard_timer->stop();
            _keyboard_rect.reset();
            emit keyboard_rect_changed(QRect());
        }
    }
    return QObject::eventFilter(watched, event);
}

void TabletUIAdapter::_check_keyboard_and_scroll()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !_focused_field)
        return;
    const QRect geometry = screen->geometry();
    // No keyboard is measured: the lower half of the primary screen is taken as covered. On a
    // screen 1080 high starting at 0, the area begins at 540; at 1081 it is 540 high and begins at
    // 541.
    const int height = geometry.height() / 2;
    const QRect keyboard(geometry.left(), geometry.top() + geometry.height() - height, geometry.width(), height);
    handle_keyboard_opened(_focused_field, keyboard);
}

void TabletUIAdapter::adapt_all_widgets(QWidget *parent)
{
    if (!_is_touch_mode || !parent)
        return;
    // Descendants at every depth, but not `parent` itself.
    const QList<QWidget *> descendants = parent->findChildren<QWidget *>();
    for (QWidget *widget : descendants)
        adapt_widget(widget);
    for (QWidget *widget : descendants) {
        // Lists and tables are no QScrollArea, so adapt_widget treats them as frames and their
        // kinetic scrolling comes from here.
        if (qobject_cast<QScrollArea *>(widget) || qobject_cast<QListWidget *>(widget)
            || qobject_cast<QTableWidget *>(widget))
            _enable_flick_scrolling(widget);
    }
    replace_tooltips_with_info_buttons(parent);
}

void TabletUIAdapter::_enable_flick_scrolling(QWidget *widget)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    // A scroll area receives touches over its content on the viewport, so the gesture has to be
    // grabbed there.
    QWidget *target = area ? area->viewport() : widget;
    if (!target) {
        logger().warning(QStringLiteral("Défilement cinétique impossible : aucune zone à faire défiler"));
        return;
    }
    // Touch only: dragging with the mouse keeps its usual meaning, such as selecting.
    QScroller::grabGesture(target, QScroller::TouchGesture);
}

#include "moc_tablet_ui_adapter.cpp"
