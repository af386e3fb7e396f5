/*
 * Shows how many objects are selected and scales them together with one slider. The slider works
 * as a gesture and not as a stored value: letting go sends a single factor through scale_changed
 * and puts the slider back to rest. A new count resets it too, without emitting anything.
 */
#include "panels/multi_select_panel.h"

#include "foundation/count_text.h"
#include "panels/annotation_panel_fields.h"
#include "panels/panel_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

MultiSelectPanel::MultiSelectPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);
    // Left empty here; the text arrives with the first update_display_count.
    title_label = new QLabel(this);
    title_label->setObjectName(QStringLiteral("panelTitle"));
    title_label->setWordWrap(true);
    main_layout->addWidget(title_label);

    QFrame *section = annotation_panel_fields::section(this);
    auto *section_layout = new QVBoxLayout(section);
    section_layout->setSpacing(6);
    auto *subtitle = new QLabel(QStringLiteral("Mise à l'échelle"), section);
    subtitle->setObjectName(QStringLiteral("panelSubtitle"));
    section_layout->addWidget(subtitle);
    auto *row = new QHBoxLayout();
    row->setSpacing(6);
    scale_slider = new QSlider(Qt::Horizontal, section);
    // Set before the value, which a new QSlider would otherwise hold within 0 to 99. The limits
    // give factors from 0.2 to 2.0.
    scale_slider->setRange(20, 200);
    scale_slider->setValue(REST_VALUE);
    annotation_panel_fields::describe(scale_slider, "scale_slider",
        QStringLiteral("Recaler simultanément la sélection (100 % = taille actuelle)."),
        QStringLiteral("Mise à l'échelle de la sélection"));
    row->addWidget(scale_slider);
    section_layout->addLayout(row);
    main_layout->addWidget(section);
    main_layout->addStretch();

    // Listening to the release and not to valueChanged gives one factor per drag, instead of one
    // for each value passed on the way.
    connect(scale_slider, &QSlider::sliderReleased, this, &MultiSelectPanel::on_slider_released);
    apply_tab_order(this, "annotator_multi_panel");
}

bool MultiSelectPanel::offers(Operation operation) const
{
    return operation == Operation::UpdateDisplayCount || operation == Operation::FocusFirstField;
}

void MultiSelectPanel::update_display_count(int count)
{
    title_label->setText(counted_text(QStringLiteral("{count} objet{s} sélectionné{s}"), count));
    // Moving the slider back is not an edit, so its own signals are held until the end of the
    // method.
    const QSignalBlocker blocker(scale_slider);
    scale_slider->setValue(REST_VALUE);
}

void MultiSelectPanel::on_slider_released()
{
    // Read before the slider goes back to rest, or the gesture would be lost. Released at 150, it
    // gives 1.5.
    const double factor = scale_slider->value() / 100.0;
    {
        // The slider is at rest again before scale_changed goes out, so each factor is relative to
        // the size at that moment: two releases at 150 send 1.5 twice. A release at 100 gives
        // exactly 1.0 and sends nothing.
        const QSignalBlocker blocker(scale_slider);
        scale_slider->setValue(REST_VALUE);
    }
    // 99 and 101 pass: their distance to 1 comes out just above 0.01 in double precision.
    if (std::abs(factor - 1.0) > 0.01)
        emit scale_changed(factor);
}

void MultiSelectPanel::focus_first_field()
{
    scale_slider->setFocus(Qt::TabFocusReason);
}

#include "moc_multi_select_panel.cpp"
