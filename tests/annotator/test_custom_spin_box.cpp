/*
 * Drives a spin box that has its own minus and plus buttons with code, mouse and keys, and checks
 * the button states, the forwarded settings and the signals that come out. The gesture tests
 * record signals as short strings in a SignalLog and compare them with table rows, where "v*" is
 * resolved against the value the box holds at the end. Holds run in real time: the waits keep the
 * event loop going so that repeats can fire, which ties the wait lengths to the repeat timing.
 */
#include "editor/custom_spin_box.h"
#include "support/spin_box_arrows.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// The spin box's signals in the order they came: "v<value>", "pressed", "released", "finished".
struct SignalLog
{
    // The lambdas capture this, so they are connected with guard as context object, and Qt drops
    // them when guard is destroyed even if the box lives on. The QObject member also makes the log
    // uncopyable, so the captured address cannot go stale through a copy.
    explicit SignalLog(CustomSpinBox &box)
    {
        QObject::connect(
            &box, &CustomSpinBox::valueChanged, &guard, [this](int v) { entries << QStringLiteral("v%1").arg(v); });
        QObject::connect(&box, &CustomSpinBox::buttonPressed, &guard, [this] { entries << QStringLiteral("pressed"); });
        QObject::connect(
            &box, &CustomSpinBox::buttonReleased, &guard, [this] { entries << QStringLiteral("released"); });
        QObject::connect(
            &box, &CustomSpinBox::editingFinished, &guard, [this] { entries << QStringLiteral("finished"); });
    }
    QStringList entries;
    // Declared after entries, hence destroyed before it: no late signal can append to a list that
    // is already gone.
    QObject guard; // ends the connections with the log
};

} // namespace

// QTest runs the private slots as tests, and runs a slot once per row if another slot has its name
// plus "_data", so the two names must change together. Q_OBJECT in a .cpp needs the .moc include
// at the end.
class TestCustomSpinBox : public QObject
{
    Q_OBJECT

private slots:
    void buttons_follow_range_and_value_data();
    void buttons_follow_range_and_value();
    void enabling_again_at_the_minimum_keeps_minus_off();
    void blocked_set_value_announces_nothing_but_buttons_follow();
    void texts_and_forwarders();
    void gestures_data();
    void gestures();
    void hold_to_the_maximum_ends_by_itself();
    void hold_ends_when_its_box_goes_data();
    void hold_ends_when_its_box_goes();
    void stored_values_are_shown_past_the_range();
};

void TestCustomSpinBox::buttons_follow_range_and_value_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("minus");
    QTest::addColumn<bool>("plus");
    QTest::newRow("at minimum") << 0 << 100 << 0 << true << false << true;
    QTest::newRow("at maximum") << 0 << 100 << 100 << true << true << false;
    QTest::newRow("inside") << 0 << 100 << 50 << true << true << true;
    // 5 is the minimum and the maximum at once, so no step is possible either way and both buttons
    // are off.
    QTest::newRow("one-value range") << 5 << 5 << 5 << true << false << false;
    QTest::newRow("disabled inside") << 0 << 100 << 50 << false << false << false;
    // The 99 is clamped to 10, so the expected states are those of a box at its maximum.
    QTest::newRow("value clamped above") << 0 << 10 << 99 << true << true << false;
}

void TestCustomSpinBox::buttons_follow_range_and_value()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(bool, enabled);
    QFETCH(bool, minus);
    QFETCH(bool, plus);

    // QWidget::setEnabled is not virtual, so the call through the base skips a method of that name
    // in the box. Both ways must lead to the same button states.
    for (const bool through_base : { false, true }) {
        CustomSpinBox box;
        // The range goes first because a value is clamped to the range in force when it is set.
        box.setRange(minimum, maximum);
        box.setValue(value);
        if (through_base)
            static_cast<QWidget &>(box).setEnabled(enabled);
        else
            box.setEnabledInner(enabled);
        QCOMPARE(box.minus_button->isEnabled(), minus);
        QCOMPARE(box.plus_button->isEnabled(), plus);
        QCOMPARE(box.spin_box->isEnabled(), enabled);
    }
}

