#pragma once

#include "project/project_document.h"

#include <QString>

class ProjectManager;

// The two file loaders: project archives (".qvproj", and ".zip" archives of the same
// layout) and legacy ".locproj"/".locproj_v3" documents. A load reads the whole file
// into a fresh set first and replaces the open project only when that succeeded: a
// refused file leaves the open project, its files and its background untouched.
// Failures are reported through request_error_display (or logged only, as each step
// says) and give false. Interface thread only.
namespace project_loader {

using project_document::detect_project_type;
using project_document::migrate_project_data;
using project_document::validate_project_json_structure;

bool load_packaged_project(ProjectManager &pm, const QString &path);
bool load_legacy_project(ProjectManager &pm, const QString &path);

} // namespace project_loader
