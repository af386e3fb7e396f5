// Toasts and the loading overlay over a themed window, as the user sees them. With
// QUORVIN_SCREENSHOT_DIR set, each scene is also saved there as PNG for a look by eye
// (tools/shoot-feedback-widgets.sh runs this under a virtual X server).
#include "foundation/loading_overlay.h"
#include "foundation/theme.h"
#include "foundation/toast_notification.h"
#include "foundation/tool_icons.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFrame>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// An id selector in a Qt style sheet matches the object name, so two labels of the same class can
// look different. The label has no parent yet; the layout it is added to hands it to that layout's
// widget.
QLabel *named_label(const QString &text, const char *object_name)
{
    auto *label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

// Returns a panel without a parent, whose buttons belong to it through the layout. The caller has
// to put it in something that owns it, here the scroll area made by dock().
QWidget *tools_panel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    const struct
    {
        const char *text;
        bool checked;
    } tools[] = { { "Éditer / Sélection", true }, { "Prélèvement", false }, { "Plomb", false }, { "Texte", false } };
    for (const auto &tool : tools) {
        auto *button = new QToolButton;
        button->setText(QString::fromUtf8(tool.text));
        button->setCheckable(true);
        button->setChecked(tool.checked);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(32, 32));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The text is decoded before the comparison, as it is for the label. This one button gets
        // an icon; the other three stay text only although their style leaves room for one.
        if (QString::fromUtf8(tool.text) == "Plomb")
            button->setIcon(create_plomb_icon(32));
        layout->addWidget(button);
    }
    layout->addStretch();
    return panel;
}

QWidget *properties_panel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(named_label("1 objet sélectionné", "panelContextLabel"));
    layout->addWidget(named_label("Prélèvement", "panelTitle"));
    auto *section = new QFrame;
    section->setObjectName("panelSection");
    // Built on the section, so what goes into it becomes a child of the frame, not of the panel.
    auto *inner = new QVBoxLayout(section);
    inner->addWidget(named_label("Taille", "panelFieldLabel"));
    auto *size = new QSpinBox;
    size->setValue(20);
    inner->addWidget(size);
    inner->addWidget(named_label("Style de trait", "panelFieldLabel"));
    auto *style = new QComboBox;
    style->addItems({ "Plein", "Tirets", "Pointillés" });
    inner->addWidget(style);
    layout->addWidget(section);
    layout->addWidget(named_label("Couleur et fond", "panelSubtitle"));
    layout->addWidget(new QPushButton("Appliquer"));
    layout->addStretch();
    return panel;
}

QDockWidget *dock(const QString &title, const char *object_name, QWidget *content)
{
    auto *dock = new QDockWidget(title);
    dock->setObjectName(object_name);
    auto *scroll = new QScrollArea;
    // Lets the content follow the dock's width. Without it the panel would keep its own size and
    // be scrolled or leave a gap.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    dock->setWidget(scroll);
    return dock;
}

// The window has no parent, so the caller owns it: the tests keep it in window_ and cleanup()
// deletes it with the tabs, docks and panels it took over.
QMainWindow *make_main_window(const QString &theme)
{
    auto *window = new QMainWindow;
    window->setWindowTitle("Quorvin - Nouveau Projet");
    window->setStyleSheet(get_stylesheet(theme, "Lexend"));
    window->menuBar()->addMenu("Fichier");
    window->menuBar()->addMenu("Édition");
    auto *tabs = new QTabWidget;
    tabs->addTab(new QGraphicsView, "1. Dessin de Plan");
    tabs->addTab(new QGraphicsView, "2. Annotation sur Image");
    tabs->setCurrentIndex(1);
    window->setCentralWidget(tabs);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock("Outils", "ToolsDock", tools_panel()));
    window->addDockWidget(Qt::RightDockWidgetArea, dock("Propriétés", "PropertiesDock", properties_panel()));
    window->statusBar()->showMessage("Prêt");
    // The toast test needs its four stacked toasts to fit inside this height, because it checks
    // that the older ones lie within the window.
    window->resize(1100, 680);
    return window;
}

QString shot_dir()
{
    return qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
}

// With no folder set this does nothing, so the tests run the same without pictures. A failed
// QVERIFY here marks the test as failed but returns from this helper only; the calling test goes
// on.
void save_shot(QWidget *window, const QString &name)
{
    const QString dir = shot_dir();
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(window->grab().save(QDir(dir).filePath(name + ".png")));
    // Under a real window system, also what the screen shows.
    if (QGuiApplication::platformName() == "xcb")
        if (QScreen *screen = window->screen())
            screen->grabWindow(window->winId()).save(QDir(dir).filePath(name + "_screen.png"));
}

} // namespace

class TestVisualFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void toasts_stack_in_the_bottom_right_corner_data();
    void toasts_stack_in_the_bottom_right_corner();
    void overlay_dims_the_whole_window_data();
    void overlay_dims_the_whole_window();

