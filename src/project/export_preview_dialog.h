#pragma once

#include <QDialog>
#include <QString>

class QComboBox;

// The options of a PNG export, asked before the file: the quality, which sets the
// enlargement factor of the render.
class ExportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HIGH_FACTOR = 5;
    static constexpr int NORMAL_FACTOR = 3;

    explicit ExportPreviewDialog(QWidget *parent = nullptr);

    // 5 for "Haute", 3 otherwise.
    int get_upscale_factor() const;
    // "PNG - {quality} qualité".
    QString get_template_name() const;
    QString quality() const;

    QComboBox *quality_combo() const { return quality_combo_; }

private:
    QComboBox *quality_combo_ = nullptr;
};