void TestCustomSpinBox::enabling_again_at_the_minimum_keeps_minus_off()
{
    CustomSpinBox box;
    box.setRange(0, 10);
    box.setValue(0);
    // Enabling must work the buttons out again from value and range instead of switching both on:
    // at 0 in 0 to 10 there is no step down.
    box.setEnabledInner(false);
    box.setEnabledInner(true);
    QVERIFY(!box.minus_button->isEnabled());
    QVERIFY(box.plus_button->isEnabled());
    static_cast<QWidget &>(box).setEnabled(false);
    static_cast<QWidget &>(box).setEnabled(true);
    QVERIFY(!box.minus_button->isEnabled());
    QVERIFY(box.plus_button->isEnabled());
}

void TestCustomSpinBox::blocked_set_value_announces_nothing_but_buttons_follow()
{
    CustomSpinBox box;
    box.setRange(0, 10);
    box.setValue(5);
    QSignalSpy changed(&box, &CustomSpinBox::valueChanged);
    // The call returns the former blocking state, as QObject::blockSignals does: false here, true
    // at the second call.
    QCOMPARE(box.blockSignalsInner(true), false);
    box.setValue(10);
    QCOMPARE(box.blockSignalsInner(false), true);
    QCOMPARE(changed.count(), 0);
    // 10 is the maximum, so plus must go off although no valueChanged came out; the buttons cannot
    // depend on listeners hearing of the change.
    QVERIFY(!box.plus_button->isEnabled());
    QVERIFY(box.minus_button->isEnabled());

    // One signal carrying 3 shows that unblocking works and that the silent change to 10 is not
    // announced afterwards.
    box.setValue(3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 3);
}

void TestCustomSpinBox::texts_and_forwarders()
{
    CustomSpinBox box;
    QCOMPARE(box.minus_button->text(), QString(QChar(0x2212)));
    QCOMPARE(box.plus_button->text(), QStringLiteral("+"));
    QCOMPARE(box.minus_button->accessibleName(), QStringLiteral("Diminuer la valeur"));
    QCOMPARE(box.plus_button->toolTip(), QStringLiteral("Augmenter la valeur"));
    // The gesture tests press at (21, 14), the middle of this size, so a new size means new points
    // there.
    QCOMPARE(box.minus_button->size(), QSize(42, 28));
    QCOMPARE(box.spin_box->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // With tracking on, typing 150 would report 1, 15 and 150 in turn; the typing gesture below
    // expects 150 alone.
    QVERIFY(!box.spin_box->keyboardTracking());

    box.setSuffix(QStringLiteral(" px"));
    box.setSingleStep(5);
    box.setToolTipInner(QStringLiteral("Taille"));
    box.setAccessibleNameInner(QStringLiteral("Taille de boîte"));
    QCOMPARE(box.spin_box->suffix(), QStringLiteral(" px"));
    QCOMPARE(box.singleStep(), 5);
    QCOMPARE(box.spin_box->toolTip(), QStringLiteral("Taille"));
    QCOMPARE(box.toolTip(), QStringLiteral("Taille"));
    QCOMPARE(box.spin_box->accessibleName(), QStringLiteral("Taille de boîte"));
    // The ordinary setToolTip must reach the inner field too, replacing the text given through
    // setToolTipInner.
    box.setToolTip(QStringLiteral("Autre"));
    QCOMPARE(box.spin_box->toolTip(), QStringLiteral("Autre"));
}

void TestCustomSpinBox::gestures_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QStringList>("expected"); // "v*" stands for one value above the first step

    QTest::newRow("click") << 10 << "click+" << QStringList { "v11" };
    QTest::newRow("click minus") << 10 << "click-" << QStringList { "v9" };
    QTest::newRow("click one below the maximum") << 99 << "click+" << QStringList { "v100" };
    // "pressed" marks a press that outlasted the first delay, and the value comes once, after
    // "released". A plain click gives neither word, just its value.
    QTest::newRow("hold 1 s") << 10 << "hold+" << QStringList { "pressed", "released", "v*" };
    QTest::newRow("native arrow held") << 10 << "arrow" << QStringList { "v*" };
    QTest::newRow("150 typed") << 10 << "type150" << QStringList { "v150", "finished" };
    QTest::newRow("Up key twice") << 10 << "up" << QStringList { "v11", "v12" };
    // Held down: one press, then repeats, alone or each after a release of its own (X11).
    QTest::newRow("Up key held") << 10 << "up held" << QStringList { "v*" };
    QTest::newRow("Up key held, releases between") << 10 << "up held, releases" << QStringList { "v*" };
    // Page Down moves a Qt spin box by ten steps, so from 10 the first press would already reach
    // 0; 150 leaves room for repeats.
    QTest::newRow("Page Down key held") << 150 << "page down held" << QStringList { "v*" };
}

