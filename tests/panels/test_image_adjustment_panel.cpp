/*
 * Checks how the image adjustment panel turns brightness and contrast factors into whole slider
 * steps and back, and how often it announces a change. The first tests drive a panel built without
 * a parent, so only its own controls and signal are involved. The later ones use the main window
 * fixture: a signal emitted on the shared signal object must end with the same settings in the
 * panel, in the window and in the project manager.
 */
#include "panels/image_adjustment_panel.h"
#include "panels/panel_window_access.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <limits>

// Qt Test runs the private slots in the order they are declared. Each test builds its own panel or
// window, so nothing carries over from one to the next.
class TestImageAdjustmentPanel : public QObject
{
    Q_OBJECT

private slots:
    void new_panel_is_neutral_and_disabled();
    void every_slider_value_survives_a_round_trip();
    // Qt Test pairs this slot with set_values_rounds by the _data suffix and runs the test once
    // per row, so the two must be renamed together.
    void set_values_rounds_data();
    void set_values_rounds();
    void same_values_notify_nothing();
    void reset_button_returns_to_neutral();
    void lives_in_the_adjustment_dock();
    void opened_project_settings_reach_the_panel_and_stay_saved();
    void panel_reset_becomes_the_project_settings();
};

void TestImageAdjustmentPanel::new_panel_is_neutral_and_disabled()
{
    ImageAdjustmentPanel panel(nullptr);
    QCOMPARE(panel.get_values(), ImageAdjustmentSettings {});
    // The sliders count hundredths of a factor: 50 to 150 stands for 0.5 to 1.5, and 100 is
    // neutral.
    QCOMPARE(panel.brightness_slider->minimum(), 50);
    QCOMPARE(panel.brightness_slider->maximum(), 150);
    // Shown as "Noir & Blanc": the doubled ampersand is not a shortcut marker.
    QCOMPARE(panel.grayscale_check->text(), QStringLiteral("Noir && Blanc"));
    QCOMPARE(panel.reset_button->text(), QStringLiteral("Réinitialiser"));
    // The list type is spelled out because the controls are pointers of different classes, from
    // which a bare braced list could not deduce one common type.
    for (QWidget *control : std::initializer_list<QWidget *> {
             panel.brightness_slider, panel.contrast_slider, panel.grayscale_check, panel.reset_button })
        QVERIFY(!control->isEnabled());
    panel.update_state(true);
    for (QWidget *control : std::initializer_list<QWidget *> {
             panel.brightness_slider, panel.contrast_slider, panel.grayscale_check, panel.reset_button })
        QVERIFY(control->isEnabled());
}

void TestImageAdjustmentPanel::every_slider_value_survives_a_round_trip()
{
    ImageAdjustmentPanel panel(nullptr);
    // Contrast mirrors brightness around 100, so swapped sliders would show: v = 57 gives 0.57 and
    // 1.43. The two agree only at v = 100. Grayscale alternates with even and odd v, so both of
    // its states are read back too.
    for (int v = 50; v <= 150; ++v) {
        panel.set_values({ v / 100.0, (200 - v) / 100.0, v % 2 == 0 });
        QCOMPARE(panel.brightness_slider->value(), v);
        QCOMPARE(panel.contrast_slider->value(), 200 - v);
        const ImageAdjustmentSettings back = panel.get_values();
        QCOMPARE(back.brightness, v / 100.0);
        QCOMPARE(back.contrast, (200 - v) / 100.0);
        QCOMPARE(back.grayscale, v % 2 == 0);
        // Stored and read again, the factor shows the same slider value.
        panel.set_values(ImageAdjustmentSettings::from_json(back.to_json()));
        QCOMPARE(panel.brightness_slider->value(), v);
    }
}

void TestImageAdjustmentPanel::set_values_rounds_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("slider");
    QTest::addColumn<double>("read_back");
    // In binary floating point 1.15 * 100 is slightly below 115, so cutting off the fraction would
    // give 114.
    QTest::newRow("1.15 rounds up, not down to 114") << 1.15 << 115 << 1.15;
    QTest::newRow("0.57") << 0.57 << 57 << 0.57;
    // Finer steps than a hundredth are lost: 1.004 lands on slider 100 and reads back as 1.0, not
    // as the factor that was given.
    QTest::newRow("1.004") << 1.004 << 100 << 1.0;
    QTest::newRow("0.3 clamps") << 0.3 << 50 << 0.5;
    QTest::newRow("2.0 clamps") << 2.0 << 150 << 1.5;
    QTest::newRow("negative clamps") << -4.0 << 50 << 0.5;
    // A double this large does not fit an int, and converting it would be undefined, so the limit
    // has to be applied before the conversion.
    QTest::newRow("huge clamps") << 1e300 << 150 << 1.5;
    // NaN compares false with both limits, so a plain range check would not catch it. The expected
    // result is neutral, not either end of the range.
    QTest::newRow("not a number is neutral") << std::numeric_limits<double>::quiet_NaN() << 100 << 1.0;
}

void TestImageAdjustmentPanel::set_values_rounds()
{
    QFETCH(double, factor);
    QFETCH(int, slider);
    QFETCH(double, read_back);
    ImageAdjustmentPanel panel(nullptr);
    panel.set_values({ factor, factor, false });
    QCOMPARE(panel.brightness_slider->value(), slider);
    QCOMPARE(panel.contrast_slider->value(), slider);
    QCOMPARE(panel.get_values().brightness, read_back);
    QCOMPARE(panel.get_values().contrast, read_back);
}

