/*
 * Builds the about box in its constructor and hides a small surprise in it. When there is a logo,
 * its label is kept in logo_label; is_on_logo tests each mouse press against it, and
 * mousePressEvent counts the hits until a random saying is shown. The count lasts as long as the
 * dialog, and a press elsewhere does not reset it.
 */
#include "shell/about_dialog.h"

#include "foundation/constants.h"
#include "foundation/message_box_provider.h"
#include "foundation/theme.h"
#include "shell/window_theme.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QVBoxLayout>

AboutDialog::AboutDialog(const QPixmap &logo, QWidget *parent)
    : QDialog(parent)
{
    const QString title = QString::fromUtf8(APP_TITLE);
    setWindowTitle(QStringLiteral("À Propos de ") + title);
    setMinimumSize(550, 450);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(30, 30, 30, 24);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("panelSection"));
    auto *frame_layout = new QVBoxLayout(frame);
    frame_layout->setAlignment(Qt::AlignHCenter);
    frame_layout->setSpacing(18);

    if (!logo.isNull()) {
        // A small logo is enlarged as well: 100 x 50 becomes 200 x 100, just as 400 x 100 becomes
        // 200 x 50.
        const QPixmap scaled = logo.scaled(LOGO_MAX_SIZE, LOGO_MAX_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        logo_label = new QLabel(frame);
        logo_label->setPixmap(scaled);
        logo_label->setAlignment(Qt::AlignCenter);
        // The label is exactly the picture, so a press on it is a press on the logo.
        logo_label->setFixedSize(scaled.deviceIndependentSize().toSize());
        frame_layout->addWidget(logo_label, 0, Qt::AlignHCenter);
        frame_layout->addSpacing(10);
    }

    auto *title_label = new QLabel(frame);
    title_label->setTextFormat(Qt::RichText);
    title_label->setAlignment(Qt::AlignCenter);
    // The theme's own dim text colour: a fixed light grey vanishes on the light theme's panel.
    const QString version_color
        = THEMES.value(theme_of_window(parent)).value(QStringLiteral("text_dim"), QStringLiteral("#A0A0A0"));
    // Both texts are escaped because the label reads HTML. A single arg call with three strings
    // fills the markers in one pass, so a percent sign in the title is not taken for a marker.
    title_label->setText(
        QStringLiteral("<span style=\"font-size:20pt; font-weight:bold;\">%1</span><br>"
                       "<span style=\"font-size:10pt; color:%3;\">Version %2</span>")
            .arg(title.toHtmlEscaped(), QString::fromUtf8(CURRENT_VERSION).toHtmlEscaped(), version_color));
    frame_layout->addWidget(title_label);

    auto *credits = new QLabel(frame);
    credits->setTextFormat(Qt::PlainText);
    credits->setAlignment(Qt::AlignCenter);
    credits->setText(QStringLiteral("Conçu et développé par Ostrevik pour les diagnostiqueurs immobiliers.\n"
                                    "© %1 Ostrevik. Tous droits réservés.")
                         .arg(CREDITS_YEAR));
    frame_layout->addWidget(credits);
    frame_layout->addStretch();
    layout->addWidget(frame);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 0, Qt::AlignRight);
}

// logo_label stays null when the logo was null. The position goes through screen coordinates
// because the label sits inside the frame and has its own origin.
bool AboutDialog::is_on_logo(const QPointF &global_position) const
{
    if (!logo_label || !logo_label->isVisible())
        return false;
    const QPoint local = logo_label->mapFromGlobal(global_position.toPoint());
    return logo_label->rect().contains(local);
}

void AboutDialog::mousePressEvent(QMouseEvent *event)
{
    // The count only rises when the first test holds. The seventh hit gives 7 >= 7, and the count
    // returns to 0 before the message opens, so the next saying takes seven more.
    if (is_on_logo(event->globalPosition()) && ++click_count >= PRESSES_FOR_SURPRISE) {
        click_count = 0;
        // bounded leaves out its upper limit: five sayings give an index from 0 to 4.
        const auto index = QRandomGenerator::global()->bounded(static_cast<int>(JOKES.size()));
        MessageBoxRequest request;
        request.parent = this;
        request.icon = QMessageBox::Information;
        request.title = QStringLiteral("Secret Découvert\u00a0!");
        request.text = QString::fromUtf8(JOKES[static_cast<std::size_t>(index)]);
        request.buttons = { { QStringLiteral("OK"), QMessageBox::AcceptRole, QMessageBox::Ok } };
        request.default_button = 0;
        request.escape_button = 0;
        run_message_box(request);
    }
    QDialog::mousePressEvent(event);
}

#include "moc_about_dialog.cpp"
