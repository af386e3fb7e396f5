#include "foundation/logger.h"

int main()
{
    setup_logger();
    install_qt_message_handler();
    logger().info(QStringLiteral("Quorvin : démarrage"));
    return 0;
}