void TestCustomSpinBox::gestures()
{
    QFETCH(int, start);
    QFETCH(QString, gesture);
    QFETCH(QStringList, expected);

    CustomSpinBox box;
    box.setRange(0, 200);
    // For the row that starts at 99 the maximum drops to 100, so its single click lands exactly on
    // the limit.
    if (start == 99)
        box.setRange(0, 100);
    box.setValue(start);
    box.resize(300, 40);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Connected after the setup, so that setting the range and the start value leaves no entries.
    SignalLog log(box);

    const QPoint centre(21, 14);
    if (gesture == QLatin1String("click+") || gesture == QLatin1String("click-")) {
        QPushButton *button = gesture.endsWith(QLatin1Char('+')) ? box.plus_button : box.minus_button;
        // Press and release follow each other without a wait, so the first delay cannot run out
        // and the gesture counts as a click.
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    } else if (gesture == QLatin1String("hold+")) {
        QTest::mousePress(box.plus_button, Qt::LeftButton, {}, centre);
        QCOMPARE(log.entries, QStringList()); // nothing at the press any more
        // With a first step at 300 ms and one each 50 ms after it, a second gives about 15 steps,
        // from 10 to about 25. That is far below 200, so the mouse release ends the hold and not
        // the limit.
        QTest::qWait(1000);
        QCOMPARE(log.entries, QStringList { "pressed" }); // the steps are silent
        QTest::mouseRelease(box.plus_button, Qt::LeftButton, {}, centre);
    } else if (gesture == QLatin1String("arrow")) {
        // The inner field normally shows no arrows of its own, so they are switched on for this
        // row. The short wait lets the new layout settle before the arrow's position is worked
        // out.
        box.spin_box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        box.spin_box->setMinimumWidth(120);
        QTest::qWait(20);
        const QPoint arrow = native_up_arrow(box.spin_box);
        QTest::mousePress(box.spin_box, Qt::LeftButton, {}, arrow);
        QTest::qWait(800);
        QCOMPARE(log.entries, QStringList());
        QVERIFY(box.value() > start);
        QTest::mouseRelease(box.spin_box, Qt::LeftButton, {}, arrow);
    } else if (gesture == QLatin1String("type150")) {
        box.spin_box->setFocus();
        // Typing replaces the selected text; otherwise the digits would join the 10 already shown.
        box.spin_box->selectAll();
        QTest::keyClicks(box.spin_box, QStringLiteral("150"));
        QCOMPARE(log.entries, QStringList());
        QTest::keyClick(box.spin_box, Qt::Key_Return);
    } else if (gesture == QLatin1String("up")) {
        box.spin_box->setFocus();
        QTest::keyClick(box.spin_box, Qt::Key_Up);
        QTest::keyClick(box.spin_box, Qt::Key_Up);
    } else if (gesture.endsWith(QLatin1String("held")) || gesture.endsWith(QLatin1String("releases"))) {
        box.spin_box->setFocus();
        const Qt::Key key = gesture.startsWith(QLatin1String("page")) ? Qt::Key_PageDown : Qt::Key_Up;
        // The last argument marks auto-repeat: one real press, then thirty repeats 5 ms apart. In
        // the "releases" row an auto-repeat release comes before each repeat and must not be taken
        // for the end of the hold.
        QTest::simulateEvent(box.spin_box, true, key, Qt::NoModifier, QString(), false);
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(5);
            if (gesture.endsWith(QLatin1String("releases")))
                QTest::simulateEvent(box.spin_box, false, key, Qt::NoModifier, QString(), true);
            QTest::simulateEvent(box.spin_box, true, key, Qt::NoModifier, QString(), true);
        }
        QCOMPARE(log.entries, QStringList());
        QVERIFY(box.value() != start);
        // A release without the auto-repeat mark is the real end of the hold, and the single value
        // entry comes with it.
        QTest::simulateEvent(box.spin_box, false, key, Qt::NoModifier, QString(), false);
    }
    QTest::qWait(200); // nothing may trail behind the gesture

    // QCOMPARE leaves the function on a mismatch, so comparing the sizes first keeps at(i) below
    // in range.
    QCOMPARE(log.entries.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (expected.at(i) == QLatin1String("v*")) {
            QCOMPARE(log.entries.at(i), QStringLiteral("v%1").arg(box.value()));
            // One step is not enough for a hold: from 10, "v25" passes while "v11" fails.
            QVERIFY2(qAbs(box.value() - start) > 1, qPrintable(log.entries.join(' ')));
        } else {
            QCOMPARE(log.entries.at(i), expected.at(i));
        }
    }
}

