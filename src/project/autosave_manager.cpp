#include "project/autosave_manager.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "project/project_io.h"
#include "project/project_manager.h"

#include <QTimer>

AutosaveManager::AutosaveManager(ProjectManager *project_manager_, QObject *timer_owner, QObject *parent)
    : QObject(parent)
    , project_manager(project_manager_)
{
    auto *made = new QTimer(timer_owner ? timer_owner : this);
    made->setInterval(AUTOSAVE_INTERVAL_MS);
    made->setSingleShot(false);
    connect(made, &QTimer::timeout, this, &AutosaveManager::_trigger_autosave);
    timer = made;
}

AutosaveManager::~AutosaveManager()
{
    // A timer owned by the window would otherwise keep running without anyone to serve.
    if (timer && timer->parent() != this)
        timer->stop();
}

void AutosaveManager::start()
{
    if (!timer)
        return;
    timer->start();
    logger().info(QStringLiteral("Sauvegarde automatique activée (intervalle: %1s)")
                      .arg(QString::number(timer->interval() / 1000.0, 'f', 1)));
}

void AutosaveManager::_trigger_autosave()
{
    ProjectManager *pm = project_manager.data();
    // With or without a background: a plan drawn from scratch is work a crash must not take.
    if (!pm || !is_dirty)
        return;
    if (pm->is_loading_or_saving() || !pm->owns_autosave())
        return;
    // The former write still runs (a slow disk): this change goes with the next tick.
    if (pm->_autosave_write.isRunning())
        return;
    // The records are copied here, and written on a worker: the window does not wait for the disk.
    project_io::start_autosave(*pm);
    // Cleared whatever the outcome: a write that failed is tried again after the next change.
    is_dirty = false;
}

#include "moc_autosave_manager.cpp"
