#pragma once

#include "annotator/items/annotation_item_interface.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class QGraphicsItem;
class QGraphicsScene;

// The annotation items of one scene by the id of the record each shows (group members
// included), so that the commands find a record's item without walking the scene: a move of
// thousands of marks asks for each of them at every execute and undo. Items report when they
// enter a scene or take a record with another id (note_items_changed), and the index is built
// anew at its next use; an item leaving the scene or dying needs no report, since every answer
// is checked before it is given (the item alive, still in this scene, showing that id). The
// index is a child of its scene and dies with it. Interface thread only.
class AnnotationItemIndex : public QObject
{
    Q_OBJECT

public:
    // The scene's index, made on first use; null without a scene.
    static AnnotationItemIndex *of(QGraphicsScene *scene);
    // Tells the scene's index, if it has one yet, that items came in or changed records. Cheap:
    // called by every annotation item that enters a scene.
    static void note_items_changed(QGraphicsScene *scene);

    // The topmost item (as the scene stacked them when the index was built) showing a record
    // with this id; null when none does and for an empty id.
    QGraphicsItem *find(const QString &record_id);
    // Every item showing it, topmost first.
    QList<QGraphicsItem *> find_all(const QString &record_id);

private:
    explicit AnnotationItemIndex(QGraphicsScene *scene);

    enum class Check { Shows, Gone, ShowsOther };
    Check check(const AnnotationItemPointer &entry, const QString &record_id) const;
    // The entries still showing the id; builds the index anew first when it is stale or an
    // entry was found showing another record.
    std::vector<AnnotationItemInterface *> live_entries(const QString &record_id);
    void rebuild();

    QGraphicsScene *scene_;
    QHash<QString, std::vector<AnnotationItemPointer>> items_;
    bool stale_ = true;
};
