#include "annotator/svsd_relation_dialog.h"

#include "panels/custom_spin_box.h"
#include "project/annotation_models.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SVSDRelationDialog::SVSDRelationDialog(const AnnotationList &records, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Lier à des Prélèvements"));
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sélectionnez les prélèvements liés :"), this));

    list_ = new QListWidget(this);
    for (const auto &record : records) {
        if (!record || record->kind() != AnnotationKind::Annotation)
            continue;
        auto sample = std::static_pointer_cast<AnnotationModel>(record);
        if (sample->probe_type != QLatin1String("prelevement"))
            continue;
        auto *row = new QListWidgetItem(sample->number, list_);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        row->setData(Qt::UserRole, static_cast<qulonglong>(samples_.size()));
        samples_.push_back(std::move(sample));
    }
    layout->addWidget(list_);

    auto *section = new QFrame(this);
    section->setObjectName(QStringLiteral("panelSection"));
    auto *section_layout = new QVBoxLayout(section);
    section_layout->setContentsMargins(6, 6, 6, 6);
    section_layout->setSpacing(4);
    auto *count_row = new QHBoxLayout;
    auto *count_label = new QLabel(QStringLiteral("Nombre de flèches :"), section);
    count_label->setObjectName(QStringLiteral("panelFieldLabel"));
    count_row->addWidget(count_label);
    arrow_count_ = new CustomSpinBox(section);
    arrow_count_->setRange(1, MAX_ARROWS);
    arrow_count_->setValue(1);
    arrow_count_->setToolTip(
        QStringLiteral("Crée plusieurs flèches à partir d'une seule box. Toutes les flèches partent de la même box."));
    count_row->addWidget(arrow_count_);
    section_layout->addLayout(count_row);
    auto *help = new QLabel(QStringLiteral("Toutes les flèches partent de la même box"), section);
    help->setObjectName(QStringLiteral("panelSubtitle"));
    help->setStyleSheet(QStringLiteral("color: #888; font-size: 10px;"));
    help->setWordWrap(true);
    section_layout->addWidget(help);
    layout->addWidget(section);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

SVSDRelationDialog::~SVSDRelationDialog() = default;

std::vector<std::shared_ptr<AnnotationModel>> SVSDRelationDialog::get_selected_probes() const
{
    std::vector<std::shared_ptr<AnnotationModel>> ticked;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem *item = list_->item(row);
        if (item->checkState() == Qt::Checked)
            ticked.push_back(samples_.at(item->data(Qt::UserRole).toULongLong()));
    }
    return ticked;
}

int SVSDRelationDialog::get_fleche_count() const
{
    return arrow_count_->value();
}
