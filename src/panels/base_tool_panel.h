#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>

class DeleteKeyFilter;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

// The base of the plan object panels: an optional title, section frames ("panelSection"),
// label and field grids, a row of action buttons and the pair of edit signals.
class BaseToolPanel : public QWidget
{
    Q_OBJECT

public:
    using LayoutFactory = std::function<QLayout *(QFrame *frame)>;
    using GridSetup = std::function<void(QGridLayout *grid)>;

    explicit BaseToolPanel(const QString &title = QString(), QWidget *parent = nullptr);

    // Creates the title label at the top of the panel on first use, then only changes its text.
    void set_title(const QString &title);
    // A new frame at the bottom of the panel, laid out by the factory.
    std::pair<QFrame *, QLayout *> add_plain_section(const LayoutFactory &make_layout);
    // A section holding a grid, set up by the given set-up or, without one, by init_form_grid.
    std::pair<QFrame *, QGridLayout *> add_form_section(const GridSetup &setup = {});
    QHBoxLayout *add_actions_row();
    void add_stretch();
    QVBoxLayout *content_layout() const { return main_layout_; }
    // Installs the panel's delete filter on each given widget; null widgets are skipped.
    void install_delete_key_filter(std::initializer_list<QWidget *> widgets);

    QLabel *title_label = nullptr;

signals:
    void property_changed();
    void property_value_changed(const QString &key, const QVariant &value);

protected:
    // The value signal first, then the argument-less one.
    void _emit_property_change(const QString &key, const QVariant &value);
    // Settles the form sections before they show (see _settle_form_sections).
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The properties dock's layout pass gives every grid column the same stretch, which left a
    // narrow dock's number fields too small for their values: in the form sections the labels
    // keep only their text's width (wrapping when narrow) and the fields take the rest.
    void _settle_form_sections();
    // Each label beside its field where both fit at their preferred widths, else above it, so
    // that a narrow dock never cuts a value off.
    void _arrange_form_sections();

    QVBoxLayout *main_layout_ = nullptr;
    QList<QPointer<QFrame>> form_sections_;
    DeleteKeyFilter *delete_filter_ = nullptr;
};

// Stretch on the field column, spacing 8 across and 6 down.
void init_form_grid(QGridLayout *grid);
// A new label and the field in a new row below the grid's current rows; returns the label.
QLabel *add_form_row(QGridLayout *grid, const QString &label_text, QWidget *field);
