/*
 * Stacks a header button over a content widget and folds the content away on a click. The button's
 * checked state is the one store of the expanded flag; the arrow and the content's visibility are
 * derived from it by apply_expanded.
 */
#include "annotator/collapsible_section.h"

#include <QToolButton>
#include <QVBoxLayout>

CollapsibleSection::CollapsibleSection(const QString &title, QWidget *content, bool expanded, QWidget *parent)
    : QWidget(parent)
    , content_(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    header_ = new QToolButton(this);
    header_->setObjectName(QStringLiteral("collapsible_section_header"));
    // A lone "&" would mark a shortcut letter ("Texte & zones").
    header_->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    header_->setCheckable(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(header_);
    if (content_)
        layout->addWidget(content_);

    // Setting the check mark does not emit clicked, so the starting state is applied by hand and
    // no toggled signal leaves the constructor.
    header_->setChecked(expanded);
    apply_expanded(expanded);
    connect(header_, &QToolButton::clicked, this, [this](bool checked) {
        apply_expanded(checked);
        emit toggled(checked);
    });
}

QString CollapsibleSection::title() const
{
    return header_->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

bool CollapsibleSection::is_expanded() const
{
    return header_->isChecked();
}

void CollapsibleSection::apply_expanded(bool expanded)
{
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // The guarded pointer turns null if the content is destroyed elsewhere, and the header then
    // folds nothing.
    if (content_)
        content_->setVisible(expanded);
}

#include "moc_collapsible_section.cpp"
