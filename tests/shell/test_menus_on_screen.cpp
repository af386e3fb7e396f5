// The menus and keys checked on the real program as the inspector uses them: open a project
// named on the command line, rotate its photo from the annotation tab's "Image" menu, save
// it under a new name with Ctrl+S, close, and find the rotated photo again after a restart.
// Drives the `quorvin` binary on a virtual X display of its own (Xvfb) with real input (xdotool).
// With QUORVIN_SCREENSHOT_DIR set, every menu of both tabs is also grabbed in both themes.

#include "foundation/json.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "support/test_registry.h"
#include "support/x_display_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace {

// A start on a loaded machine (fonts, the window, the project's load) may take a while; so may
// a step of the interface there. Every wait ends as soon as its condition holds.
constexpr int START_WAIT_MS = 90000;
constexpr int STEP_WAIT_MS = 30000;

// Wide and of a colour the interface never uses, so it is easy to find on the screen.
constexpr int PHOTO_WIDTH = 240;
constexpr int PHOTO_HEIGHT = 120;
const QColor PHOTO_COLOR(255, 0, 255);

// The walks to each menu: "Fichier", "Plan", "Aide et Options"; "Fichier", "Édition", "Image",
// "Aide et Options".
const QList<int> PLAN_MENUS { 0, 1, -1 };
const QList<int> ANNOTATION_MENUS { 0, 1, 2, -1 };

QImage photo()
{
    QImage image(PHOTO_WIDTH, PHOTO_HEIGHT, QImage::Format_RGBA8888);
    image.fill(PHOTO_COLOR);
    // A dark corner tells a rotation from a mirror.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixelColor(x, y, Qt::black);
    return image;
}

// The bounding box of the photo's colour on the screen.
QRect photo_on_screen(const QImage &screen)
{
    QRect box;
    for (int y = 0; y < screen.height(); y += 2) {
        for (int x = 0; x < screen.width(); x += 2) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() > 230 && c.blue() > 230 && c.green() < 40)
                box |= QRect(x, y, 2, 2);
        }
    }
    return box;
}

} // namespace

class TestMenusOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rotate_save_and_reopen();

private:
    void start(QProcess &process, const QStringList &arguments);
    QString wait_for_main_window(QProcess &process, const QString &title_pattern);
    // Clicks along the tab bar until the annotation tab shows (the menu bar changes).
    bool click_annotation_tab(const QString &window);
    // True once the menu bar differs from `before`, waiting up to timeout_ms.
    bool menu_bar_changes(const QString &window, const QImage &before, int timeout_ms) const;
    // Where the window lies on the screen (the restored geometry decides), and a part of the
    // screen from its top-left corner.
    QPoint window_origin(const QString &window) const;
    QImage window_part(const QString &window, const QSize &size) const;
    QImage menu_bar(const QString &window) const;
    // Opens the first menu with a click, then walks `steps` menus to the right (to the left
    // when negative; the walk wraps around). The walk never crosses the bar's plain action,
    // which would end the menu bar's keyboard mode.
    void open_menu(const QString &window, int steps);
    // Grabs the menus reached by each walk.
    void grab_menus(const QString &window, const QString &name, const QList<int> &walks);
    void toggle_theme(const QString &window);
    bool close_and_wait(QProcess &process, const QString &window);

    XDisplaySession m_x;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_appdata;
    QString m_home;
    QString m_shots;
};

void TestMenusOnScreen::initTestCase()
{
    const QString missing = XDisplaySession::missing_tool();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing + QStringLiteral(" is needed (tools/install-deps.sh installs it)")));
    QVERIFY2(!quorvin_binary_path().isEmpty(), "the quorvin binary was not found");
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_appdata = m_root->filePath(QStringLiteral("appdata"));
    m_home = m_root->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_appdata) && QDir().mkpath(m_home));
    m_shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!m_shots.isEmpty())
        QVERIFY(QDir().mkpath(m_shots));
    QVERIFY2(m_x.start(), "Xvfb did not report its display");
}

void TestMenusOnScreen::cleanupTestCase()
{
    m_x.stop();
}

void TestMenusOnScreen::start(QProcess &process, const QStringList &arguments)
{
    QVERIFY2(
        m_x.start_program(process, arguments, m_appdata, m_home), qPrintable(XDisplaySession::program_report(process)));
}

QString TestMenusOnScreen::wait_for_main_window(QProcess &process, const QString &title_pattern)
{
    const QString window = m_x.wait_for_window(title_pattern, START_WAIT_MS, &process);
    if (window.isEmpty())
        qWarning("%s", qPrintable(XDisplaySession::program_report(process)));
    // The splash fades out over the window a moment after it shows.
    else if (!m_x.wait_for_no_window(QStringLiteral("^Quorvin$"), STEP_WAIT_MS))
        qWarning("the splash screen stayed");
    return window;
}

