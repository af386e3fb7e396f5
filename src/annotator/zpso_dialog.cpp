#include "annotator/zpso_dialog.h"

#include "panels/custom_spin_box.h"
#include "project/annotation_models.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ZPSODialog::ZPSODialog(const std::vector<std::shared_ptr<AnnotationModel>> &records, QWidget *parent)
    : QDialog(parent)
    , records_(records)
{
    setWindowTitle(QStringLiteral("Créer une Zone à Similitude d'Ouvrage (ZPSO)"));
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Sélection ZPSO"), this);
    title->setObjectName(QStringLiteral("panelTitle"));
    layout->addWidget(title);

    auto *list_section = new QFrame(this);
    list_section->setObjectName(QStringLiteral("panelSection"));
    auto *list_layout = new QVBoxLayout(list_section);
    list_layout->addWidget(
        new QLabel(QStringLiteral("Sélectionnez les sondages à inclure dans la ZPSO :"), list_section));
    list_ = new QListWidget(list_section);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        auto *row = new QListWidgetItem(records_[i] ? records_[i]->number : QString(), list_);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        row->setData(Qt::UserRole, static_cast<qulonglong>(i));
    }
    list_layout->addWidget(list_);
    layout->addWidget(list_section);

    auto *count_section = new QFrame(this);
    count_section->setObjectName(QStringLiteral("panelSection"));
    auto *count_layout = new QVBoxLayout(count_section);
    count_layout->setContentsMargins(6, 6, 6, 6);
    count_layout->setSpacing(4);
    auto *count_row = new QHBoxLayout;
    auto *count_label = new QLabel(QStringLiteral("Nombre de flèches :"), count_section);
    count_label->setObjectName(QStringLiteral("panelFieldLabel"));
    count_row->addWidget(count_label);
    arrow_count_ = new CustomSpinBox(count_section);
    arrow_count_->setRange(0, MAX_ARROWS);
    arrow_count_->setValue(1);
    arrow_count_->setToolTip(
        QStringLiteral("Nombre de flèches à créer. 0 = créer seulement la boîte ZPSO sans flèche."));
    count_row->addWidget(arrow_count_);
    count_layout->addLayout(count_row);
    auto *help = new QLabel(QStringLiteral("Toutes les flèches partent de la même box ZPSO"), count_section);
    help->setObjectName(QStringLiteral("panelSubtitle"));
    help->setStyleSheet(QStringLiteral("color: #888; font-size: 10px;"));
    help->setWordWrap(true);
    count_layout->addWidget(help);
    layout->addWidget(count_section);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ZPSODialog::~ZPSODialog() = default;

std::vector<std::shared_ptr<AnnotationModel>> ZPSODialog::get_selected_probes() const
{
    std::vector<std::shared_ptr<AnnotationModel>> ticked;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem *item = list_->item(row);
        const auto &record = records_.at(item->data(Qt::UserRole).toULongLong());
        if (item->checkState() == Qt::Checked && record)
            ticked.push_back(record);
    }
    return ticked;
}

int ZPSODialog::get_fleche_count() const
{
    return arrow_count_->value();
}
