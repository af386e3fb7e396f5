#pragma once

#include "project/layer_record.h"
#include "project/probe_report.h"
#include "project/project_state.h"

#include <QString>

#include <memory>

class ProjectManager;

// The annotation and layer operations of project_layers, for one ProjectManager. The
// application context makes one and installs it with set_layer_service; the manager's
// operations of the same names go through it.
class LayerService
{
public:
    // Keeps the manager, which must outlive the service.
    explicit LayerService(ProjectManager *project_manager);

    void add_annotation(const std::shared_ptr<AnnotationRecord> &record);
    void remove_annotation(const std::shared_ptr<AnnotationRecord> &record);
    LayerRecord *find_layer_by_id(const QString &layer_id);
    void remove_layer_and_contents(const QString &layer_id);
    ProbeReport get_probes_for_report() const;

    // The layer that new pasted objects go to: the one the layer panel made active, or the
    // default layer while none was chosen or once the chosen one is no longer in the project.
    QString active_layer_id() const;
    // The layer panel's choice; an empty id goes back to the default layer.
    void set_active_layer_id(const QString &layer_id);

    ProjectManager *project_manager() const { return project_manager_; }

private:
    ProjectManager *project_manager_;
    QString active_layer_id_;
};
