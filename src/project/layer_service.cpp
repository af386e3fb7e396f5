/*
 * Forwards each layer and annotation operation to the project_layers function of the same name,
 * passing the manager given at construction; the service holds no other state.
 */
#include "project/layer_service.h"

#include "project/project_layers.h"
#include "project/project_manager.h"

// The pointer is stored unchecked and every forwarding method dereferences it, so it must not be
// null by the time one is called.
LayerService::LayerService(ProjectManager *project_manager)
    : project_manager_(project_manager)
{ }

void LayerService::add_annotation(const std::shared_ptr<AnnotationRecord> &record)
{
    project_layers::add_annotation(*project_manager_, record);
}

void LayerService::remove_annotation(const std::shared_ptr<AnnotationRecord> &record)
{
    project_layers::remove_annotation(*project_manager_, record);
}

const LayerRecord *LayerService::find_layer_by_id(const QString &layer_id) const
{
    return project_layers::find_layer_by_id(*project_manager_, layer_id);
}

void LayerService::remove_layer_and_contents(const QString &layer_id)
{
    project_layers::remove_layer_and_contents(*project_manager_, layer_id);
}

ProbeReport LayerService::get_probes_for_report() const
{
    return project_layers::get_probes_for_report(*project_manager_);
}