void TestCustomSpinBox::hold_to_the_maximum_ends_by_itself()
{
    CustomSpinBox box;
    box.setRange(0, 15);
    box.setValue(10);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    SignalLog log(box);

    const QPoint centre(21, 14);
    QTest::mousePress(box.plus_button, Qt::LeftButton, {}, centre);
    QTest::qWait(1000); // 300 ms, then 4 steps of 50 ms reach 15
    // From 10 the step at 300 ms gives 11, and those at 350, 400, 450 and 500 ms give 12 to 15.
    // The hold then ends with the mouse still down.
    QCOMPARE(log.entries, (QStringList { "pressed", "released", "v15" }));
    QVERIFY(!box.plus_button->isEnabled());
    // The real release comes after the hold is over and must add nothing; the wait would have room
    // for about three more steps.
    QTest::mouseRelease(box.plus_button, Qt::LeftButton, {}, centre);
    QTest::qWait(150);
    QCOMPARE(log.entries.size(), 3);
    QCOMPARE(box.value(), 15);

    // Back down: the next gesture starts clean, with the first delay again.
    log.entries.clear();
    QTest::mousePress(box.minus_button, Qt::LeftButton, {}, centre);
    // 150 ms is shorter than the first delay of 300 ms, so this stays a click from 15 to 14. A 50
    // ms rhythm left over from the last hold would go lower.
    QTest::qWait(150);
    QTest::mouseRelease(box.minus_button, Qt::LeftButton, {}, centre);
    QCOMPARE(log.entries, QStringList { "v14" });
}

void TestCustomSpinBox::hold_ends_when_its_box_goes_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("gesture"); // "hold", a press past the first delay, or "press"
    QTest::addColumn<QStringList>("expected"); // after the hold's "pressed"
    QTest::newRow("hidden") << "hide"
                            << "hold" << QStringList { "released", "v*" };
    QTest::newRow("disabled") << "disable"
                              << "hold" << QStringList { "released", "v*" };
    QTest::newRow("ended, announced") << "announce"
                                      << "hold" << QStringList { "released", "v*" };
    QTest::newRow("ended, dropped") << "drop"
                                    << "hold" << QStringList { "released" };
    // Before the first delay no "pressed" has gone out, so no "released" may follow. The press
    // still counts as one step, 10 to 11.
    QTest::newRow("press hidden") << "hide"
                                  << "press" << QStringList { "v11" };
    QTest::newRow("press dropped") << "drop"
                                   << "press" << QStringList();
    // Up held down in the field, repeating.
    QTest::newRow("key hidden") << "hide"
                                << "key" << QStringList { "v*" };
    QTest::newRow("key disabled") << "disable"
                                  << "key" << QStringList { "v*" };
    QTest::newRow("key, focus moved on") << "focus"
                                         << "key" << QStringList { "v*" };
    QTest::newRow("key ended, announced") << "announce"
                                          << "key" << QStringList { "v*" };
    QTest::newRow("key ended, dropped") << "drop"
                                        << "key" << QStringList();
}

