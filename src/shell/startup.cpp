/*
 * Takes the application from process entry to a shown main window, with a splash covering the
 * wait. run_application prepares Qt and passes the arguments to run_startup, whose StartupSequence
 * does its work in start() and enters the event loop afterwards in exec(). Events are pumped
 * between the steps so that the splash can repaint; closing it and opening a project are left to
 * timers. An exception that leaves the steps ends in start(), which reports it and returns false.
 */
#include "shell/startup.h"

#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/user_errors.h"
#include "shell/qt_translations.h"
#include "shell/quorvin_application.h"
#include "shell/resource_path.h"
#include "shell/splash_screen.h"
#include "shell/ui_main_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>

namespace {

const QString FAILURE_OPERATION = QStringLiteral("le fonctionnement de l'application");
const QString FAILURE_TITLE = QStringLiteral("Erreur Critique");

// The event loop is not yet running during the steps, so without this call the splash could not
// repaint between them. Slots can run inside it, which is why the splash pointer is tested again
// afterwards.
void process_events()
{
    QCoreApplication::processEvents();
}

} // namespace

QStringList default_font_files()
{
    return { resource_path(QStringLiteral("resources/fonts/Lexend-Regular.ttf")),
        resource_path(QStringLiteral("resources/fonts/Lexend-Bold.ttf")) };
}

QString load_application_fonts(const QStringList &font_files)
{
    QString family = QString::fromUtf8(FALLBACK_FONT_FAMILY);
    bool found = false;
    for (const QString &file : font_files) {
        if (!QFileInfo::exists(file))
            continue;
        const int id = QFontDatabase::addApplicationFont(file);
        // Registration comes before this test, so the bold file still joins the database after the
        // regular one has given the family.
        if (found || id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            family = families.front();
            found = true;
        }
    }
    QStringList emoji_families;
    for (const char *emoji_family : EMOJI_FONT_FAMILIES)
        emoji_families << QString::fromUtf8(emoji_family);
    // Substitutes are stored per family name, so they can only be added once the family is
    // settled.
    QFont::insertSubstitutions(family, emoji_families);
    QFont font(family);
    font.setPointSize(APPLICATION_FONT_POINT_SIZE);
    QApplication::setFont(font);
    return family;
}

std::optional<QString> command_line_project_path(const QStringList &arguments)
{
    // Index 0 is the program name. For "app --verbose -x b" the result is "-x", since only the
    // double dash is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).startsWith(QStringLiteral("--")))
            return arguments.at(i);
    }
    return std::nullopt;
}

QPixmap load_splash_logo()
{
    QString path = resource_path(QStringLiteral("splash.png"));
    // The second location is tried only when the first file does not exist; a first file that
    // exists but cannot be decoded gives a null pixmap.
    if (!QFileInfo::exists(path))
        path = resource_path(QStringLiteral("resources/splash.png"));
    if (!QFileInfo::exists(path))
        return QPixmap();
    return QPixmap(path);
}

bool apply_window_icon()
{
    const QString path = resource_path(QStringLiteral("resources/icon.ico"));
    if (!QFileInfo::exists(path))
        return false;
    const QIcon icon(path);
    if (icon.isNull())
        return false;
    QApplication::setWindowIcon(icon);
    return true;
}

StartupSequence::StartupSequence(StartupOptions options)
    : _options(std::move(options))
    , _font_family(QString::fromUtf8(FALLBACK_FONT_FAMILY))
{ }

StartupSequence::~StartupSequence()
{
    // A splash that finished its fade has deleted itself and so cleared this pointer. Otherwise it
    // has no parent to delete it, and it must go here.
    if (_splash)
        delete _splash.data();
}

AnimatedSplash *StartupSequence::splash() const
{
    return _splash.data();
}

bool StartupSequence::start()
{
    try {
        _run_steps();
        return true;
    } catch (...) {
        _report_failure(describe_current_exception(QStringLiteral("Pendant le démarrage")));
        if (_main_window) {
            // A window built before the failure must not run its close sequence (save question).
            _main_window->hide();
        }
        return false;
    }
}

