#include "shell/welcome_card.h"

#include "shell/welcome_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QString welcome_card_label_style(const QString &style)
{
    return style + QStringLiteral(" background: transparent; padding: 0px; margin: 0px;");
}

// A card title: never narrower than its text on one line, nor than 160 px.
class WelcomeCardTitleLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint().expandedTo(QSize(160, 0)); }
};

QLabel *welcome_card_label(QLabel *label, const QString &style)
{
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(welcome_card_label_style(style));
    return label;
}

QLabel *welcome_card_label(const QString &text, const QString &style, QWidget *parent)
{
    return welcome_card_label(new QLabel(text, parent), style);
}

QString welcome_card_glyph_style(int size_px, const QString &colour)
{
    return QStringLiteral("font-size: %1px; font-weight: 300; color: %2;").arg(size_px).arg(colour);
}

} // namespace

WelcomeCard::WelcomeCard(
    const QString &title, const QString &description, const QString &glyph, AppContext *context, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("WelcomeCard"));
    // Only the height is a fixed minimum: a fixed width would let the grid squeeze a long title.
    setMinimumHeight(metrics_.min_height);
    setMaximumSize(400, 280);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setCursor(Qt::PointingHandCursor);

    const ThemePalette palette = welcome_palette(context);
    glyph_colour_ = palette.value(QStringLiteral("accent"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(
        metrics_.side_margin, metrics_.vertical_margin, metrics_.side_margin, metrics_.vertical_margin);
    layout_->setSpacing(metrics_.spacing);
    layout_->setAlignment(Qt::AlignCenter);

    if (!glyph.isEmpty()) {
        glyph_label = welcome_card_label(glyph, welcome_card_glyph_style(metrics_.glyph_px, glyph_colour_), this);
        layout_->addWidget(glyph_label);
    }
    // A title cut over two lines is clipped in a short card: it keeps its one line, and the card
    // the width for it.
    title_label = welcome_card_label(new WelcomeCardTitleLabel(title, this),
        QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(palette.value(QStringLiteral("text_main"))));
    // Style sheets do not carry letter spacing; the font keeps it under the sheet's size.
    QFont title_font = title_label->font();
    title_font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    title_label->setFont(title_font);
    layout_->addWidget(title_label);
    description_label = welcome_card_label(description,
        QStringLiteral("font-size: 12px; color: %1;").arg(palette.value(QStringLiteral("text_dim"))), this);
    description_label->setWordWrap(true);
    description_label->setMinimumWidth(160);
    layout_->addWidget(description_label);
}

void WelcomeCard::set_metrics(const WelcomeCardMetrics &metrics)
{
    layout_->setContentsMargins(metrics.side_margin, metrics.vertical_margin, metrics.side_margin, metrics.vertical_margin);
    layout_->setSpacing(metrics.spacing);
    if (glyph_label && metrics.glyph_px != metrics_.glyph_px)
        glyph_label->setStyleSheet(welcome_card_label_style(welcome_card_glyph_style(metrics.glyph_px, glyph_colour_)));
    metrics_ = metrics;
    setMinimumHeight(metrics.min_height);
    updateGeometry();
}

QSize WelcomeCard::minimumSizeHint() const
{
    return QFrame::minimumSizeHint().expandedTo(QSize(MIN_WIDTH, metrics_.min_height));
}

QSize WelcomeCard::sizeHint() const
{
    return QFrame::sizeHint().expandedTo(minimumSizeHint());
}

void WelcomeCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    QFrame::mousePressEvent(event);
}

#include "moc_welcome_card.cpp"
