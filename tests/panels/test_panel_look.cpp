// The panels as the inspector sees them: the step spin box, spin and combo boxes and the
// adjustment dock under the application's style sheet, in both themes. With
// QUORVIN_SCREENSHOT_DIR set (tools/shoot-panels.sh) the grabs are also written as PNGs.
#include "annotator/annotator_tab.h"
#include "editor/custom_spin_box.h"
#include "foundation/app_settings_manager.h"
#include "panels/image_adjustment_panel.h"
#include "panels/plan_text_properties_panel.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/room_properties_panel.h"
#include "panels/shape_properties_panel.h"
#include "panels/text_properties_panel.h"
#include "panels/zone_properties_panel.h"
#include "plan/plan_drawer_tab.h"
#include "support/colour_contrast.h"
#include "support/dock_look.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void save_shot(const QPixmap &shot, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A photo-like background: a sky-to-floor gradient with a few shapes.
QPixmap fake_photo()
{
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, QColor(120, 170, 220));
    g.setColorAt(1, QColor(150, 110, 70));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(220, 210, 190));
    p.drawRect(200, 180, 500, 300);
    p.setBrush(QColor(90, 60, 40));
    p.drawRect(400, 320, 100, 160);
    return QPixmap::fromImage(image);
}

// Whether the part of the widget holds pixels of more than one colour (an arrow drawn on it).
bool has_drawing(const QImage &image, const QRect &area)
{
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return false;
    const QRgb first = image.pixel(inside.center());
    int different = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            different += image.pixel(x, y) != first;
    return different > 4;
}

// A control that a page of the real window shows disabled, and the widget whose enabled state
// it follows (the step box, for its field and its buttons).
struct DisabledControl
{
    const char *name;
    int tab;
    const char *tool; // the tool whose page shows it; "" for the adjustment dock
    QWidget *(*control)(MainWindow &);
    QWidget *(*owner)(MainWindow &);
};

const DisabledControl DISABLED_CONTROLS[] = {
    { "zone name field", 1, "tool_zone",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->zone_panel->name_edit; }, nullptr },
    { "zone contour button", 1, "tool_zone",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->zone_panel->contour_toggle_button; }, nullptr },
    { "text content field", 1, "tool_text",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->text_panel->content_edit; }, nullptr },
    { "shape size field", 1, "tool_shape",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->shape_panel->size_spin->spin_box; },
        [](MainWindow &w) -> QWidget * { return w.properties_manager->shape_panel->size_spin; } },
    { "shape size step button", 1, "tool_shape",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->shape_panel->size_spin->plus_button; },
        [](MainWindow &w) -> QWidget * { return w.properties_manager->shape_panel->size_spin; } },
    { "sample number field", 1, "tool_prelevement",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->probe_panel->number_edit; }, nullptr },
    { "sample delete button", 1, "tool_prelevement",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->probe_panel->delete_button; }, nullptr },
    { "room name field", 0, "tool_room",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->room_panel->name_edit; }, nullptr },
    { "plan text content field", 0, "tool_plan_text",
        [](MainWindow &w) -> QWidget * { return w.properties_manager->plantext_panel->content_edit; }, nullptr },
    { "black and white check box", 1, "", [](MainWindow &w) -> QWidget * { return w.image_adj_panel->grayscale_check; },
        nullptr },
    { "adjustment reset button", 1, "", [](MainWindow &w) -> QWidget * { return w.image_adj_panel->reset_button; },
        nullptr },
};

// The control as the window draws it: its face and text, and the page around it.
struct ControlLook
{
    DrawnColours drawn;
    QColor page;
};

ControlLook look_of(MainWindow &w, QWidget *control)
{
    const QImage shot = w.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QPoint origin = control->mapTo(&w, QPoint(0, 0));
    const auto in_shot
        = [&](const QRect &local) { return QRect((origin + local.topLeft()) * ratio, local.size() * ratio); };
    // Inside the frame and its rounded corners; a check box by its text alone; a spin box
    // without its native arrows.
    QRect area = control->rect().adjusted(4, 4, -4, -4);
    if (auto *check = qobject_cast<QCheckBox *>(control))
        area = button_text_room(check);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control);
        spin && spin->buttonSymbols() != QAbstractSpinBox::NoButtons)
        area.setRight(area.right() - 32);
    ControlLook look;
    look.drawn = drawn_colours(shot, in_shot(area));
    // The page: a strip just left of the control.
    look.page = drawn_colours(shot, in_shot(QRect(-3, control->height() / 2 - 2, 2, 4))).face;
    return look;
}

} // namespace

