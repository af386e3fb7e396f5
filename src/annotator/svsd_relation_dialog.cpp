/*
 * Fills a checkable list with the samples found among the given records and returns the ticked
 * ones once the dialog closes. The constructor keeps each accepted sample in samples_ and stores
 * its index there in the matching row; get_selected_probes follows those indexes back to the
 * records. The arrow count comes straight from the spin box.
 */
#include "annotator/svsd_relation_dialog.h"

#include "annotator/dialog_sections.h"
#include "editor/custom_spin_box.h"
#include "project/annotation_models.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

SVSDRelationDialog::SVSDRelationDialog(const AnnotationList &records, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Lier à des Prélèvements"));
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sélectionnez les prélèvements liés\u00a0:"), this));

    list_ = new QListWidget(this);
    for (const auto &record : records) {
        // Null entries are skipped, and the kind test must come before the static cast below,
        // which checks nothing itself.
        if (!record || record->kind() != AnnotationKind::Annotation)
            continue;
        auto sample = std::static_pointer_cast<AnnotationModel>(record);
        if (sample->probe_type != QLatin1String("prelevement"))
            continue;
        auto *row = new QListWidgetItem(sample->number, list_);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        // The index is the size before the push, so it points at the sample added next. It counts
        // samples, not records: for a sample, an SV and a sample, the rows hold 0 and 1.
        row->setData(Qt::UserRole, static_cast<qulonglong>(samples_.size()));
        samples_.push_back(std::move(sample));
    }
    layout->addWidget(list_);

    arrow_count_ = add_arrow_count_section(layout, this, 1, MAX_ARROWS,
        QStringLiteral(
            "Crée plusieurs flèches à partir d'une seule boîte. Toutes les flèches partent de la même boîte."),
        QStringLiteral("Toutes les flèches partent de la même boîte"));
    add_ok_cancel_buttons(layout, this);
}

SVSDRelationDialog::~SVSDRelationDialog() = default;

std::vector<std::shared_ptr<AnnotationModel>> SVSDRelationDialog::get_selected_probes() const
{
    std::vector<std::shared_ptr<AnnotationModel>> ticked;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem *item = list_->item(row);
        // The stored index finds the record, so the result does not depend on the row number
        // matching samples_.
        if (item->checkState() == Qt::Checked)
            ticked.push_back(samples_.at(item->data(Qt::UserRole).toULongLong()));
    }
    return ticked;
}

int SVSDRelationDialog::get_fleche_count() const
{
    return arrow_count_->value();
}

#include "moc_svsd_relation_dialog.cpp"
