// The main window's close sequence: the save question, the wait for a running export, then the
// clean-ups that let the process end with nothing left behind.
#include "annotator/view_manager.h"
#include "editor/spin_gesture.h"
#include "foundation/app_settings_manager.h"
#include "foundation/debounce_manager.h"
#include "foundation/logger.h"
#include "foundation/toast_notification.h"
#include "project/image_cache_manager.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "shell/ui_manager.h"
#include "shell/update_manager.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <exception>
#include <functional>

namespace {

QString current_error_text()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

// Runs one clean-up step; its failure is logged and the close goes on.
void guarded(LogLevel level, const QString &failure_text, const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
        const QString message = failure_text.arg(current_error_text());
        if (level == LogLevel::Debug)
            logger().debug(message);
        else
            logger().warning(message);
    }
}

} // namespace

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (_closing) {
        // The sequence already ran (a second close request, or the application quitting).
        event->accept();
        return;
    }
    ProjectManager *pm = context->project_manager.get();
    if (!pm->work_is_saved()) {
        switch (pm->_prompt_save_changes()) {
        case ProjectManager::SaveChoice::Save:
            if (!pm->save_project()) {
                event->ignore();
                return;
            }
            break;
        case ProjectManager::SaveChoice::Cancel:
            event->ignore();
            return;
        case ProjectManager::SaveChoice::Discard:
            break;
        }
    }
    _closing = true;
    // The question is answered: a field still held keeps back a step the project never took.
    drop_held_gestures(this);
    // Neither the update check nor its download outlives the window.
    guarded(LogLevel::Warning, QStringLiteral("Erreur lors de l'arrêt de la mise à jour: %1"),
        [this] { context->update_manager->shutdown(); });
    _wait_for_export_worker();
    _run_close_cleanups();
    event->accept();
}

void MainWindow::_wait_for_export_worker()
{
    ProjectManager *pm = context->project_manager.get();
    QMutexLocker lock(&pm->_export_worker_lock);
    QThread *worker = pm->export_worker.data();
    if (!worker || !worker->isRunning())
        return;
    logger().info(QStringLiteral("Arrêt du thread d'export en cours..."));
    // The PNG being written must be complete: wait as long as it takes, never stop it by force.
    if (!worker->wait(QDeadlineTimer(EXPORT_WAIT_WARNING_MS))) {
        logger().warning(QStringLiteral("Timeout lors de l'attente de la fin du thread d'export"));
        worker->wait();
    }
    worker->deleteLater();
    pm->export_worker = nullptr;
}

void MainWindow::_run_close_cleanups()
{
    guarded(LogLevel::Debug, QStringLiteral("Erreur lors du nettoyage du timer de toast: %1"), [this] {
        QTimer *timer = context->toast_manager->cleanup_timer();
        if (timer->isActive())
            timer->stop();
        timer->deleteLater();
    });
    guarded(LogLevel::Warning, QStringLiteral("Erreur lors du nettoyage des debounces: %1"),
        [] { DebounceManager::get_instance().cleanup(); });
    guarded(LogLevel::Warning, QStringLiteral("Erreur lors de la déconnexion des signaux: %1"),
        [this] { context->_disconnect_project_manager_signals(); });
    guarded(LogLevel::Warning, QStringLiteral("Erreur lors du nettoyage de UIManager: %1"), [this] {
        if (context->ui_manager)
            context->ui_manager->cleanup(true);
    });
    guarded(LogLevel::Warning, QStringLiteral("Erreur lors du nettoyage du ViewManager: %1"), [this] {
        if (context->view_manager)
            context->view_manager->cleanup();
    });
    guarded(LogLevel::Warning, QStringLiteral("Erreur lors du nettoyage du cache d'images: %1"),
        [] { ImageCacheManager::get_instance().clear(); });

    ProjectManager *pm = context->project_manager.get();
    pm->clear_autosave_file();
    pm->cleanup_old_temp_files(0);
    _save_geometry_and_state();
    context->settings_manager->flush();
}
