/*
 * Builds a panel as one vertical layout that takes a title, framed sections, action rows and a
 * stretch in the order they are added. Sections made by add_form_section are remembered: each
 * resize decides whether their labels stand beside or above the fields, and each show resets their
 * column stretches. Edits leave through one pair of signals, held back when page_reports_edits
 * refuses. The free functions at the end set up a grid and fill it row by row.
 */
#include "panels/base_tool_panel.h"

#include "panels/delete_key_filter.h"
#include "panels/pending_input.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

BaseToolPanel::BaseToolPanel(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    // The layout must exist before set_title, which inserts the label into it.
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
    // Index 0 puts the title above sections that were added before it.
    main_layout_->insertWidget(0, title_label);
}

std::pair<QFrame *, QLayout *> BaseToolPanel::add_plain_section(const LayoutFactory &make_layout)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("panelSection"));
    // The factory must build its layout on the frame it receives. Without a factory, or when it
    // returns null, the frame gets a plain vertical layout, so the returned layout is not null.
    QLayout *layout = make_layout ? make_layout(frame) : nullptr;
    if (!layout)
        layout = new QVBoxLayout(frame);
    main_layout_->addWidget(frame);
    return { frame, layout };
}

std::pair<QFrame *, QGridLayout *> BaseToolPanel::add_form_section(const GridSetup &setup)
{
    QGridLayout *grid = nullptr;
    // The factory runs before add_plain_section returns, so grid is already set through the
    // reference when the set-up below uses it.
    auto [frame, layout] = add_plain_section([&grid](QFrame *f) {
        grid = new QGridLayout(f);
        return grid;
    });
    (void)layout;
    if (setup)
        setup(grid);
    else
        init_form_grid(grid);
    // The section frame pads its content already (style sheet).
    grid->setContentsMargins(0, 0, 0, 0);
    // Only sections recorded here are rearranged on resize; plain sections keep the layout they
    // were given.
    form_sections_.append(frame);
    return { frame, grid };
}

void BaseToolPanel::showEvent(QShowEvent *event)
{
    _settle_form_sections();
    QWidget::showEvent(event);
}

void BaseToolPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // width() already holds the new size here, so the choice is made for the size being shown.
    _arrange_form_sections();
}

namespace base_tool_panel_detail {

// The label and field of each row of a form grid, in row order, whichever way they stand.
QList<std::pair<QWidget *, QWidget *>> form_rows(QGridLayout *grid)
{
    QList<std::pair<QWidget *, QWidget *>> rows;
    QList<std::pair<int, std::pair<QWidget *, QWidget *>>> ordered;
    for (int i = 0; i < grid->count(); ++i) {
        auto *label = qobject_cast<QLabel *>(grid->itemAt(i)->widget());
        if (!label)
            continue;
        int row = 0, column = 0, row_span = 0, column_span = 0;
        grid->getItemPosition(i, &row, &column, &row_span, &column_span);
        if (column != 0)
            continue;
        // The field stands right of the label, or below it.
        QLayoutItem *field = grid->itemAtPosition(row, 1);
        // A stacked label spans both columns, so the cell at its right is the label itself; the
        // field is then looked up one row below.
        if (!field || field->widget() == label)
            field = grid->itemAtPosition(row + 1, 0);
        if (field && field->widget() && field->widget() != label)
            ordered.append({ row, { label, field->widget() } });
    }
    // The grid lists items in the order they were added, not by row, hence the sort.
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : ordered)
        rows.append(entry.second);
    return rows;
}

} // namespace base_tool_panel_detail

void BaseToolPanel::_arrange_form_sections()
{
    const QMargins margins = main_layout_->contentsMargins();
    for (const QPointer<QFrame> &frame : std::as_const(form_sections_)) {
        auto *grid = frame ? qobject_cast<QGridLayout *>(frame->layout()) : nullptr;
        if (!grid)
            continue;
        const auto rows = base_tool_panel_detail::form_rows(grid);
        int label_width = 0;
        int field_width = 0;
        for (const auto &[label, field] : rows) {
            label_width = qMax(label_width, label->sizeHint().width());
            field_width = qMax(field_width, field->minimumSizeHint().width());
        }
        const QMargins frame_margins = frame->contentsMargins();
        const int room = width() - margins.left() - margins.right() - frame_margins.left() - frame_margins.right()
            - frame->frameWidth() * 2;
        // The widest label and the widest field decide for the whole section, even from different
        // rows. With labels of 90, spacing 8 and fields of 120, 218 is needed: a room of 222 keeps
        // them side by side, 212 stacks them.
        const bool stacked = label_width + grid->horizontalSpacing() + field_width > room;
        const QVariant arranged = frame->property("stacked_form");
        // The property is unset on the first pass, so that pass arranges the rows; later ones act
        // only when the choice flips.
        if (arranged.isValid() && arranged.toBool() == stacked)
            continue;
        frame->setProperty("stacked_form", stacked);
        // All widgets leave the grid before any returns, so no new cell is still occupied. Two
        // stacked rows then fill rows 0 to 3, side by side rows 0 and 1.
        for (const auto &[label, field] : rows) {
            grid->removeWidget(label);
            grid->removeWidget(field);
        }
        int row = 0;
        for (const auto &[label, field] : rows) {
            if (stacked) {
                grid->addWidget(label, row++, 0, 1, 2);
                grid->addWidget(field, row++, 0, 1, 2);
            } else {
                grid->addWidget(label, row, 0);
                grid->addWidget(field, row++, 1);
            }
        }
    }
}

void BaseToolPanel::_settle_form_sections()
{
    for (const QPointer<QFrame> &frame : std::as_const(form_sections_)) {
        auto *grid = frame ? qobject_cast<QGridLayout *>(frame->layout()) : nullptr;
        if (!grid || grid->columnCount() < 2)
            continue;
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(1, 1);
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem *cell = grid->itemAtPosition(row, 0);
            // An Expanding label, such as field_label makes, would compete with the field for
            // width; its vertical policy is kept.
            if (auto *label = cell ? qobject_cast<QLabel *>(cell->widget()) : nullptr)
                label->setSizePolicy(QSizePolicy::Preferred, label->sizePolicy().verticalPolicy());
        }
    }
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
    // A refusal drops both signals, so listeners never get one without the other.
    if (!page_reports_edits(this))
        return;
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
    // The label has no parent yet; addWidget hands it to the widget that owns the grid.
    auto *label = new QLabel(label_text);
    grid->addWidget(label, row, 0);
    if (field)
        grid->addWidget(field, row, 1);
    return label;
}

#include "moc_base_tool_panel.cpp"
