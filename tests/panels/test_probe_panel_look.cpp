// The sample/probe and ZPSO panels as the inspector sees them in the properties dock: both
// themes, the dock at its usual 230 px and at a narrow 190 px. Every field must stay whole.
// With QUORVIN_SCREENSHOT_DIR set the grabs are also written as PNGs.
#include "annotator/annotator_tab.h"
#include "editor/custom_spin_box.h"
#include "foundation/app_settings_manager.h"
#include "panels/probe_properties_panel.h"
#include "panels/zpso_properties_panel.h"
#include "project/annotation_models.h"
#include "support/dock_look.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Does nothing when the variable is unset or empty, so an ordinary run writes no files.
// QPixmap::save does not create directories, so the one named must already exist.
void save_look(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The visible widgets of the panel that do not fit inside it, by name or text.
QStringList cut_off(QWidget *panel)
{
    // An empty list means that everything fits; each entry becomes part of the failure message in
    // show_in_dock.
    QStringList names;
    const QRect inside = panel->rect();
    for (QWidget *child : panel->findChildren<QWidget *>()) {
        // isVisibleTo ignores whether the panel itself is on screen, so only fields hidden within
        // the panel are skipped.
        if (!child->isVisibleTo(panel) || child->width() <= 0)
            continue;
        // Children may be nested several levels deep, so their position is mapped to the panel
        // before comparing. In a panel 230 px wide, inside.right() is 229: a field at x 120 with
        // width 115 ends at 234 and is reported as 120..234 of 229.
        const QRect area(child->mapTo(panel, QPoint(0, 0)), child->size());
        if (!inside.contains(area)) {
            QString label = child->objectName();
            if (auto *text = qobject_cast<QLabel *>(child))
                label += QLatin1Char(' ') + text->text();
            names << label + QStringLiteral(" (%1..%2 of %3)").arg(area.left()).arg(area.right()).arg(inside.right());
        }
    }
    // A label whose text is wider than itself is cut off too.
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        // A label can lie fully inside the panel and still clip its text, which the rectangle
        // check misses. Word-wrapped labels are left out because they may break a long text over
        // several lines.
        if (label->isVisibleTo(panel) && !label->wordWrap()
            && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            names << QStringLiteral("text of ") + label->text();
    }
    names << button_texts_cut(panel);
    // The widest value of a step field shows whole (padded by 4 px on each side, border 1).
    for (QSpinBox *spin : panel->findChildren<QSpinBox *>()) {
        // The maximum is measured instead of the current value, so the result does not depend on
        // the sample shown. The 10 px taken off are twice 4 px padding plus twice 1 px border: a
        // spin box 60 px wide has 50 px for its text.
        const QString widest = QString::number(spin->maximum()) + spin->suffix();
        if (spin->isVisibleTo(panel) && spin->fontMetrics().horizontalAdvance(widest) > spin->width() - 10)
            names << QStringLiteral("value of ") + spin->parentWidget()->objectName();
    }
    return names;
}

// The spacing every page of the properties dock gets once built.
void tune_layouts(QWidget *panel)
{
    // Only vertical box and grid layouts are changed. A widget without a layout passes null, which
    // both casts turn into null, so it is skipped.
    const auto tune = [](QLayout *layout) {
        if (auto *box = qobject_cast<QVBoxLayout *>(layout)) {
            box->setContentsMargins(4, 4, 4, 4);
            box->setSpacing(4);
        } else if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            for (int column = 0; column < grid->columnCount(); ++column)
                grid->setColumnStretch(column, 1);
            grid->setHorizontalSpacing(6);
            grid->setVerticalSpacing(4);
        }
    };
    for (QWidget *widget : panel->findChildren<QWidget *>())
        tune(widget->layout());
    // findChildren does not return the panel itself, so its own layout needs this separate call.
    // The values set are absolute, so tuning the same panel again before each display changes
    // nothing.
    tune(panel->layout());
}

std::shared_ptr<AnnotationModel> sample(const QString &type, int tips)
{
    auto record = std::make_shared<AnnotationModel>();
    record->probe_type = type;
    record->number = type == QLatin1String("sd") ? QStringLiteral("SD-3") : QStringLiteral("P12");
    record->font_family = QStringLiteral("Arial");
    record->color_hex = QStringLiteral("#d32f2f");
    record->box_size = 24;
    record->line_width = 2;
    record->line_style = QStringLiteral("Pointillés");
    record->arrowhead_style = QStringLiteral("Ouvert");
    record->has_box_background = true;
    record->show_number = true;
    // Starts from an empty list so that the number of end points is exactly tips: 3 gives (0,0),
    // (10,0) and (20,0), and 0 gives none.
    record->end_positions.clear();
    for (int i = 0; i < tips; ++i)
        record->end_positions.push_back(QPointF(10 * i, 0));
    return record;
}

} // namespace

class TestProbePanelLook : public QObject
{
    Q_OBJECT

private slots:
    void panels_in_the_dock_data();
    void panels_in_the_dock();
};

void TestProbePanelLook::panels_in_the_dock_data()
{
    // Qt Test runs this before the test of the same name, which then runs once per row. The rows
    // must supply the theme and width columns fetched there.
    add_dock_look_rows();
}

