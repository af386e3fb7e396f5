/*
 * Deals with autosaves left by windows that ended without saving. The offer goes through the
 * orphan list one name at a time: a refusal discards that autosave, and an acceptance calls the
 * installed launcher or, when none is set, starts this program again with the recovery option. The
 * started process reads that option back from its own arguments.
 */
#include "shell/waiting_sessions.h"

#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "project/project_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace {

WindowLauncher &installed_launcher()
{
    // Built on first use and empty until set_window_launcher fills it; an empty function means
    // "start this program again".
    static WindowLauncher launcher;
    return launcher;
}

bool launch_program_again()
{
    // Only the option is passed, not the name of the session accepted. Being detached, the new
    // window outlives this one.
    return QProcess::startDetached(
        QCoreApplication::applicationFilePath(), { QString::fromLatin1(RECOVER_SESSION_OPTION) });
}

} // namespace

bool started_to_recover_session(const QStringList &arguments)
{
    // The first argument is the program's own path, so it is skipped: a list holding nothing else
    // gives false.
    return arguments.mid(1).contains(QString::fromLatin1(RECOVER_SESSION_OPTION));
}

void set_window_launcher(WindowLauncher launcher)
{
    installed_launcher() = std::move(launcher);
}

void offer_waiting_sessions(ProjectManager &pm)
{
    const QLocale french(QLocale::French, QLocale::France);
    for (const QString &name : pm.orphan_autosave_files()) {
        const QFileInfo file(QDir(pm.app_data_dir()).filePath(name));
        const QString when = french.toString(file.lastModified(), QStringLiteral("dd/MM/yyyy 'à' HH:mm"));
        const bool take = ask_yes_no(pm.dialog_parent(), QStringLiteral("Autre session non enregistrée"),
            QStringLiteral("Une autre fenêtre de Quorvin s'est fermée sans enregistrer son travail (sauvegarde "
                           "automatique du %1). Voulez-vous le récupérer dans une nouvelle fenêtre\u00a0?")
                .arg(when),
            QStringLiteral("yes"), QStringLiteral("Si vous répondez Non, ce travail sera définitivement perdu."));
        // A refusal deletes nothing but this name; the loop then goes on to the next session.
        if (!take) {
            pm.discard_orphan_autosave(name);
            continue;
        }
        const WindowLauncher &launcher = installed_launcher();
        const bool started = launcher ? launcher() : launch_program_again();
        if (started) {
            logger().info(QStringLiteral("Nouvelle fenêtre pour la session non enregistrée %1").arg(name));
        } else {
            // Left for the next start, which offers it again.
            logger().error(QStringLiteral("Impossible d'ouvrir une nouvelle fenêtre pour la session %1").arg(name));
            show_error(pm.dialog_parent(), QStringLiteral("Nouvelle fenêtre impossible"),
                QStringLiteral("La nouvelle fenêtre n'a pas pu être ouverte. La session vous sera proposée de "
                               "nouveau au prochain démarrage de Quorvin."));
        }
    }
}
