/*
 * Shows a floating panel whose two buttons act as Return and Escape for the drawing tool in
 * progress. show_for_tool stores the tool, places the panel over the main window and shows it; a
 * click then builds a key press and hands it straight to that tool's on_key_press, without Qt's
 * event queue or the keyboard focus, and emits a signal afterwards. The stored tool is not owned,
 * and it is set and cleared together with _is_visible.
 */
#include "shell/touch_validation_buttons.h"

#include "editor/tools/base_polygon_tool.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/key_validated_tool.h"
#include "shell/touch_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Qt has no percentage radius: half of the 40 px side makes the round button.
const char *const CANCEL_STYLE = R"(
QPushButton#touchCancelButton {
    background-color: #FF3B30;
    color: white;
    font-weight: bold;
    font-size: 24px;
    border: 3px solid #FF1F1F;
    border-radius: 20px;
}
QPushButton#touchCancelButton:hover {
    background-color: #FF1F1F;
    border-color: #CC0000;
}
QPushButton#touchCancelButton:pressed {
    background-color: #CC0000;
}
)";

const char *const VALIDATE_STYLE = R"(
QPushButton#touchValidateButton {
    background-color: #34C759;
    color: white;
    font-weight: bold;
    font-size: 24px;
    border: 3px solid #28A745;
    border-radius: 20px;
}
QPushButton#touchValidateButton:hover {
    background-color: #28A745;
    border-color: #1E7E34;
}
QPushButton#touchValidateButton:pressed {
    background-color: #1E7E34;
}
)";

} // namespace

// Qt::Tool makes the panel a window of its own rather than a child drawn inside the main window,
// so it does not move along with its parent's layout.
TouchValidationButtons::TouchValidationButtons(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , _window(parent)
{
    // With both attributes the background stays unpainted: what shows is the rounded backdrop of
    // paintEvent and the buttons.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 20);
    layout->setSpacing(15);
    // The panel is 60 px high, less than the margins and a button ask for: the layout must
    // not force its own minimum on the window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    cancel_button = new QPushButton(QStringLiteral("✕"), this);
    // The style sheets select the buttons by these object names; a name changed here alone leaves
    // its button unstyled.
    cancel_button->setObjectName(QStringLiteral("touchCancelButton"));
    cancel_button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    validate_button = new QPushButton(QStringLiteral("✓"), this);
    validate_button->setObjectName(QStringLiteral("touchValidateButton"));
    validate_button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    layout->addWidget(cancel_button);
    layout->addWidget(validate_button);
    _apply_styles();

    connect(validate_button, &QPushButton::clicked, this, &TouchValidationButtons::_on_validate_clicked);
    connect(cancel_button, &QPushButton::clicked, this, &TouchValidationButtons::_on_cancel_clicked);
    hide();
}

void TouchValidationButtons::_apply_styles()
{
    cancel_button->setStyleSheet(QString::fromUtf8(CANCEL_STYLE));
    validate_button->setStyleSheet(QString::fromUtf8(VALIDATE_STYLE));
}

// A null tool fails both casts and so needs no validation, which is how show_for_tool(nullptr)
// hides the panel in touch mode.
bool TouchValidationButtons::_tool_needs_validation(const BaseTool *tool)
{
    // Every tool offers on_key_press; what matters is whether Return finishes its drawing.
    return dynamic_cast<const BasePolygonTool *>(tool) || dynamic_cast<const KeyValidatedTool *>(tool);
}

void TouchValidationButtons::show_for_tool(BaseTool *tool)
{
    if (!TouchSupport::is_touch_mode_enabled())
        return;
    if (!_tool_needs_validation(tool)) {
        hide();
        _is_visible = false;
        _current_tool = nullptr;
        return;
    }
    _current_tool = tool;
    _update_position();
    show();
    raise();
    _is_visible = true;
}

void TouchValidationButtons::hide_for_tool(BaseTool *tool)
{
    if (_tool_needs_validation(tool))
        return;
    hide();
    _is_visible = false;
    _current_tool = nullptr;
}

void TouchValidationButtons::_update_position()
{
    if (!_window)
        return;
    const QRect window = _window->geometry();
    // Half the spare width rounded down, also when the window is narrower than the buttons.
    const int spare = window.width() - PANEL_WIDTH;
    // A window 1000 px wide leaves 885 spare and an offset of 442. One 100 px wide leaves -15 and
    // an offset of -((1 + 15) / 2) = -8, where plain integer division would round towards zero and
    // give -7.
    const int left = window.left() + (spare >= 0 ? spare / 2 : -((1 - spare) / 2));
    // QRect::bottom() is top + height - 1: a window 800 px high at y 0 has its bottom at 799, so
    // the panel starts at 799 - 60 - 30 = 709.
    const int top = window.bottom() - PANEL_HEIGHT - BOTTOM_OFFSET;
    setGeometry(left, top, PANEL_WIDTH, PANEL_HEIGHT);
}

void TouchValidationButtons::_send_key(int key)
{
    if (!_current_tool)
        return;
    // The event lives on the stack, so the tool may use it only during the call.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    _current_tool->on_key_press(&press);
}

void TouchValidationButtons::_on_validate_clicked()
{
    if (!_current_tool)
        return;
    _send_key(Qt::Key_Return);
    emit validate_clicked();
}

void TouchValidationButtons::_on_cancel_clicked()
{
    if (!_current_tool)
        return;
    _send_key(Qt::Key_Escape);
    emit cancel_clicked();
}

void TouchValidationButtons::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 100));
    // The backdrop stops 5 px short of the right and bottom edges: 110 x 55 in the 115 x 60 panel.
    painter.drawRoundedRect(rect().adjusted(0, 0, -5, -5), 10, 10);
}

void TouchValidationButtons::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _update_position();
}

void TouchValidationButtons::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // _update_position asks for the same size each time, so the resize it may cause here does not
    // lead to another.
    if (_is_visible)
        _update_position();
}

#include "moc_touch_validation_buttons.cpp"