private:
    // Turns null by itself when the window is destroyed, so cleanup() can run after a test that
    // stopped before making one.
    QPointer<QMainWindow> window_;
    // Milliseconds read by the toast manager and the overlay through lambdas that look at this
    // member on each call; adding to it is how a test moves time.
    qint64 fake_now_ = 0;
};

void TestVisualFeedback::initTestCase()
{
    // Nothing sweeps in this test: toasts stay until it removes them.
    ToastManager::get_instance().set_clock([this] { return fake_now_; });
}

// Qt Test calls this after each data row, also a failed one, so every row starts with a window of
// its own. Deleting null is harmless.
void TestVisualFeedback::cleanup()
{
    delete window_.data();
}

void TestVisualFeedback::toasts_stack_in_the_bottom_right_corner_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

void TestVisualFeedback::toasts_stack_in_the_bottom_right_corner()
{
    QFETCH(QString, theme);
    window_ = make_main_window(theme);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));

    ToastManager &toasts = ToastManager::get_instance();
    // Guarded pointers: a toast that vanished during the wait reads as null and fails the check
    // below, where a plain pointer would dangle.
    QList<QPointer<ToastNotification>> shown;
    shown << toasts.show_success("Projet sauvegardé\u00a0: maison_dupont.qvproj", window_);
    shown << toasts.show_error("Impossible d'exporter l'image\u00a0: le disque est plein.", window_);
    shown << toasts.show_warning("Aucun contenu à sauvegarder.", window_);
    shown << toasts.show_info("Session précédente récupérée.", window_);
    // Past the newest toast's entrance, before any toast's time is up.
    QTest::qWait(ToastNotification::ENTRANCE_MS + ToastNotification::GROWTH_DELAY_MS + 150);
    for (const auto &toast : shown)
        QVERIFY(toast && toast->isVisible());

    const QRect area = window_->rect();
    ToastNotification *newest = shown.last();
    QCOMPARE(newest->x() + newest->width(), area.width() - ToastNotification::EDGE_MARGIN);
    QCOMPARE(newest->y() + newest->height(), area.height() - ToastNotification::EDGE_MARGIN);
    // Older toasts above the newest, oldest lowest, right-aligned, none covering another.
    int floor = newest->y();
    // The list is in order of creation, so success comes first, right above the info toast, then
    // error, then warning. After each step floor becomes the top of the toast just checked, and
    // the next must end above it.
    for (int i = 0; i < shown.size() - 1; ++i) {
        const QRect rect = shown.at(i)->geometry();
        QVERIFY2(rect.bottom() < floor, qPrintable(shown.at(i)->message()));
        // QRect::right() is the last pixel column inside, x + width - 1, hence the + 1 before
        // comparing with the margin.
        QCOMPARE(rect.right() + 1, area.width() - ToastManager::STACK_MARGIN);
        QVERIFY(area.contains(rect));
        floor = rect.top();
    }
    save_shot(window_, "toasts_" + theme);
    for (const auto &toast : shown)
        delete toast.data();
}

void TestVisualFeedback::overlay_dims_the_whole_window_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

void TestVisualFeedback::overlay_dims_the_whole_window()
{
    QFETCH(QString, theme);
    window_ = make_main_window(theme);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    // Taken before any overlay exists, as the undimmed reference for the pixel comparison at the
    // end.
    const QImage before = window_->grab().toImage();

    LoadingOverlayManager &overlays = LoadingOverlayManager::get_instance();
    overlays.show(window_, "Export de l'image en cours...", true, 100);
    LoadingOverlay *overlay = overlays.overlay();
    QVERIFY(overlay);
    overlay->set_clock([this] { return fake_now_; });
    // Shown a second time now that the clock is replaced, so the timing starts from fake_now_.
    // Then 40 of 100 steps in 2000 ms leave 60 steps at 50 ms each, 3000 ms, which gives the
    // expected 3 seconds.
    overlays.show(window_, "Export de l'image en cours...", true, 100);
    fake_now_ += 2000;
    overlays.set_progress(40, "Rendu haute résolution...");
    QCOMPARE(overlay->time_text(), QString("Environ 3 secondes"));

    QCOMPARE(overlay->geometry(), window_->rect());
    QVERIFY(overlay->spinner()->is_turning());
    QTest::qWait(100);
    const QImage after = window_->grab().toImage();
    save_shot(window_, "overlay_" + theme);

    // Status bar corner: every channel at 75/255 of what it was.
    const QPoint corner(before.width() - 4, before.height() - 4);
    const QColor plain = before.pixelColor(corner);
    const QColor dimmed = after.pixelColor(corner);
    // A channel of 200 should become 200 * 75 / 255 = 58 in whole numbers; 55 to 61 pass, which
    // leaves room for rounding in the painting.
    QVERIFY2(qAbs(dimmed.red() - plain.red() * 75 / 255) <= 3, qPrintable(plain.name() + " " + dimmed.name()));
    QVERIFY2(qAbs(dimmed.blue() - plain.blue() * 75 / 255) <= 3, qPrintable(plain.name() + " " + dimmed.name()));
    overlays.hide();
}

QUORVIN_TEST_MAIN(TestVisualFeedback)
#include "test_visual_feedback.moc"
