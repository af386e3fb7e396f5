#include "annotator/amiante_results_dialog.h"

#include "annotator/dialog_sections.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

AmianteResultsDialog::AmianteResultsDialog(const ProbeReport &rows, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Saisir les Résultats Amiante"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Résultats amiante"), this);
    title->setObjectName(QStringLiteral("panelTitle"));
    layout->addWidget(title);

    auto *section = new QFrame(this);
    section->setObjectName(QStringLiteral("panelSection"));
    auto *section_layout = new QVBoxLayout(section);
    section_layout->addWidget(
        new QLabel(QStringLiteral("Cochez les prélèvements positifs (amiantés)\u00a0:"), section));
    auto *scroll = new QScrollArea(section);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    for (const ProbeReportRow &row : rows) {
        auto *box = new QCheckBox(row.id_text, content);
        box->setChecked(row.result == QLatin1String("Positif"));
        column->addWidget(box);
        boxes_ << box;
        record_ids_ << row.id;
    }
    column->addStretch();
    scroll->setWidget(content);
    section_layout->addWidget(scroll);
    layout->addWidget(section);

    add_ok_cancel_buttons(layout, this);
}

AmianteResultsDialog::~AmianteResultsDialog() = default;

QList<AmianteResultsDialog::Entry> AmianteResultsDialog::get_results() const
{
    QList<Entry> entries;
    for (qsizetype i = 0; i < boxes_.size(); ++i) {
        entries.append({ record_ids_[i], boxes_[i]->text(),
            boxes_[i]->isChecked() ? QStringLiteral("Positif") : QStringLiteral("Négatif") });
    }
    return entries;
}