// A hold of "+" or of a step key whose box is hidden or disabled, whose key's release goes to the
// field the focus moved to, or which its page ends, never sees its release: it ends there, once,
// the box's own repeat stops, and the real release later changes nothing.
void TestCustomSpinBox::hold_ends_when_its_box_goes()
{
    QFETCH(QString, end);
    QFETCH(QString, gesture);
    QFETCH(QStringList, expected);
    QWidget window;
    auto *box = new CustomSpinBox(&window);
    box->setRange(0, 150);
    box->setValue(10);
    auto *elsewhere = new QSpinBox(&window);
    elsewhere->move(0, 60);
    window.show();
    // Qt gives keyboard focus to a widget in the active window, so without this the wait for
    // hasFocus below would fail.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    SignalLog log(*box);

    const QPoint centre(21, 14);
    const bool key = gesture == QLatin1String("key");
    if (key) {
        box->spin_box->setFocus();
        QTRY_VERIFY(box->spin_box->hasFocus());
        QTest::simulateEvent(box->spin_box, true, Qt::Key_Up, Qt::NoModifier, QString(), false);
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(5);
            QTest::simulateEvent(box->spin_box, true, Qt::Key_Up, Qt::NoModifier, QString(), true);
        }
        QCOMPARE(log.entries, QStringList());
        QVERIFY(box->value() > 12);
    } else {
        QTest::mousePress(box->plus_button, Qt::LeftButton, {}, centre);
    }
    QVERIFY(box->in_gesture());
    if (gesture == QLatin1String("hold")) {
        // The value passing 12 shows that the repeat is running. Emptying the log then lets the
        // rows list just what the end of the hold adds.
        QTRY_COMPARE(log.entries, QStringList { "pressed" });
        QTRY_VERIFY(box->value() > 12);
        log.entries.clear();
    }
    // Hiding, disabling and moving the focus leave it to the box to notice that the gesture is
    // over. The last branch ends it directly, with true for "announce" and false for "drop".
    if (end == QLatin1String("hide"))
        box->hide();
    else if (end == QLatin1String("disable"))
        box->setEnabled(false);
    else if (end == QLatin1String("focus"))
        elsewhere->setFocus(Qt::TabFocusReason);
    else
        box->end_gesture(end == QLatin1String("announce"));

    QVERIFY(!box->in_gesture());
    // findChildren searches the whole tree below the box, so timers of nested widgets are checked
    // as well.
    for (const QTimer *timer : box->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), "the repeat runs on");
    QVERIFY(!box->plus_button->isDown());
    log.entries.removeAll(QStringLiteral("finished")); // a disabled field gives up the focus
    // Read once the gesture is over: it must match the value announced, and still hold after the
    // wait and the late release.
    const int reached = box->value();
    QVERIFY2(log.entries.size() == expected.size(), qPrintable(log.entries.join(' ')));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(log.entries.at(i),
            expected.at(i) == QLatin1String("v*") ? QStringLiteral("v%1").arg(reached) : expected.at(i));

    // The inner box's own key repeat has stopped too.
    QTest::qWait(key ? 300 : 0);
    if (key)
        QTest::simulateEvent(box->spin_box, false, Qt::Key_Up, Qt::NoModifier, QString(), false);
    else
        QTest::mouseRelease(box->plus_button, Qt::LeftButton, {}, centre);
    log.entries.removeAll(QStringLiteral("finished"));
    QCOMPARE(log.entries.size(), expected.size());
    QCOMPARE(box->value(), reached);
}

void TestCustomSpinBox::stored_values_are_shown_past_the_range()
{
    CustomSpinBox box;
    box.setRange(10, 1000);
    QSignalSpy changed(&box, &CustomSpinBox::valueChanged);
    box.blockSignalsInner(true);
    // 1600 lies above the range, so the maximum must give way instead of clamping the value. The
    // value is then at the upper limit, which turns plus off.
    box.show_value(1600);
    QCOMPARE(box.value(), 1600);
    QVERIFY(!box.plus_button->isEnabled());
    box.show_value(4);
    QCOMPARE(box.value(), 4);
    QCOMPARE(box.maximum(), 1000); // back to the field's range, widened below now
    QCOMPARE(box.minimum(), 4);
    // 500 fits the range of 10 to 1000, so the lower limit widened to 4 goes back to 10.
    box.show_value(500);
    QCOMPARE(box.minimum(), 10);
    QCOMPARE(box.maximum(), 1000);
    box.blockSignalsInner(false);
    QCOMPARE(changed.count(), 0);
}

QUORVIN_TEST_MAIN(TestCustomSpinBox)
#include "test_custom_spin_box.moc"
