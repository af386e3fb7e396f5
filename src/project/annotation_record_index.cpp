#include "project/annotation_record_index.h"

AnnotationRecordIndex::AnnotationRecordIndex(const AnnotationList &records)
    : records_(records)
{ }

bool AnnotationRecordIndex::holds(int place, const QString &id) const
{
    return place >= 0 && std::size_t(place) < records_.size() && records_[std::size_t(place)]
        && records_[std::size_t(place)]->record_id() == id;
}

void AnnotationRecordIndex::rebuild() const
{
    places_.clear();
    places_.reserve(qsizetype(records_.size()));
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (!records_[i])
            continue;
        const QString id = records_[i]->record_id();
        if (!places_.contains(id))
            places_.insert(id, int(i));
    }
}

int AnnotationRecordIndex::place_of(const QString &id) const
{
    if (id.isEmpty())
        return -1;
    if (const auto known = places_.constFind(id); known != places_.cend() && holds(*known, id))
        return *known;
    // Not where it was, or never seen: the list has changed since the last build, or holds no
    // such record. One pass tells which, without the cost of a build for an id that is absent.
    bool present = false;
    for (const std::shared_ptr<AnnotationRecord> &record : records_) {
        if (record && record->record_id() == id) {
            present = true;
            break;
        }
    }
    if (!present)
        return -1;
    rebuild();
    return places_.value(id, -1);
}

std::shared_ptr<AnnotationRecord> AnnotationRecordIndex::find(const QString &id) const
{
    const int place = place_of(id);
    return place < 0 ? nullptr : records_[std::size_t(place)];
}
