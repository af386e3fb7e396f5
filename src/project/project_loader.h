#pragma once

#include "project/project_document.h"
#include "project/project_file_system.h"

#include <QString>

class ProjectManager;

// The two file loaders: project archives (".qvproj", and ".zip" archives of the same
// layout) and legacy ".locproj"/".locproj_v3" documents. A load reads the whole file
// into a fresh set first and replaces the open project only when that succeeded: a
// refused file leaves the open project, its files and its background untouched, and
// nothing of itself in the temporary folder. Every refusal is logged and told once through
// request_error_display, with its reason; false without a report means the user chose to
// stop (the legacy image not located). Interface thread only.
namespace project_loader {

using project_document::detect_project_type;
using project_document::migrate_project_data;
using project_document::validate_project_json_structure;

bool load_packaged_project(ProjectManager &pm, const QString &path);
// The refusal of an archive that does not open or lacks its document, logged and reported.
void report_damaged_archive(ProjectManager &pm, const QString &path, const project_file_system::ZipCheck &check);
bool load_legacy_project(ProjectManager &pm, const QString &path);

} // namespace project_loader
