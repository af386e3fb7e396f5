#pragma once

#include "project/project_state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class AnnotationModel;

// The records a project holds wherever they sit: in its list or inside a group, at any depth.
// A sample keeps its id, its number and its result while it is grouped, so numbering, the
// results, the report and the ZPSO links must find it there too. The walk goes in list order,
// a group before its members and the members in their group's order.

void for_each_held_record(
    const AnnotationList &records, const std::function<void(const std::shared_ptr<AnnotationRecord> &)> &visit);
// The samples and probes (AnnotationModel records) held anywhere, in walk order.
std::vector<std::shared_ptr<AnnotationModel>> held_samples_and_probes(const AnnotationList &records);
// The first record held anywhere with this id, or null (also for an empty id).
std::shared_ptr<AnnotationRecord> find_held_record(const AnnotationList &records, const QString &id);
// The record's id followed by the ids of every member it holds, at any depth.
QStringList record_and_member_ids(const AnnotationRecord &record);
