#pragma once

#include <QPointer>
#include <QWidget>

class BaseTool;
class QPushButton;

// Two floating round buttons near the bottom of the main window, "✕" and "✓", that send Escape
// and Return to the active drawing tool when there is no keyboard. They show only in touch mode
// and only for a tool finished by Return (the wall tool and the polygon tools).
class TouchValidationButtons : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BUTTON_SIZE = 40;
    static constexpr int PANEL_WIDTH = 115;
    static constexpr int PANEL_HEIGHT = 60;
    static constexpr int BOTTOM_OFFSET = 30;

    // `parent` is the main window the buttons stand over.
    explicit TouchValidationButtons(QWidget *parent);

    // In touch mode, shows the buttons for a tool that needs them and hides them otherwise.
    void show_for_tool(BaseTool *tool);
    // Hides the buttons unless the tool needs them.
    void hide_for_tool(BaseTool *tool);
    // A tool finished by Return: the wall tool, or any polygon tool (room, zone).
    static bool _tool_needs_validation(const BaseTool *tool);

    bool is_shown_for_tool() const { return _is_visible; }
    BaseTool *current_tool() const { return _current_tool; }

    QPushButton *cancel_button = nullptr;
    QPushButton *validate_button = nullptr;

signals:
    void validate_clicked();
    void cancel_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _apply_styles();
    // Centred over the parent window, 30 px above its bottom edge (screen coordinates).
    void _update_position();
    void _on_validate_clicked();
    void _on_cancel_clicked();
    void _send_key(int key);

    bool _is_visible = false;
    // Tools live as long as their tool manager, which outlives the window's widgets; the
    // 100 ms check forgets a tool as soon as another one is active.
    BaseTool *_current_tool = nullptr;
    QPointer<QWidget> _window;
};
