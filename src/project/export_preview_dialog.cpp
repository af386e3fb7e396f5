/*
 * Builds the form that asks for the export quality; the text shown in the combo box is the only
 * state, and both the enlargement factor and the template name are derived from it.
 */
#include "project/export_preview_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

ExportPreviewDialog::ExportPreviewDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options d'export"));
    setMinimumSize(400, 200);

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Options d'export"), this);
    auto *form = new QFormLayout(group);
    quality_combo_ = new QComboBox(group);
    quality_combo_->addItems({ QStringLiteral("Normal"), QStringLiteral("Haute") });
    // Selects by text, so the string has to match an item added just above; otherwise the first
    // entry would stay current.
    quality_combo_->setCurrentText(QStringLiteral("Haute"));
    form->addRow(QStringLiteral("Qualité\u00a0:"), quality_combo_);
    layout->addWidget(group);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString ExportPreviewDialog::quality() const
{
    return quality_combo_->currentText();
}

int ExportPreviewDialog::get_upscale_factor() const
{
    // Compares the displayed label, so renaming the item in the constructor without changing this
    // string would make each export use NORMAL_FACTOR.
    return quality() == QStringLiteral("Haute") ? HIGH_FACTOR : NORMAL_FACTOR;
}

QString ExportPreviewDialog::get_template_name() const
{
    return QStringLiteral("PNG - %1 qualité").arg(quality());
}

#include "moc_export_preview_dialog.cpp"
