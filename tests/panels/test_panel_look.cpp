// The panels as the inspector sees them: the step spin box, spin and combo boxes and the
// adjustment dock under the application's style sheet, in both themes. With
// QUORVIN_SCREENSHOT_DIR set (tools/shoot-panels.sh) the grabs are also written as PNGs.
#include "annotator/custom_spin_box.h"
#include "foundation/app_settings_manager.h"
#include "panels/image_adjustment_panel.h"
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
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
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

} // namespace

class TestPanelLook : public QObject
{
    Q_OBJECT

private slots:
    void boxes_and_dock_data();
    void boxes_and_dock();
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
    form->addRow(QStringLiteral("Nombre de flèches :"), count_spin);
    auto *at_max = new CustomSpinBox(&dialog);
    at_max->setRange(0, 20);
    at_max->setValue(20);
    form->addRow(QStringLiteral("Au maximum :"), at_max);
    auto *native = new QSpinBox(&dialog);
    native->setRange(0, 100);
    native->setValue(42);
    native->setSuffix(QStringLiteral(" px"));
    form->addRow(QStringLiteral("Épaisseur :"), native);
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

QUORVIN_TEST_MAIN(TestPanelLook)
#include "test_panel_look.moc"
