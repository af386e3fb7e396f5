#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class StatusBadge;

// The permanent right-hand part of the main window's status bar: the pulsing unsaved badge,
// the annotation canvas's zoom and pointer position, and the annotation selection count, set
// apart by "|" separators. Every indicator starts hidden; the plan view feeds none of them.
class StatusIndicatorsWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *SEPARATOR_TEXT = "|";
    static constexpr const char *FALLBACK_SEPARATOR_COLOR = "#666666";

    // The separators take the dim text colour of the theme set when the widget is built (read
    // through the parent main window's settings; "dark" without one) and keep it.
    explicit StatusIndicatorsWidget(QWidget *parent = nullptr);

    // Shows the badge, pulsing, while true; hides it otherwise.
    void set_unsaved(bool unsaved);
    // "Zoom: {n}%" with the per cent truncated; 0 or below hides the zoom.
    void set_zoom(double percent);
    // "X: {x}, Y: {y}" in scene units, both truncated toward zero.
    void set_cursor_position(double x, double y);
    // "{n} sélectionné(s)"; 0 hides the count.
    void set_selection_count(int count);

    // The separator colour of a theme name: its palette's dim text colour ("dark" for a name
    // without a palette), "#666666" when the palette has none.
    static QString separator_color_for_theme(const QString &theme_name);

    StatusBadge *unsaved_badge = nullptr;
    QLabel *separator1 = nullptr;
    QLabel *zoom_label = nullptr;
    QLabel *separator2 = nullptr;
    QLabel *cursor_label = nullptr;
    QLabel *separator3 = nullptr;
    QLabel *selection_label = nullptr;

private:
    QLabel *_make_separator(const QString &color);
    void _show_separator(QLabel *separator);
    // Hides the separator when every label after it that it stands for is hidden.
    void _hide_separator_if_needed(QLabel *separator);
};
