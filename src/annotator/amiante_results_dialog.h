#pragma once

#include "project/probe_report.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;

// The modal entry of the laboratory's asbestos results: one check box per sample or probe of
// the report, ticked for "Positif". Each box keeps the id of its record, so records that share
// a number each get their own answer. A probe linked to samples takes its result from theirs:
// its box cannot be ticked, and shows what the ticks of the boxes it follows will give it.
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

    // `followed` gives, for each record whose result follows others (a linked probe), the ids of
    // the records it follows.
    AmianteResultsDialog(
        const ProbeReport &rows, QWidget *parent = nullptr, const QHash<QString, QStringList> &followed = {});
    ~AmianteResultsDialog() override;

    // Every box in order with its answer.
    QList<Entry> get_results() const;

    const QList<QCheckBox *> &check_boxes() const { return boxes_; }

private:
    // Ticks the boxes of the records that follow others, from the boxes they follow.
    void follow_ticks();

    QList<QCheckBox *> boxes_;
    QStringList record_ids_;
    QHash<QString, QStringList> followed_;
    bool following_ = false;
};
