/*
 * Builds a column of check boxes from the report's rows and turns their ticks back into result
 * texts. Boxes and record ids sit in two lists that share an index, which is how an answer finds
 * its record. A tick by the user runs follow_ticks(), which recomputes the boxes that follow
 * others, so the answers read at the end already agree with their sources.
 */
#include "annotator/amiante_results_dialog.h"

#include "annotator/dialog_sections.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

AmianteResultsDialog::AmianteResultsDialog(
    const ProbeReport &rows, QWidget *parent, const QHash<QString, QStringList> &followed)
    : QDialog(parent)
    , followed_(followed)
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
        // Set before the signal is connected, so filling the column does not run follow_ticks()
        // while the lists are incomplete.
        box->setChecked(row.result == QLatin1String("Positif"));
        if (followed_.contains(row.id)) {
            box->setEnabled(false);
            box->setToolTip(QStringLiteral("Suit les résultats des prélèvements liés"));
        } else {
            connect(box, &QCheckBox::toggled, this, [this] { follow_ticks(); });
        }
        column->addWidget(box);
        // Both lists must grow together: follow_ticks() and get_results() pair them by index.
        boxes_ << box;
        record_ids_ << row.id;
    }
    column->addStretch();
    scroll->setWidget(content);
    section_layout->addWidget(scroll);
    layout->addWidget(section);

    add_ok_cancel_buttons(layout, this);
    // Brings the followed boxes in line from the start, whatever result their own rows carried.
    follow_ticks();
}

AmianteResultsDialog::~AmianteResultsDialog() = default;

// A followed box is ticked when at least one of its sources is. With p1 following s, and p2
// following p1, ticking s may need two rounds if the hash yields p2 first: p1 changes in the
// first, p2 in the second, and a third finds nothing to move. The bound on rounds also ends the
// loop if links form a circle.
void AmianteResultsDialog::follow_ticks()
{
    if (following_ || followed_.isEmpty())
        return;
    following_ = true;
    QHash<QString, QCheckBox *> by_id;
    for (qsizetype i = 0; i < boxes_.size(); ++i)
        by_id.insert(record_ids_[i], boxes_[i]);
    // A probe may follow another probe: a round per link of the longest chain.
    for (qsizetype round = 0; round <= followed_.size(); ++round) {
        bool moved = false;
        for (auto it = followed_.cbegin(); it != followed_.cend(); ++it) {
            QCheckBox *box = by_id.value(it.key());
            // The record followed from has no row in this report, so there is no box to set.
            if (!box)
                continue;
            bool ticked = false;
            for (const QString &id : it.value()) {
                const QCheckBox *source = by_id.value(id);
                // A source without a box counts as not ticked.
                ticked = ticked || (source && source->isChecked());
            }
            if (box->isChecked() != ticked) {
                box->setChecked(ticked);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    following_ = false;
}

// Reads the disabled boxes too, since isChecked() does not depend on whether the user may tick
// them.
QList<AmianteResultsDialog::Entry> AmianteResultsDialog::get_results() const
{
    QList<Entry> entries;
    for (qsizetype i = 0; i < boxes_.size(); ++i) {
        entries.append({ record_ids_[i], boxes_[i]->text(),
            boxes_[i]->isChecked() ? QStringLiteral("Positif") : QStringLiteral("Négatif") });
    }
    return entries;
}

#include "moc_amiante_results_dialog.cpp"
