#pragma once

#include "foundation/qt_safety.h"

#include <QGraphicsTextItem>
#include <QRectF>
#include <QString>

// The wall tool's length and direction label: white Arial 10 on a dark translucent box with
// rounded corners. Qt's rich text keeps the box colour of the label's markup but drops its
// padding and corner radius, so the item paints the box itself and the text keeps none.
class WallFeedbackLabel : public QGraphicsTextItem
{
public:
    static constexpr int PADDING_X = 5;
    static constexpr int PADDING_Y = 2;
    static constexpr double CORNER_RADIUS = 3.0;
    // rgba(0,0,0,0.7)
    static constexpr QColor BOX_COLOR { 0, 0, 0, 178 };
    static constexpr const char *BOX_STYLE
        = "background-color: rgba(0,0,0,0.7); color: white; padding: 2px 5px; border-radius: 3px;";

    WallFeedbackLabel();

    // Shows the text ("1.00 m | 0.0°") as one styled div; a repeat of the shown text does nothing.
    void set_label(const QString &text);
    // The markup last given to the document, and its plain text.
    const QString &label_html() const { return html_; }
    QString label_text() const { return toPlainText(); }
    // The markup of a label: one div with BOX_STYLE inline holding the escaped text.
    static QString html_for(const QString &text);

    // The box: the text's rectangle grown by the padding, its top-left corner at the origin.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void clear_text_backgrounds();

    QString html_;
    LiveItemToken live_token_ { this };
};
