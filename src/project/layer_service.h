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
    const LayerRecord *find_layer_by_id(const QString &layer_id) const;
    void remove_layer_and_contents(const QString &layer_id);
    ProbeReport get_probes_for_report() const;

    ProjectManager *project_manager() const { return project_manager_; }

private:
    ProjectManager *project_manager_;
};
