#include "panels/base_tool_panel.h"

#include "panels/delete_key_filter.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

BaseToolPanel::BaseToolPanel(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    main_layout_ = new QVBoxLayout(this);
    main_layout_->setSpacing(8);
    if (!title.isEmpty())
        set_title(title);
    delete_filter_ = new DeleteKeyFilter(this);
}

void BaseToolPanel::set_title(const QString &title)
{
    if (title_label) {
        title_label->setText(title);
        return;
    }
    title_label = new QLabel(title, this);
    title_label->setObjectName(QStringLiteral("panelTitle"));
    main_layout_->insertWidget(0, title_label);
}

std::pair<QFrame *, QLayout *> BaseToolPanel::add_plain_section(const LayoutFactory &make_layout)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("panelSection"));
    QLayout *layout = make_layout ? make_layout(frame) : nullptr;
    if (!layout)
        layout = new QVBoxLayout(frame);
    main_layout_->addWidget(frame);
    return { frame, layout };
}

std::pair<QFrame *, QGridLayout *> BaseToolPanel::add_form_section(const GridSetup &setup)
{
    QGridLayout *grid = nullptr;
    auto [frame, layout] = add_plain_section([&grid](QFrame *f) {
        grid = new QGridLayout(f);
        return grid;
    });
    (void)layout;
    if (setup)
        setup(grid);
    else
        init_form_grid(grid);
    return { frame, grid };
}

QHBoxLayout *BaseToolPanel::add_actions_row()
{
    auto *row = new QHBoxLayout();
    row->setSpacing(6);
    main_layout_->addLayout(row);
    return row;
}

void BaseToolPanel::add_stretch()
{
    main_layout_->addStretch();
}

void BaseToolPanel::install_delete_key_filter(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *widget : widgets) {
        if (widget)
            widget->installEventFilter(delete_filter_);
    }
}

void BaseToolPanel::_emit_property_change(const QString &key, const QVariant &value)
{
    emit property_value_changed(key, value);
    emit property_changed();
}

void init_form_grid(QGridLayout *grid)
{
    if (!grid)
        return;
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
}

QLabel *add_form_row(QGridLayout *grid, const QString &label_text, QWidget *field)
{
    if (!grid)
        return nullptr;
    // rowCount() is at least 1 even for an empty grid; an empty grid starts at row 0.
    const int row = grid->count() == 0 ? 0 : grid->rowCount();
    auto *label = new QLabel(label_text);
    grid->addWidget(label, row, 0);
    if (field)
        grid->addWidget(field, row, 1);
    return label;
}
