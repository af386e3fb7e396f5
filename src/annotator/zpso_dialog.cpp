/*
 * Lists the given records as tickable rows, adds an arrow count below them, and gives both choices
 * back to the caller. Each row carries the index of its record in the dialog's own copy of the
 * list, and reading the selection follows that index back. The getters only read the widgets, so
 * they show the state at the moment of the call.
 */
#include "annotator/zpso_dialog.h"

#include "annotator/dialog_sections.h"
#include "editor/custom_spin_box.h"
#include "project/annotation_models.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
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
        new QLabel(QStringLiteral("Sélectionnez les sondages à inclure dans la ZPSO\u00a0:"), list_section));
    list_ = new QListWidget(list_section);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // A null record still gets a row, with an empty text, so that rows and indices stay in
        // step.
        auto *row = new QListWidgetItem(records_[i] ? records_[i]->number : QString(), list_);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        // The index, not the displayed number, identifies the record: two records with the same
        // number stay distinct.
        row->setData(Qt::UserRole, static_cast<qulonglong>(i));
    }
    list_layout->addWidget(list_);
    layout->addWidget(list_section);

    arrow_count_ = add_arrow_count_section(layout, this, 0, MAX_ARROWS,
        QStringLiteral("Nombre de flèches à créer. 0 = créer seulement la boîte ZPSO sans flèche."),
        QStringLiteral("Toutes les flèches partent de la même boîte ZPSO"));
    add_ok_cancel_buttons(layout, this);
}

ZPSODialog::~ZPSODialog() = default;

std::vector<std::shared_ptr<AnnotationModel>> ZPSODialog::get_selected_probes() const
{
    std::vector<std::shared_ptr<AnnotationModel>> ticked;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem *item = list_->item(row);
        // A null record is skipped here even when its row is ticked, so callers get no null
        // pointer.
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

#include "moc_zpso_dialog.cpp"