// The signal comes once for each control whose value really changes, not once per set_values call.
// Setting what is already shown stays silent.
void TestImageAdjustmentPanel::same_values_notify_nothing()
{
    ImageAdjustmentPanel panel(nullptr);
    QSignalSpy changed(&panel, &ImageAdjustmentPanel::adjustment_changed);
    panel.set_values({});
    panel.reset_values();
    QCOMPARE(changed.count(), 0);

    // From neutral, both sliders and the check box change, which makes three signals. The later
    // call with 0.9 moves the contrast alone and brings the count from 3 to 4.
    panel.set_values({ 1.2, 0.8, true });
    QCOMPARE(changed.count(), 3);
    panel.set_values({ 1.2, 0.8, true });
    QCOMPARE(changed.count(), 3);
    panel.set_values({ 1.2, 0.9, true });
    QCOMPARE(changed.count(), 4);

    // A dragged slider announces every value it passes.
    changed.clear();
    // Brightness still stands at 120 from the calls above, so the first step to 101 is a change as
    // well, and 101 to 120 makes 20 signals.
    for (int v = 101; v <= 120; ++v)
        panel.brightness_slider->setValue(v);
    QCOMPARE(changed.count(), 20);
}

void TestImageAdjustmentPanel::reset_button_returns_to_neutral()
{
    ImageAdjustmentPanel panel(nullptr);
    // A disabled button ignores the click, and a new panel starts disabled.
    panel.update_state(true);
    panel.set_values({ 1.3, 0.6, true });
    QSignalSpy changed(&panel, &ImageAdjustmentPanel::adjustment_changed);
    QTest::mouseClick(panel.reset_button, Qt::LeftButton);
    QCOMPARE(panel.get_values(), ImageAdjustmentSettings {});
    QCOMPARE(changed.count(), 3);
}

// The dock holds the panel directly, on the right side, and starts closed. isHidden is asked
// because isVisible would also be false for an open dock in a window that is not shown.
void TestImageAdjustmentPanel::lives_in_the_adjustment_dock()
{
    MainWindowFixture f;
    ImageAdjustmentPanel *panel = f.window->image_adj_panel;
    QVERIFY(panel);
    QCOMPARE(panel->main_window, f.window.get());
    QVERIFY(f.window->adjustment_dock);
    QCOMPARE(f.window->adjustment_dock->widget(), panel);
    QCOMPARE(f.window->adjustment_dock->windowTitle(), QStringLiteral("Ajustement de l'Image"));
    QCOMPARE(f.window->adjustment_dock->objectName(), QStringLiteral("AdjustmentDock"));
    QCOMPARE(f.window->dockWidgetArea(f.window->adjustment_dock), Qt::RightDockWidgetArea);
    QVERIFY(f.window->adjustment_dock->isHidden());
    // Its fields reach the window by the panels' typed look-up.
    QCOMPARE(find_panel_main_window(panel->reset_button), static_cast<PanelWindowAccess *>(f.window.get()));
}

void TestImageAdjustmentPanel::opened_project_settings_reach_the_panel_and_stay_saved()
{
    MainWindowFixture f;
    ImageAdjustmentPanel *panel = f.window->image_adj_panel;
    // The project opened first left its own adjustments behind.
    emit f.signals_.image_adjustments_changed({ 0.7, 1.3, false });
    // The saved mark and the spy come after the first emission, so only the second one can clear
    // the mark or add to the count.
    f.pm.set_work_is_saved(true);
    QSignalSpy changed(panel, &ImageAdjustmentPanel::adjustment_changed);

    // All three values differ from those left behind (0.7, 1.3, false), so each control has to
    // move and the count of three below is exact.
    const ImageAdjustmentSettings opened { 1.15, 0.57, true };
    emit f.signals_.image_adjustments_changed(opened);

    QCOMPARE(panel->get_values(), opened);
    QCOMPARE(f.window->image_adjustment_settings, opened);
    QCOMPARE(f.pm.image_adjustment_settings(), opened);
    // Each changed control announced itself; what the panel shows is what the project holds,
    // so applying it changes nothing and the newly opened project stays saved.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(panel->get_values(), f.pm.image_adjustment_settings());
    QVERIFY(f.pm.work_is_saved());
}

// The settings are moved away from neutral first. Otherwise the comparisons would hold even if the
// reset request did nothing, since neutral is where a new panel starts.
void TestImageAdjustmentPanel::panel_reset_becomes_the_project_settings()
{
    MainWindowFixture f;
    emit f.signals_.image_adjustments_changed({ 1.4, 0.6, true });
    emit f.signals_.image_panel_needs_reset();
    QCOMPARE(f.window->image_adj_panel->get_values(), ImageAdjustmentSettings {});
    QCOMPARE(f.window->image_adjustment_settings, ImageAdjustmentSettings {});
    QCOMPARE(f.pm.image_adjustment_settings(), ImageAdjustmentSettings {});
}

QUORVIN_TEST_MAIN(TestImageAdjustmentPanel)
#include "test_image_adjustment_panel.moc"
