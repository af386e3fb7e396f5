#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AnimatedSplash;
class MainWindow;
struct UncaughtError;

// The application font when the carried fonts cannot be loaded.
inline constexpr char FALLBACK_FONT_FAMILY[] = "Segoe UI";
inline constexpr int APPLICATION_FONT_POINT_SIZE = 10;
// Where the application family has no glyph for an emoji ("💡" of the error box), the
// colour emoji font of Windows, else the one of Debian (fonts-noto-color-emoji).
inline constexpr const char *EMOJI_FONT_FAMILIES[] = { "Segoe UI Emoji", "Noto Color Emoji" };
// From the 100 % step: the command-line project opens, then the splash fades.
inline constexpr int COMMAND_LINE_OPEN_DELAY_MS = 100;
inline constexpr int SPLASH_CLOSE_DELAY_MS = 500;
inline constexpr int COMMAND_LINE_STATUS_MS = 2000;
// Exit code of a start-up that failed.
inline constexpr int STARTUP_FAILURE_EXIT_CODE = 1;

// "Lexend-Regular.ttf" then "Lexend-Bold.ttf" in the carried fonts folder.
QStringList default_font_files();

// Adds each existing file to the font database in turn; the first one that loads and names a
// family gives the family, so the bold file serves when the regular one is missing. The
// application font becomes that family ("Segoe UI" when none loaded) at 10 points, with
// EMOJI_FONT_FAMILIES as its substitutes. Returns the family.
QString load_application_fonts(const QStringList &font_files);

// The project to open: among the arguments after the program's name, the first that does not
// begin with "--" (a single dash is a path). Later arguments are ignored.
std::optional<QString> command_line_project_path(const QStringList &arguments);

// The splash image: "splash.png" in the resource folder, else in its "resources" folder; a
// null pixmap when neither loads.
QPixmap load_splash_logo();

// "resources/icon.ico" as the application's window icon; false (nothing changed) when missing.
bool apply_window_icon();

// What the start-up builds and runs; tests replace the window factory and skip the loop.
struct StartupOptions
{
    // The command line, program name first.
    QStringList arguments;
    // The fonts to load; default_font_files() when unset.
    std::optional<QStringList> font_files;
    // Builds the main window with the chosen font family; a plain MainWindow when unset.
    std::function<std::unique_ptr<MainWindow>(const QString &font_family)> create_main_window;
    bool run_event_loop = true;
};

// The entry sequence after the application object exists: splash, logo, fonts, icon, the
// progress steps with the main window's construction, the splash's fade, the delayed
// command-line opening and the event loop. Interface thread.
class StartupSequence : public QObject
{
    Q_OBJECT

public:
    explicit StartupSequence(StartupOptions options);
    ~StartupSequence() override;

    // Runs everything up to the 100 % step and schedules the splash's close and the
    // command-line opening. False after a failure, which has been reported (splash closed at
    // once, logged, the "Erreur Critique" box); the caller then exits with code 1.
    bool start();
    // The event loop's result (without the loop: 0). Call after a successful start.
    int exec();

    MainWindow *main_window() const { return _main_window.get(); }
    AnimatedSplash *splash() const;
    const QString &font_family() const { return _font_family; }
    const std::optional<QString> &project_path() const { return _project_path; }

private:
    void _run_steps();
    void close_splash();
    void open_delayed_project();
    void _report_failure(const UncaughtError &error);

    StartupOptions _options;
    QPointer<AnimatedSplash> _splash;
    std::unique_ptr<MainWindow> _main_window;
    QString _font_family;
    std::optional<QString> _project_path;
};

// Starts and runs the sequence: the loop's result, or 1 when the start-up failed.
int run_startup(StartupOptions options);

// main's body once the logger is set up: application object, sequence, loop. Returns the exit
// code: the loop's result, or 1 when the start-up failed.
int run_application(int &argc, char **argv);
