#pragma once

#include <QDockWidget>

// A dock that draws its own title bar text before its float and close buttons (the style sheet
// moves the buttons over the room the style keeps for the text, which would otherwise run under
// them), the whole title as the bar's tooltip. A title too long for the bar loses its leading
// part up to " - " ("Propriétés - Ouverture" shows "Ouverture"), then is cut with "…".
class TitledDock : public QDockWidget
{
    Q_OBJECT

public:
    // The left padding of the title in the theme's style sheet (QDockWidget::title), and the
    // room kept between the elided title and the first button.
    static constexpr int TITLE_PADDING = 8;
    static constexpr int TITLE_GAP = 4;
    // Between the part all pages share and the part that names this one.
    static inline const QString TITLE_SEPARATOR = QStringLiteral(" - ");

    TitledDock(const QString &title, QWidget *parent);

    // The title as the title bar shows it.
    QString shown_title() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Whether Qt draws the title bar itself (not a floating dock with the system's frame).
    bool _draws_own_title() const;
    // The part of the title bar left of its buttons.
    QRect _title_text_rect() const;
};
