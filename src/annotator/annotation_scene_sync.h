#pragma once

#include "foundation/qt_safety.h"
#include "project/document_changes.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class AnnotationRecord;
class ProjectManager;
class QGraphicsItem;
class QGraphicsScene;
class RecordDocument;

// Keeps the annotation scene showing the project's document: one item per top-level record
// (a group's item shows its members), made by the item factory, stacked as the records are
// listed, shown exactly when its layer is visible and its group is shown. It follows the
// document's changes: records added get items, records removed lose theirs, records changed
// (at any depth) are shown anew, a reordering restacks, a layer shown or hidden shows or
// hides its items. Commands change records only; this is the one place that makes, removes,
// restacks and hides annotation items. Interface thread only.
class AnnotationSceneSync : public DocumentListener
{
public:
    // Listens to the project's document until destroyed; neither is owned.
    AnnotationSceneSync(QGraphicsScene *scene, ProjectManager *project);
    ~AnnotationSceneSync() override;
    AnnotationSceneSync(const AnnotationSceneSync &) = delete;
    AnnotationSceneSync &operator=(const AnnotationSceneSync &) = delete;

    // Every record shown as if just added: items it made before and that the scene lost (a
    // cleared scene) are forgotten, the others kept where they still show their record. Items
    // made here lie one above the other, from above `above_depth` (a rebuild's former highest).
    void show_all(double above_depth = 0.0);
    // Items follow the layers: shown exactly when the layer of their record is visible.
    void apply_visibility();
    // The item this synchroniser made for the top-level record with this id; null when none.
    QGraphicsItem *item_for(const QString &record_id) const;
    // How many items it shows now.
    int item_count() const;

    void document_changed(const DocumentChangeBatch &batch) override;

    // While it lives, changes wait; a show_all meanwhile makes them moot. For an edit that
    // rebuilds the whole scene itself right after changing the records (a new background).
    class Hold
    {
    public:
        explicit Hold(AnnotationSceneSync &sync);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        AnnotationSceneSync &sync_;
    };

private:
    // Makes the items of these top-level ids agree with the document: made, replaced, removed
    // or shown anew; then restacks. `doomed` are items already taken from the map, removed from
    // the scene with the others.
    void reconcile(
        const QSet<QString> &top_level_ids, const QSet<QString> &refreshed, QList<QGraphicsItem *> doomed = {});
    // Set while show_all numbers a whole new scene: the depth below the first item.
    std::optional<double> number_from_;
    // The top-level records holding a probe or ZPSO box linked to one of the changed samples.
    QSet<QString> holders_linking_to(const QSet<QString> &changed) const;
    QGraphicsItem *make_item(const std::shared_ptr<AnnotationRecord> &record);
    void discard(const QList<QGraphicsItem *> &items);
    // Depths follow the list: the records just added at its end above all others, those moved to
    // an edge at that edge, and every item renumbered when the order still differs.
    void restack(const QSet<QString> &made, const QSet<QString> &moved);
    void show_by_layer(QGraphicsItem *item) const;

    QPointer<QGraphicsScene> scene_;
    ProjectManager *project_;
    RecordDocument *document_;
    std::weak_ptr<const void> document_lifetime_;
    QHash<QString, GraphicsItemPointer<QGraphicsItem>> items_;
    int hold_depth_ = 0;
    DocumentChangeBatch held_changes_;
};
