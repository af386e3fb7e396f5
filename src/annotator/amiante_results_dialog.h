#pragma once

#include "project/probe_report.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;

// The modal entry of the laboratory's asbestos results: one check box per sample or probe of
// the report, ticked for "Positif". Each box keeps the id of its record, so records that share
// a number each get their own answer.
class AmianteResultsDialog : public QDialog
{
    Q_OBJECT

public:
    // One box's answer.
    struct Entry
    {
        QString record_id;
        QString label;
        QString result; // "Positif" when ticked, else "Négatif"
    };

    AmianteResultsDialog(const ProbeReport &rows, QWidget *parent = nullptr);
    ~AmianteResultsDialog() override;

    // Every box in order with its answer.
    QList<Entry> get_results() const;

    const QList<QCheckBox *> &check_boxes() const { return boxes_; }

private:
    QList<QCheckBox *> boxes_;
    QStringList record_ids_;
};