class TestPanelLook : public QObject
{
    Q_OBJECT

private slots:
    void boxes_and_dock_data();
    void boxes_and_dock();
    void disabled_controls_read_as_disabled_data();
    void disabled_controls_read_as_disabled();
};

void TestPanelLook::boxes_and_dock_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

void TestPanelLook::boxes_and_dock()
{
    QFETCH(QString, theme);
    MainWindowFixture f;
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    f.window->apply_theme();

    // The adjustment dock beside a background photo (added once the tab's entry rebuilt the scene).
    f.window->tab_bar->setCurrentIndex(1);
    auto *photo = new QGraphicsPixmapItem(fake_photo());
    f.context.scene->addItem(photo);
    f.window->adjustment_dock->show();
    f.window->image_adj_panel->update_state(true);
    f.window->image_adj_panel->set_values({ 1.2, 0.9, false });
    f.window->resize(1100, 700);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->canvas_view->fitInView(photo, Qt::KeepAspectRatio);
    QTest::qWait(50);
    save_shot(f.window->grab(), QStringLiteral("adjustment_dock_%1").arg(theme));

    // A count dialog and the other boxes, as children of the window so its sheet applies.
    QDialog dialog(f.window.get());
    dialog.setWindowTitle(QStringLiteral("Flèches"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout();
    auto *count_spin = new CustomSpinBox(&dialog);
    count_spin->setRange(0, 20);
    count_spin->setValue(1);
    form->addRow(QStringLiteral("Nombre de flèches\u00a0:"), count_spin);
    auto *at_max = new CustomSpinBox(&dialog);
    at_max->setRange(0, 20);
    at_max->setValue(20);
    form->addRow(QStringLiteral("Au maximum :"), at_max);
    auto *native = new QSpinBox(&dialog);
    native->setRange(0, 100);
    native->setValue(42);
    native->setSuffix(QStringLiteral(" px"));
    form->addRow(QStringLiteral("Épaisseur\u00a0:"), native);
    auto *native_off = new QSpinBox(&dialog);
    native_off->setValue(3);
    native_off->setEnabled(false);
    form->addRow(QStringLiteral("Désactivé :"), native_off);
    auto *combo = new QComboBox(&dialog);
    combo->addItems({ QStringLiteral("Plein"), QStringLiteral("Tirets"), QStringLiteral("Pointillés") });
    form->addRow(QStringLiteral("Style de ligne :"), combo);
    auto *combo_off = new QComboBox(&dialog);
    combo_off->addItem(QStringLiteral("Plein"));
    combo_off->setEnabled(false);
    form->addRow(QStringLiteral("Désactivé :"), combo_off);
    auto *fonts = new QFontComboBox(&dialog);
    form->addRow(QStringLiteral("Police :"), fonts);
    auto *check = new QCheckBox(QStringLiteral("Fond de boîte"), &dialog);
    check->setChecked(true);
    form->addRow(QString(), check);
    auto *unchecked = new QCheckBox(QStringLiteral("Afficher le numéro"), &dialog);
    form->addRow(QString(), unchecked);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    layout->addWidget(buttons);
    dialog.resize(420, 360);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(50);
    save_shot(dialog.grab(), QStringLiteral("boxes_%1").arg(theme));

    // Every box shows its arrows.
    const auto arrows_drawn = [](QWidget *box, const QRect &area) { return has_drawing(box->grab().toImage(), area); };
    const QRect right_strip(native->width() - 26, 4, 20, native->height() - 8);
    QVERIFY(arrows_drawn(native, right_strip));
    QVERIFY(arrows_drawn(native_off, QRect(native_off->width() - 26, 4, 20, native_off->height() - 8)));
    QVERIFY(arrows_drawn(combo, QRect(combo->width() - 20, 4, 16, combo->height() - 8)));
    QVERIFY(arrows_drawn(fonts, QRect(fonts->width() - 24, 4, 20, fonts->height() - 8)));
    // The "−" and "+" glyphs stand out from their buttons.
    QVERIFY(arrows_drawn(count_spin->plus_button, QRect(10, 6, 22, 16)));
    QVERIFY(arrows_drawn(count_spin->minus_button, QRect(10, 6, 22, 16)));
}

void TestPanelLook::disabled_controls_read_as_disabled_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("row");
    for (const char *theme : { "dark", "light" }) {
        for (int row = 0; row < int(std::size(DISABLED_CONTROLS)); ++row)
            QTest::addRow("%s, %s", theme, DISABLED_CONTROLS[row].name) << QString::fromLatin1(theme) << row;
    }
}

// A control the page cannot use is drawn fainter than the same control live: its text stands
// out clearly less from its face (still legible), and its face no more from the page.
void TestPanelLook::disabled_controls_read_as_disabled()
{
    QFETCH(QString, theme);
    QFETCH(int, row);
    const DisabledControl &control = DISABLED_CONTROLS[row];
    MainWindowFixture f;
    MainWindow &w = *f.window;
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    w.apply_theme();
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.tab_bar->setCurrentIndex(control.tab);
    const QString tool = QString::fromLatin1(control.tool);
    if (tool.isEmpty()) {
        // No photo: the adjustments have nothing to act on.
        w.adjustment_dock->show();
        w.adjustment_dock->raise();
    } else if (control.tab == 1) {
        QToolButton *button = w.annotator_tab_widget->tool_buttons.value(tool);
        QVERIFY(button);
        button->click();
    } else {
        w.plan_drawer_tab_widget->on_tool_changed(tool);
    }
    PropertiesManager &m = *w.properties_manager;
    if (m.anim_group && m.anim_group->state() == QAbstractAnimation::Running)
        m.anim_group->setCurrentTime(m.anim_group->duration());
    QWidget *widget = control.control(w);
    QWidget *owner = control.owner ? control.owner(w) : widget;
    QVERIFY(widget && owner);
    QTRY_VERIFY(widget->isVisible());
    // The page settles over a few layout passes.
    static_cast<void>(QTest::qWaitFor([&m] { return containers_squeezed(&m).isEmpty(); }));
    QVERIFY(!widget->isEnabled());
    // Seen on screen: a tall page scrolls its lower sections into view once laid out.
    const auto scrolled_into_view = [widget] {
        for (QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(outer))
                scroll->ensureWidgetVisible(widget, 0, 0);
        }
        return widget->visibleRegion().boundingRect() == widget->rect();
    };
    QTRY_VERIFY(scrolled_into_view());
    // A text to read in an empty field.
    if (auto *line = qobject_cast<QLineEdit *>(widget); line && line->text().isEmpty())
        line->setText(QStringLiteral("Cuisine"));
    if (auto *text = qobject_cast<QPlainTextEdit *>(widget); text && text->toPlainText().isEmpty())
        text->setPlainText(QStringLiteral("Cuisine"));
    QTest::qWait(20);
    const ControlLook off = look_of(w, widget);
    save_shot(
        w.grab(), QStringLiteral("disabled_%1_%2").arg(theme, QString::fromLatin1(control.name).replace(' ', '_')));
    owner->setEnabled(true);
    QVERIFY(widget->isEnabled());
    QTest::qWait(20);
    const ControlLook on = look_of(w, widget);

    const double text_on = contrast(on.drawn.ink, on.drawn.face);
    const double text_off = contrast(off.drawn.ink, off.drawn.face);
    const QString seen = QStringLiteral("live text %1 on %2 (%3), disabled text %4 on %5 (%6), page %7")
                             .arg(on.drawn.ink.name(), on.drawn.face.name())
                             .arg(text_on, 0, 'f', 2)
                             .arg(off.drawn.ink.name(), off.drawn.face.name())
                             .arg(text_off, 0, 'f', 2)
                             .arg(off.page.name());
    QVERIFY2(text_off * 1.8 <= text_on, qPrintable(seen));
    QVERIFY2(text_off >= 1.6, qPrintable(seen));
    if (!qobject_cast<QCheckBox *>(widget)) {
        QVERIFY2(contrast(off.drawn.face, off.page) <= contrast(on.drawn.face, on.page) + 0.05, qPrintable(seen));
    }
}

QUORVIN_TEST_MAIN(TestPanelLook)
#include "test_panel_look.moc"