QPoint TestMenusOnScreen::window_origin(const QString &window) const
{
    // "Window 123\n  Position: 0,20 (screen: 0)\n  Geometry: 1280x720"
    const QString geometry = m_x.xdotool({ QStringLiteral("getwindowgeometry"), window });
    const qsizetype at = geometry.indexOf(QStringLiteral("Position: "));
    if (at < 0)
        return {};
    const QStringList xy = geometry.mid(at + 10).section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
    return xy.size() == 2 ? QPoint(xy.at(0).toInt(), xy.at(1).toInt()) : QPoint();
}

QImage TestMenusOnScreen::window_part(const QString &window, const QSize &size) const
{
    return m_x.grab_screen().copy(QRect(window_origin(window), size));
}

QImage TestMenusOnScreen::menu_bar(const QString &window) const
{
    return window_part(window, QSize(700, 24));
}

bool TestMenusOnScreen::menu_bar_changes(const QString &window, const QImage &before, int timeout_ms) const
{
    QElapsedTimer clock;
    clock.start();
    do {
        QTest::qWait(300);
        if (menu_bar(window) != before)
            return true;
    } while (clock.elapsed() < timeout_ms);
    return false;
}

bool TestMenusOnScreen::click_annotation_tab(const QString &window)
{
    const QImage before = menu_bar(window);
    // The two tabs share the width of the central area, the second on its right half; the
    // docks' widths decide where that lies, so a few places along the tab row are tried. A
    // slow switch is waited for before the next place: a click there is harmless anyway.
    for (const int x : { 820, 760, 880, 700, 940 }) {
        m_x.click(window, x, 52);
        if (menu_bar_changes(window, before, 5000))
            return true;
    }
    return false;
}

void TestMenusOnScreen::open_menu(const QString &window, int steps)
{
    m_x.focus(window);
    m_x.click(window, 25, 10);
    for (int i = 0; i < std::abs(steps); ++i)
        m_x.key_press(steps > 0 ? QStringLiteral("Right") : QStringLiteral("Left"));
    QTest::qWait(300);
}

void TestMenusOnScreen::grab_menus(const QString &window, const QString &name, const QList<int> &walks)
{
    if (m_shots.isEmpty())
        return;
    for (qsizetype i = 0; i < walks.size(); ++i) {
        open_menu(window, walks.at(i));
        const QImage screen = window_part(window, QSize(900, 620));
        QVERIFY(!screen.isNull());
        QVERIFY(screen.save(QDir(m_shots).filePath(QStringLiteral("%1_%2.png").arg(name).arg(i))));
        m_x.key_press(QStringLiteral("Escape"));
        m_x.key_press(QStringLiteral("Escape"));
    }
}

void TestMenusOnScreen::toggle_theme(const QString &window)
{
    // "Aide et Options" is the last menu: left of the first one.
    open_menu(window, -1);
    m_x.key_press(QStringLiteral("Down"));
    m_x.key_press(QStringLiteral("Return"));
    QTest::qWait(800);
}

