#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <optional>

class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;

// Enlarges an interface for fingers once touch mode is on: bigger buttons and fields, wider
// scroll bars, kinetic scrolling, info buttons in place of tooltips, and a focused field kept
// clear of an on-screen keyboard. Every operation does nothing while the adapter is off.
class TabletUIAdapter : public QObject
{
    Q_OBJECT

public:
    static constexpr int KEYBOARD_DELAY_MS = 300;
    static constexpr int INFO_BUTTON_SIZE = 40;
    static constexpr int KEYBOARD_MARGIN_PX = 10;

    explicit TabletUIAdapter(QObject *parent = nullptr);

    bool is_touch_mode() const { return _is_touch_mode; }
    // On, with true, when the machine has a touch screen or is in tablet mode; off otherwise.
    bool enable_touch_mode();
    // Test seam: turns the adapter on or off without detection.
    void _set_touch_mode(bool on) { _is_touch_mode = on; }

    // Adapts one widget once; a widget already adapted is left as it is.
    void adapt_widget(QWidget *widget);
    // Adapts every descendant, gives scroll areas and lists kinetic scrolling, then replaces
    // tooltips with info buttons.
    void adapt_all_widgets(QWidget *parent);
    // An "i" button beside each push or tool button with a tooltip, outside the property panels.
    void replace_tooltips_with_info_buttons(QWidget *parent);
    // Keeps the area and, when the widget's bottom lies under it, scrolls its nearest scroll
    // area up by the overlap plus a margin.
    void handle_keyboard_opened(QWidget *widget, const QRect &keyboard_rect);

    std::optional<QRect> keyboard_rect() const { return _keyboard_rect; }

signals:
    // The screen area taken to be covered by an on-screen keyboard; empty once it closes.
    void keyboard_rect_changed(const QRect &rect);

protected:
    // Focus in on an adapted field starts the keyboard wait; focus out forgets the keyboard.
    // Never consumes an event.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _adapt_button(QWidget *button);
    void _adapt_scroll_area(QScrollArea *area);
    void _adapt_input_widget(QWidget *input);
    void _adapt_frame(QWidget *frame);
    QPushButton *_create_info_button(QWidget *widget);
    static QScrollArea *_find_scrollable_parent(QWidget *widget);
    void _check_keyboard_and_scroll();
    void _enable_flick_scrolling(QWidget *widget);

    bool _is_touch_mode = false;
    QSet<const QWidget *> _adapted_widgets;
    QSet<const QWidget *> _widgets_with_info;
    std::optional<QRect> _keyboard_rect;
    QTimer *_keyboard_timer = nullptr;
    QPointer<QWidget> _focused_field;
};
