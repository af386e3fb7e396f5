#include "panels/panel_widgets.h"

#include "editor/panel_theme.h"
#include "foundation/constants.h"
#include "foundation/message_box_provider.h"
#include "panels/panel_window_access.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <cmath>
#include <optional>

void apply_tab_order(QWidget *panel, QAnyStringView panel_key)
{
    if (!panel)
        return;
    QWidget *previous = nullptr;
    for (const char *name : tab_order_for(panel_key)) {
        auto *widget = panel->findChild<QWidget *>(QString::fromLatin1(name));
        // A step spin box hands its focus to its inner field: chain that field.
        while (widget && widget->focusProxy())
            widget = widget->focusProxy();
        if (!widget || widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

namespace {

// A colour text in its "#rrggbb" form, empty for anything that is not a colour. Only the plain
// "#rgb"/"#rrggbb" forms and letter-only colour names are read: QColor also accepts texts that
// hold style-sheet syntax around a name, which must never reach a sheet.
QString safe_color_name(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})$"));
    static const QRegularExpression word(QStringLiteral("^[A-Za-z]{1,32}$"));
    const QString trimmed = text.trimmed();
    if (!hex.match(trimmed).hasMatch() && !word.match(trimmed).hasMatch())
        return QString();
    const QColor color = QColor(trimmed);
    if (!color.isValid())
        return QString();
    return color.name(QColor::HexRgb);
}

} // namespace

QString swatch_style_sheet(const QString &color_text, const QString &border_color)
{
    QString border = safe_color_name(border_color);
    if (border.isEmpty())
        border = safe_color_name(panel_theme_palette().value(QStringLiteral("border")));
    if (border.isEmpty())
        border = QStringLiteral("#2f2f35");
    const QString color = safe_color_name(color_text);
    const QString background = color.isEmpty() ? QStringLiteral("transparent") : color;
    return QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 4px;").arg(background, border);
}

void apply_swatch_style(QWidget *swatch, const QString &color_text, const QString &border_color)
{
    if (swatch)
        swatch->setStyleSheet(swatch_style_sheet(color_text, border_color));
}

QString delete_button_style_sheet()
{
    // The red only while the button can act: its disabled look comes from the theme's sheet
    // (QPushButton#delete_button:disabled), which a colour set here for every state would hide.
    return QStringLiteral("QPushButton { font-weight: bold; border: none; padding: 6px; border-radius: 4px; }"
                          "QPushButton:enabled { background-color: #d32f2f; color: white; }"
                          "QPushButton:enabled:hover { background-color: #b71c1c; }"
                          "QPushButton:enabled:pressed { background-color: #8b0000; }");
}

QPushButton *make_delete_button(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Supprimer"), parent);
    button->setObjectName(QStringLiteral("delete_button"));
    button->setStyleSheet(delete_button_style_sheet());
    return button;
}

namespace {

class CanvasFocusKeys : public QObject
{
public:
    CanvasFocusKeys(QLineEdit *field, std::function<void()> report)
        : QObject(field)
        , field_(field)
        , report_(std::move(report))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == field_ && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (key->key() == Qt::Key_Escape || enter) {
                std::optional<QSignalBlocker> quiet;
                if (enter && report_) {
                    report_();
                    // The text has just been reported: the focus leaving must not report it twice.
                    quiet.emplace(field_);
                }
                if (PanelWindowAccess *window = find_panel_main_window(field_))
                    window->focus_annotation_canvas();
                else
                    field_->clearFocus();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *field_;
    std::function<void()> report_;
};

} // namespace

void hand_focus_to_canvas_on_keys(QLineEdit *field, std::function<void()> report)
{
    if (field)
        new CanvasFocusKeys(field, std::move(report));
}

void refill_font_list(QComboBox *combo, const QStringList &families)
{
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    const QString current = combo->currentText();
    combo->clear();
    combo->addItems(families);
    const int index = combo->findText(current);
    combo->setCurrentIndex(index >= 0 ? index : (families.isEmpty() ? -1 : 0));
}

QString opacity_percent_text(int alpha)
{
    const long percent = std::lround(alpha / 255.0 * 100.0);
    return QStringLiteral("%1 %").arg(percent);
}

bool same_colour_text(const QString &a, const QString &b)
{
    const QColor first(a), second(b);
    if (first.isValid() && second.isValid())
        return first.rgb() == second.rgb();
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString colour_button_style(const QString &color)
{
    return QStringLiteral("background-color: %1; color: %2;")
        .arg(QColor(color).name(QColor::HexRgb), text_colour_on(color));
}

QString text_colour_on(const QString &color)
{
    const QColor shown(color.trimmed());
    if (!shown.isValid())
        return QStringLiteral("#FFFFFF");
    // The eye's weights of red, green and blue: a pure yellow is light, a pure blue dark.
    const double luminance = 0.299 * shown.redF() + 0.587 * shown.greenF() + 0.114 * shown.blueF();
    return luminance < 0.55 ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000");
}

std::optional<QString> choose_other_colour(const QString &current, QWidget *parent, const QString &title)
{
    const std::optional<QColor> chosen = message_box_provider().run_color_dialog(QColor(current), parent, title);
    if (!chosen || !chosen->isValid())
        return std::nullopt;
    const QString name = chosen->name(QColor::HexRgb);
    // The colour shown chosen again is no edit, whatever the case of its stored digits.
    if (same_colour_text(name, current))
        return std::nullopt;
    return name;
}

void silence_fields(QWidget *panel)
{
    for (QObject *child : panel->findChildren<QObject *>())
        child->blockSignals(true);
}
