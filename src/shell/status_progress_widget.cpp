/*
 * Puts a label and a fixed-size percentage bar in one row; set_progress updates both together.
 */
#include "shell/status_progress_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

StatusProgressWidget::StatusProgressWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusProgressWidget"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(6);

    label = new QLabel(this);
    // The text is shown as typed: `<b>` in it is not read as markup.
    label->setTextFormat(Qt::PlainText);
    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(true);
    progress_bar->setFormat(QStringLiteral("%p%"));
    progress_bar->setFixedSize(BAR_WIDTH, BAR_HEIGHT);
    layout->addWidget(label);
    layout->addWidget(progress_bar);
}

void StatusProgressWidget::set_progress(const QString &text, int percent)
{
    label->setText(text);
    // QProgressBar ignores a value outside its range, so without the clamp 130 would leave the old
    // value standing instead of showing 100.
    progress_bar->setValue(std::clamp(percent, 0, 100));
}

#include "moc_status_progress_widget.cpp"
