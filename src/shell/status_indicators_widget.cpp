/*
 * Shows a row of status items (unsaved mark, zoom, cursor position, selection count) with
 * separators between them. Everything starts hidden, and each setter updates and shows or hides
 * its own item, then adjusts one separator. The items' own hidden flags are the only record of
 * what is on display, so a setter must hide its item before asking whether the separator is still
 * needed.
 */
#include "shell/status_indicators_widget.h"

#include "foundation/app_settings_manager.h"
#include "foundation/theme.h"
#include "shell/app_context.h"
#include "shell/status_badge.h"
#include "shell/ui_main_window.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace {

// The theme in force: the setting of the parent main window, "dark" without one.
QString theme_of(const QWidget *parent)
{
    // The cast succeeds only when the main window itself is the direct argument; a widget nested
    // inside it gets the default theme.
    const auto *window = qobject_cast<const MainWindow *>(parent);
    if (!window || !window->context || !window->context->settings_manager)
        return QString::fromLatin1(DEFAULT_THEME);
    return window->context->settings_manager->get_string(QStringLiteral("theme"), QString::fromLatin1(DEFAULT_THEME));
}

// The whole part of a value, toward zero, without a "-0".
QString truncated(double value)
{
    // Truncating -0.4 gives -0.0, and adding 0.0 turns that into +0.0, printed as "0". Likewise
    // 99.9 prints as "99", not "100".
    return QString::number(std::trunc(value) + 0.0, 'f', 0);
}

} // namespace

StatusIndicatorsWidget::StatusIndicatorsWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusIndicatorsWidget"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(12);

    const QString separator_color = separator_color_for_theme(theme_of(parent));

    unsaved_badge = new StatusBadge(QStringLiteral("● Non sauvegardé"), this);
    unsaved_badge->setObjectName(QStringLiteral("UnsavedBadge"));
    separator1 = _make_separator(separator_color);
    zoom_label = new QLabel(QStringLiteral("Zoom: 100%"), this);
    zoom_label->setObjectName(QStringLiteral("ZoomLabel"));
    separator2 = _make_separator(separator_color);
    cursor_label = new QLabel(QStringLiteral("X: 0, Y: 0"), this);
    cursor_label->setObjectName(QStringLiteral("CursorLabel"));
    separator3 = _make_separator(separator_color);
    selection_label = new QLabel(QStringLiteral("0 sélectionné"), this);
    selection_label->setObjectName(QStringLiteral("SelectionLabel"));

    for (QWidget *child :
        { static_cast<QWidget *>(unsaved_badge), static_cast<QWidget *>(separator1), static_cast<QWidget *>(zoom_label),
            static_cast<QWidget *>(separator2), static_cast<QWidget *>(cursor_label),
            static_cast<QWidget *>(separator3), static_cast<QWidget *>(selection_label) }) {
        // An explicit hide keeps the child hidden when the parent is shown later; without it, Qt
        // would show the child along with its parent.
        child->hide();
        layout->addWidget(child);
    }
    layout->addStretch();
}

QString StatusIndicatorsWidget::separator_color_for_theme(const QString &theme_name)
{
    // An unknown theme yields an empty inner entry and so an empty colour, which takes the
    // fallback just as a theme without "text_dim" does.
    const QString color = THEMES.value(theme_name).value(QStringLiteral("text_dim"));
    return color.isEmpty() ? QString::fromLatin1(FALLBACK_SEPARATOR_COLOR) : color;
}

QLabel *StatusIndicatorsWidget::_make_separator(const QString &color)
{
    auto *separator = new QLabel(QString::fromLatin1(SEPARATOR_TEXT), this);
    separator->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return separator;
}

void StatusIndicatorsWidget::set_unsaved(bool unsaved)
{
    if (unsaved) {
        unsaved_badge->show();
        unsaved_badge->start_pulse();
        _show_separator(separator1);
    } else {
        unsaved_badge->hide();
        unsaved_badge->stop_pulse();
        _hide_separator_if_needed(separator1);
    }
}

void StatusIndicatorsWidget::set_zoom(double percent)
{
    // NaN fails the test too: a broken transform hides the zoom rather than print garbage.
    if (percent > 0) {
        // Any positive value counts as a zoom, so 0.5 shows "Zoom: 0%", while 0 and negative
        // values hide the label.
        zoom_label->setText(QStringLiteral("Zoom: %1%").arg(truncated(percent)));
        zoom_label->show();
        _show_separator(separator2);
    } else {
        zoom_label->hide();
        _hide_separator_if_needed(separator2);
    }
}

void StatusIndicatorsWidget::set_cursor_position(double x, double y)
{
    cursor_label->setText(QStringLiteral("X: %1, Y: %2").arg(truncated(x), truncated(y)));
    // No setter hides this label again, so after the first position separator1 and separator2 stay
    // in place once they are shown.
    cursor_label->show();
    _show_separator(separator3);
}

void StatusIndicatorsWidget::set_selection_count(int count)
{
    // Zero and negative counts hide the label. The plural starts at two: "1 sélectionné", "2
    // sélectionnés".
    if (count > 0) {
        selection_label->setText(
            QStringLiteral("%1 sélectionné%2").arg(count).arg(count > 1 ? QStringLiteral("s") : QString()));
        selection_label->show();
        _show_separator(separator3);
    } else {
        selection_label->hide();
        _hide_separator_if_needed(separator3);
    }
}

void StatusIndicatorsWidget::_show_separator(QLabel *separator)
{
    separator->show();
}

// Hides the separator unless an item to its right is still on display; it never shows one.
// isHidden() is used because it reflects the item's own state, whereas isVisible() is also false
// while the parent window is not shown. Example: set_unsaved(false) with the zoom on display keeps
// separator1, and with zoom, cursor and selection all hidden it removes it.
void StatusIndicatorsWidget::_hide_separator_if_needed(QLabel *separator)
{
    bool needed = false;
    if (separator == separator1)
        needed = !zoom_label->isHidden() || !cursor_label->isHidden() || !selection_label->isHidden();
    else if (separator == separator2)
        needed = !cursor_label->isHidden() || !selection_label->isHidden();
    // separator3 stands before the selection count only, which the caller has just hidden.
    if (!needed)
        separator->hide();
}

#include "moc_status_indicators_widget.cpp"