void StartupSequence::_run_steps()
{
    logger().debug(QStringLiteral("Mode tactile désactivé temporairement"));

    _splash = new AnimatedSplash();
    // The splash stays on top: every box of the start-up (the recovery question, its error,
    // the question before the command line's project) must open over it.
    set_startup_cover(_splash);
    _splash->show();
    _splash->raise();
    _splash->activateWindow();
    process_events();

    try {
        const QPixmap logo = load_splash_logo();
        if (!logo.isNull())
            _splash->set_logo(logo);
    } catch (...) {
        // The initials stay.
    }
    process_events();

    // Fonts come before the main window because its construction receives the family chosen here.
    _font_family = load_application_fonts(_options.font_files.value_or(default_font_files()));
    apply_window_icon();
    process_events();

    const auto step = [this](int progress, const QString &message) {
        if (_splash)
            _splash->set_progress(progress, message);
        process_events();
    };

    const QString first_message = QStringLiteral("Initialisation…");
    if (_splash) {
        _splash->set_progress(5, first_message);
        _splash->show_with_fade(first_message);
    }
    step(15, QStringLiteral("Chargement des ressources…"));
    step(50, QStringLiteral("Création de la fenêtre principale…"));
    step(70, QStringLiteral("Initialisation de l'interface…"));
    // No step is reported during construction, so the bar rests at 70 until it returns.
    _main_window = _options.create_main_window ? _options.create_main_window(_font_family)
                                               : std::make_unique<MainWindow>(_font_family);
    // A factory may return null; throwing sends that case through the same report as other
    // failures.
    if (!_main_window)
        throw std::runtime_error("La fenêtre principale n'a pas pu être créée");
    step(90, QStringLiteral("Finalisation…"));
    _main_window->show();
    // Keeps "Prêt !" in sight until the fade, also where no window manager honours stay-on-top.
    if (_splash)
        _splash->raise();
    process_events();
    step(100, QStringLiteral("Prêt\u00a0!"));
    // Both timers are bound to this object, so they are dropped if it is destroyed first. The
    // project (100 ms) is due before the fade (500 ms), and a modal box raised by the opening
    // makes close_splash wait.
    QTimer::singleShot(SPLASH_CLOSE_DELAY_MS, this, &StartupSequence::close_splash);

    _project_path = command_line_project_path(_options.arguments);
    if (_project_path)
        QTimer::singleShot(COMMAND_LINE_OPEN_DELAY_MS, this, &StartupSequence::open_delayed_project);
}

void StartupSequence::close_splash()
{
    if (!_splash || !_splash->isVisible())
        return;
    // A box open over the splash would go with it: the fade waits until it is answered.
    if (QApplication::activeModalWidget()) {
        // Tries again every 500 ms: if the box is answered 1.2 s after the first attempt, the fade
        // starts at about 1.5 s.
        QTimer::singleShot(SPLASH_CLOSE_DELAY_MS, this, &StartupSequence::close_splash);
        return;
    }
    // Boxes opened from now on open over their own windows.
    set_startup_cover(nullptr);
    _splash->fade_and_close();
}

void StartupSequence::open_delayed_project()
{
    if (!_main_window || !_project_path)
        return;
    if (_main_window->open_project_path(*_project_path)) {
        _main_window->statusBar()->showMessage(
            QStringLiteral("Projet ouvert\u00a0: %1").arg(QFileInfo(*_project_path).fileName()),
            COMMAND_LINE_STATUS_MS);
    }
}

void StartupSequence::_report_failure(const UncaughtError &error)
{
    // The splash goes first so that it cannot cover the error box. The log entry also precedes the
    // box, so the failure is recorded even if showing it throws.
    if (_splash)
        _splash->force_close();
    logger().error(QStringLiteral("Une erreur non gérée a provoqué la fermeture."), error.trace);
    try {
        const UserError user_error
            = error.exception ? UserError::from_exception_ptr(error.exception) : UserError::from_message(error.message);
        show_user_friendly_error(nullptr, user_error, FAILURE_OPERATION, FAILURE_TITLE);
    } catch (...) {
        // Nothing more can be shown; the log holds the failure.
    }
}

int StartupSequence::exec()
{
    if (!_options.run_event_loop)
        return 0;
    return QApplication::exec();
}

int run_application(int &argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrevik"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvin"));
    // Qt requires the rounding policy to be set before the application object is created.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QuorvinApplication app(argc, argv);
    install_qt_translations();
    // Backgrounds up to 10000 x 10000 RGBA must decode.
    QImageReader::setAllocationLimit(1024);

    StartupOptions options;
    options.arguments = QCoreApplication::arguments();
    return run_startup(std::move(options));
}

int run_startup(StartupOptions options)
{
    // The sequence lives on this stack frame through the whole event loop, and its windows are
    // destroyed on return, while the caller's application object still exists.
    StartupSequence sequence(std::move(options));
    if (!sequence.start())
        return STARTUP_FAILURE_EXIT_CODE;
    return sequence.exec();
}

#include "moc_startup.cpp"
