/*
 * Makes the argument types of the project signals known to Qt's meta-type system before the first
 * ProjectSignals object can emit.
 */
#include "project/project_signals.h"

#include <mutex>

void register_project_metatypes()
{
    // One flag for the whole process: later calls do nothing, and a simultaneous call waits until
    // the registration is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<ImageSource>("ImageSource");
        qRegisterMetaType<ImageAdjustmentSettings>("ImageAdjustmentSettings");
        qRegisterMetaType<PlanObjectList>("PlanObjectList");
        qRegisterMetaType<ImageAdjustmentsCallback>("ImageAdjustmentsCallback");
        qRegisterMetaType<ExportSceneDataCallback>("ExportSceneDataCallback");
        qRegisterMetaType<ExportSceneData>("ExportSceneData");
        qRegisterMetaType<UserError>("UserError");
    });
}

ProjectSignals::ProjectSignals(QObject *parent)
    : QObject(parent)
{
    register_project_metatypes();
}

#include "moc_project_signals.cpp"
