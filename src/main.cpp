#include "foundation/logger.h"
#include "shell/quorvin_application.h"
#include "shell/startup.h"

int main(int argc, char **argv)
{
    install_terminate_handler();
    setup_logger();
    install_qt_message_handler();
    try {
        return run_application(argc, argv);
    } catch (...) {
        // Only failures outside the start-up's own guard land here (the application object could
        // not be made, or its destruction failed): there is no window left to show them in.
        const UncaughtError error = describe_current_exception(QStringLiteral("Hors de la boucle d'événements"));
        logger().error(QStringLiteral("Une erreur non gérée a provoqué la fermeture."), error.trace);
        exception_hook(error);
        return STARTUP_FAILURE_EXIT_CODE;
    }
}
