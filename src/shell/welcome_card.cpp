#include "shell/welcome_card.h"

#include "shell/welcome_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QLabel *welcome_card_label(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style + QStringLiteral(" background: transparent; padding: 0px; margin: 0px;"));
    return label;
}

} // namespace

WelcomeCard::WelcomeCard(
    const QString &title, const QString &description, const QString &glyph, AppContext *context, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("WelcomeCard"));
    setMinimumSize(200, 160);
    setMaximumSize(400, 280);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setCursor(Qt::PointingHandCursor);

    const ThemePalette palette = welcome_palette(context);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignCenter);

    if (!glyph.isEmpty()) {
        glyph_label = welcome_card_label(glyph,
            QStringLiteral("font-size: 44px; font-weight: 300; color: %1;")
                .arg(palette.value(QStringLiteral("accent"))),
            this);
        layout->addWidget(glyph_label);
    }
    title_label = welcome_card_label(title,
        QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(palette.value(QStringLiteral("text_main"))),
        this);
    title_label->setWordWrap(true);
    title_label->setMinimumWidth(160);
    // Style sheets do not carry letter spacing; the font keeps it under the sheet's size.
    QFont title_font = title_label->font();
    title_font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    title_label->setFont(title_font);
    layout->addWidget(title_label);
    description_label = welcome_card_label(description,
        QStringLiteral("font-size: 12px; color: %1;").arg(palette.value(QStringLiteral("text_dim"))), this);
    description_label->setWordWrap(true);
    description_label->setMinimumWidth(160);
    layout->addWidget(description_label);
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
