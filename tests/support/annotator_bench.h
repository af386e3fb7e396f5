#pragma once

#include "annotator/items/annotation_item_lookup.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "project/project_manager.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>

// A main window whose record kinds all have plain 20-unit square items (so that distances
// between items are plain to see), with the placing, selecting and reading back the annotator's
// command tests share.
struct AnnotatorBench
{
    TestItemFactory items;
    MainWindowFixture f;
    QGraphicsScene &scene = *f.context.scene;

    AnnotatorBench() { ToastManager::get_instance().set_time_scale(0.01); }

    QGraphicsItem *place(const std::shared_ptr<AnnotationRecord> &record)
    {
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        return item;
    }
    void select(const QList<QGraphicsItem *> &chosen)
    {
        scene.clearSelection();
        for (QGraphicsItem *item : chosen)
            item->setSelected(true);
    }
    // The records added after the first `before`, in order.
    AnnotationList added_since(std::size_t before) const
    {
        const AnnotationList &all = f.pm.annotations();
        return AnnotationList(all.begin() + qsizetype(before), all.end());
    }
    int undo_count() const { return f.context.unified_history_manager->undo_count(); }
    QString last_toast() const
    {
        const auto toasts = ToastManager::get_instance().toasts();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
    QString last_toast_type() const
    {
        const auto toasts = ToastManager::get_instance().toasts();
        return toasts.isEmpty() ? QString() : toasts.last()->notification_type();
    }
};
