/*
 * Paints a rounded box and lets QGraphicsTextItem draw the text over it, inset by the padding. A
 * new text goes through set_label, which rebuilds the document and then strips its backgrounds.
 * boundingRect and paint must use the same padding, or the text would sit off-centre or outside
 * the box.
 */
#include "plan/tools/wall_feedback_label.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

WallFeedbackLabel::WallFeedbackLabel()
{
    setDefaultTextColor(QColor(QStringLiteral("#FFFFFF")));
    setFont(QFont(QStringLiteral("Arial"), 10));
    // Qt's default document margin would add to the padding and enlarge the box.
    document()->setDocumentMargin(0);
    setAcceptedMouseButtons(Qt::NoButton);
}

QString WallFeedbackLabel::html_for(const QString &text)
{
    // Both values go into a single arg call, so a "%1" inside the text is not substituted;
    // escaping keeps "<" and "&" literal.
    return QStringLiteral("<div style=\"%1\">%2</div>").arg(QString::fromLatin1(BOX_STYLE), text.toHtmlEscaped());
}

void WallFeedbackLabel::set_label(const QString &text)
{
    const QString html = html_for(text);
    if (html == html_)
        return;
    // Must precede setHtml: the bounding rectangle depends on the document, and the scene has to
    // learn of the change while the old size still holds.
    prepareGeometryChange();
    html_ = html;
    setHtml(html_);
    clear_text_backgrounds();
}

void WallFeedbackLabel::clear_text_backgrounds()
{
    // The painted box replaces the backgrounds Qt took from the markup; both would darken the
    // text's own rectangle twice.
    QTextDocument *text = document();
    QTextCursor cursor(text);
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        // Edits a copy of the existing format, so clearing the background keeps the block's other
        // properties.
        QTextBlockFormat block_format = block.blockFormat();
        block_format.clearBackground();
        cursor.setPosition(block.position());
        cursor.setBlockFormat(block_format);
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment run = fragment.fragment();
            QTextCharFormat char_format = run.charFormat();
            char_format.clearBackground();
            cursor.setPosition(run.position());
            // Keeping the anchor selects the whole run; without a selection the format would not
            // apply to its existing characters.
            cursor.setPosition(run.position() + run.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(char_format);
        }
    }
}

QRectF WallFeedbackLabel::boundingRect() const
{
    // A text of 80 by 15 gives a box of 90 by 19.
    const QRectF text = QGraphicsTextItem::boundingRect();
    return QRectF(0.0, 0.0, text.width() + 2 * PADDING_X, text.height() + 2 * PADDING_Y);
}

QPainterPath WallFeedbackLabel::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void WallFeedbackLabel::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(BOX_COLOR);
    painter->drawRoundedRect(boundingRect(), CORNER_RADIUS, CORNER_RADIUS);
    painter->translate(PADDING_X, PADDING_Y);
    // The text is drawn shifted by the padding: so is the area it must repaint.
    QStyleOptionGraphicsItem shifted(*option);
    shifted.exposedRect = option->exposedRect.translated(-PADDING_X, -PADDING_Y);
    QGraphicsTextItem::paint(painter, &shifted, widget);
    painter->restore();
}