void TestProbePanelLook::panels_in_the_dock()
{
    QFETCH(QString, theme);
    QFETCH(int, width);
    MainWindowFixture f;
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    f.window->apply_theme();
    f.window->resize(1100, 760);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    // A dock of the window, so the window's style sheet applies as in the running application.
    auto *dock = new QDockWidget(QStringLiteral("Propriétés"), f.window.get());
    dock->setObjectName(QStringLiteral("PropertiesDock"));
    f.window->addDockWidget(Qt::RightDockWidgetArea, dock);
    auto *probe = new ProbePropertiesPanel(f.context.settings_manager.get(), f.window->annotator_tab_widget);
    auto *zpso = new ZPSOPropertiesPanel;
    const QStringList families { QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"), QStringLiteral("Lexend") };
    probe->update_font_list(families);
    zpso->update_font_list(families);
    // Compact mode starts below the usual width: a 190 px row uses it, a 230 px row does not.
    probe->set_compact_mode(width < 230);
    zpso->set_compact_mode(width < 230);

    // Docks one panel, checks it, grabs it and hands it back without a parent, so the next panel
    // can take its place. The picture is taken only once both checks have passed.
    const auto show_in_dock = [&](QWidget *panel, const QString &name) {
        tune_layouts(panel);
        dock->setWidget(panel);
        dock->show();
        f.window->resizeDocks({ dock }, { width }, Qt::Horizontal);
        // Lets the event loop run so that the new dock width reaches the panel's layouts before
        // anything is measured.
        QTest::qWait(30);
        // A panel whose minimum width is too large would hold the dock open wider than asked, and
        // every field would then fit. Checking the width first keeps cut_off from passing on the
        // wrong size.
        QVERIFY2(qAbs(dock->width() - width) <= 2, qPrintable(QString::number(dock->width())));
        const QStringList cut = cut_off(panel);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut.join(QStringLiteral(", "))));
        save_look(dock, QStringLiteral("%1_%2_%3").arg(name, theme).arg(width));
        dock->setWidget(nullptr);
        // Taking the widget out of the dock leaves it a child of the dock, so the parent is
        // cleared separately. From here the test owns the panel.
        panel->setParent(nullptr);
    };

    // The delete button's face beside its text: red while it can act, the theme's grey when not.
    const auto delete_face = [&probe] {
        // Samples one pixel 4 px from the left edge at mid-height, to read the background and not
        // the lettering.
        const QImage face = probe->delete_button->grab().toImage();
        return face.pixelColor(4, face.height() / 2);
    };
    // Both limits are needed: (211, 47, 47) counts as red, while a light grey such as (200, 200,
    // 200) has enough red but too much green.
    const auto is_red = [](const QColor &colour) { return colour.red() > 150 && colour.green() < 90; };

    probe->update_display(*sample(QStringLiteral("prelevement"), 0));
    show_in_dock(probe, QStringLiteral("probe_panel_sample"));
    // show_in_dock left the panel without a parent. It goes back into the dock so that the button
    // is painted with the window's style sheet.
    dock->setWidget(probe);
    QVERIFY2(is_red(delete_face()), qPrintable(delete_face().name()));
    dock->setWidget(nullptr);
    probe->setParent(nullptr);
    probe->update_display(*sample(QStringLiteral("sd"), 3));
    show_in_dock(probe, QStringLiteral("probe_panel_sd_three_arrows"));
    // The panel must count the three end points of the sample, not merely lay itself out.
    QCOMPARE(probe->arrow_count_spin->value(), 3);
    // Here the panel edits the tool's stored style instead of an existing annotation, so there is
    // nothing to delete and the button must be disabled.
    probe->update_display_for_tool(&f.window->annotator_tab_widget->last_used_probe_style);
    show_in_dock(probe, QStringLiteral("probe_panel_tool"));
    dock->setWidget(probe);
    QVERIFY(!probe->delete_button->isEnabled());
    QVERIFY2(!is_red(delete_face()), qPrintable(delete_face().name()));
    // Failing is_red is not enough, as a faded red such as (200, 150, 150) would also do that. Its
    // red and green differ by 50, so this check rejects it.
    QVERIFY(qAbs(delete_face().red() - delete_face().green()) < 30);
    dock->setWidget(nullptr);
    probe->setParent(nullptr);

    auto box = std::make_shared<ZPSOModel>();
    box->text = QStringLiteral("ZPSO 1 – Dalles de sol");
    box->font_family = QStringLiteral("Arial");
    box->box_size = 30;
    box->line_width = 2;
    box->line_style = QStringLiteral("Tirets");
    box->arrowhead_style = QStringLiteral("Plein");
    box->has_box_background = true;
    box->end_positions = { QPointF(1, 1), QPointF(2, 2) };
    zpso->update_display(*box);
    show_in_dock(zpso, QStringLiteral("zpso_panel"));
    // Neither panel has a parent any more, so nothing else deletes them. This happens before the
    // fixture, whose settings manager the probe panel was given, goes out of scope.
    delete probe;
    delete zpso;
}

QUORVIN_TEST_MAIN(TestProbePanelLook)
#include "test_probe_panel_look.moc"