bool TestMenusOnScreen::close_and_wait(QProcess &process, const QString &window)
{
    if (!m_x.request_close(window))
        return false;
    return process.waitForFinished(START_WAIT_MS) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

void TestMenusOnScreen::rotate_save_and_reopen()
{
    // The project, written by the program's own writer: the photo and three samples.
    const QString photo_path = m_root->filePath(QStringLiteral("photo.png"));
    QVERIFY(photo().save(photo_path));
    const QString project = m_root->filePath(QStringLiteral("maison.qvproj"));
    {
        const QString writer_data = m_root->filePath(QStringLiteral("writer"));
        QVERIFY(QDir().mkpath(writer_data));
        qputenv("APPDATA", writer_data.toLocal8Bit());
        ProjectManager writer;
        writer.set_current_image_path(photo_path);
        for (int i = 1; i <= 3; ++i) {
            Json sample = Json::object();
            sample["id"] = QStringLiteral("a1b2c3d4-0000-4000-8000-00000000000%1").arg(i).toStdString();
            sample["number"] = std::to_string(i);
            sample["start_pos"] = Json::array({ 40.0 * i, 30.0 });
            sample["end_positions"] = Json::array({ Json::array({ 40.0 * i + 10, 90.0 }) });
            writer.add_annotation(make_annotation_record("annotation", sample));
        }
        QVERIFY(writer.perform_save(project));
    }

    QProcess first;
    start(first, { project });
    QString window = wait_for_main_window(first, QStringLiteral("^Quorvin - maison\\.qvproj$"));
    QVERIFY2(!window.isEmpty(), "the project named on the command line did not open");
    QTest::qWait(1500);
    grab_menus(window, QStringLiteral("dark_plan"), PLAN_MENUS);
    QVERIFY2(click_annotation_tab(window), "the annotation tab did not show");
    const QImage annotation_bar = menu_bar(window);
    grab_menus(window, QStringLiteral("dark_annotation"), ANNOTATION_MENUS);

    // "Image" is the third menu of the annotation tab; its sixth line, after the adjustment
    // panel, the crop tool and the fit, is the right rotation.
    open_menu(window, 2);
    for (int i = 0; i < 3; ++i)
        m_x.key_press(QStringLiteral("Down"));
    m_x.key_press(QStringLiteral("Return"));
    QVERIFY2(!m_x.wait_for_window(QStringLiteral("^Quorvin - maison\\.qvproj\\*$"), STEP_WAIT_MS, &first).isEmpty(),
        qPrintable(QStringLiteral("the rotation did not mark the project unsaved; ")
            + XDisplaySession::program_report(first)));

    const QString saved = m_root->filePath(QStringLiteral("tourne.qvproj"));
    m_x.focus(window);
    m_x.key_press(QStringLiteral("ctrl+s"));
    const QString dialog = m_x.wait_for_window(QStringLiteral("^Enregistrer le projet sous"), STEP_WAIT_MS, &first);
    QVERIFY2(!dialog.isEmpty(),
        qPrintable(QStringLiteral("Ctrl+S showed no save dialog; ") + XDisplaySession::program_report(first)));
    m_x.focus(dialog);
    m_x.xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), saved });
    m_x.key_press(QStringLiteral("Return"));
    QVERIFY2(!m_x.wait_for_window(QStringLiteral("^Quorvin - tourne\\.qvproj$"), STEP_WAIT_MS, &first).isEmpty(),
        qPrintable(
            QStringLiteral("the saved name did not reach the title; ") + XDisplaySession::program_report(first)));
    QVERIFY(QFileInfo::exists(saved));
    // Saved work closes without a question.
    QVERIFY2(close_and_wait(first, window), qPrintable(XDisplaySession::program_report(first)));

    // The file holds the photo turned a quarter to the right: the dark corner top right.
    {
        qputenv("APPDATA", m_root->filePath(QStringLiteral("writer")).toLocal8Bit());
        ProjectManager reader;
        QVERIFY(reader.validate_and_open_project(saved));
        const QImage image = QImage(reader.current_image_path());
        QCOMPARE(image.size(), QSize(PHOTO_HEIGHT, PHOTO_WIDTH));
        QCOMPARE(image.pixelColor(PHOTO_HEIGHT - 5, 5), QColor(Qt::black));
        QCOMPARE(image.pixelColor(5, 5), PHOTO_COLOR);
        QCOMPARE(reader.annotations().size(), std::size_t(3));
    }

    // The restart on the saved file: its name without star, and the tall photo on screen.
    QProcess second;
    start(second, { saved });
    window = wait_for_main_window(second, QStringLiteral("^Quorvin - tourne\\.qvproj$"));
    QVERIFY2(!window.isEmpty(), "the saved project did not open again");
    // It comes back on the tab it was closed on: the annotation tab's menus.
    m_x.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("640"),
        QStringLiteral("400") });
    QElapsedTimer clock;
    clock.start();
    while (menu_bar(window) != annotation_bar && clock.elapsed() < STEP_WAIT_MS)
        QTest::qWait(300);
    QVERIFY2(menu_bar(window) == annotation_bar, "the restart did not come back on the annotation tab");
    // The photo is painted a moment after the tab shows.
    QRect shown;
    clock.restart();
    do {
        shown = photo_on_screen(m_x.grab_screen());
        if (shown.height() > shown.width() * 3 / 2)
            break;
        QTest::qWait(300);
    } while (clock.elapsed() < STEP_WAIT_MS);
    QVERIFY2(shown.height() > shown.width() * 3 / 2,
        qPrintable(QStringLiteral("photo shown at %1x%2").arg(shown.width()).arg(shown.height())));
    if (!m_shots.isEmpty()) {
        m_x.grab_screen().save(QDir(m_shots).filePath(QStringLiteral("reopened.png")));
        toggle_theme(window);
        grab_menus(window, QStringLiteral("light_annotation"), ANNOTATION_MENUS);
        const QImage before = menu_bar(window);
        m_x.click(window, 420, 52);
        QTest::qWait(500);
        QVERIFY2(menu_bar(window) != before, "the plan tab did not show");
        grab_menus(window, QStringLiteral("light_plan"), PLAN_MENUS);
    }
    QVERIFY(m_x.wait_for_window(QStringLiteral("\\*$"), 500).isEmpty());
    QVERIFY2(close_and_wait(second, window), qPrintable(XDisplaySession::program_report(second)));
}

QUORVIN_TEST_MAIN(TestMenusOnScreen)
#include "test_menus_on_screen.moc"
