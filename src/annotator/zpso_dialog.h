#pragma once

#include "project/project_state.h"

#include <QDialog>

#include <memory>
#include <vector>

class AnnotationModel;
class CustomSpinBox;
class QListWidget;

// The modal choice of the samples and probes a ZPSO box groups, and of how many arrows (none
// to twenty) leave the box. One row, not ticked, per sample or probe given, in their order.
class ZPSODialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MAX_ARROWS = 20;

    ZPSODialog(const std::vector<std::shared_ptr<AnnotationModel>> &records, QWidget *parent = nullptr);
    ~ZPSODialog() override;

    // The records of the ticked rows, in list order.
    std::vector<std::shared_ptr<AnnotationModel>> get_selected_probes() const;
    int get_fleche_count() const;

    QListWidget *list_widget() const { return list_; }
    CustomSpinBox *arrow_count_spin() const { return arrow_count_; }

private:
    std::vector<std::shared_ptr<AnnotationModel>> records_;
    QListWidget *list_ = nullptr;
    CustomSpinBox *arrow_count_ = nullptr;
};
