#pragma once

#include "project/project_state.h"

#include <QDialog>

#include <memory>
#include <vector>

class AnnotationModel;
class CustomSpinBox;
class QListWidget;

// The modal choice of the samples an SV or SD probe is linked to, and of how many arrows the
// probe fans out. One row, not ticked, per sample among the records given, in their order.
class SVSDRelationDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MAX_ARROWS = 20;

    SVSDRelationDialog(const AnnotationList &records, QWidget *parent = nullptr);
    ~SVSDRelationDialog() override;

    // The records of the ticked rows, in list order.
    std::vector<std::shared_ptr<AnnotationModel>> get_selected_probes() const;
    int get_fleche_count() const;

    QListWidget *list_widget() const { return list_; }
    CustomSpinBox *arrow_count_spin() const { return arrow_count_; }

private:
    std::vector<std::shared_ptr<AnnotationModel>> samples_;
    QListWidget *list_ = nullptr;
    CustomSpinBox *arrow_count_ = nullptr;
};
