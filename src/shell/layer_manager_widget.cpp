/*
 * The panel shows the project's layers as rows, each carrying its layer's id, and the current row
 * is the active layer. Edits made in a row are compared with the document's record and written
 * there, while adding and removing change the document first and then rebuild the rows through
 * populate_layers(). Merging is handed to the history service as a command. Rows are recreated at
 * each refill, so the id, not the item, is what lasts.
 */
#include "shell/layer_manager_widget.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/commands/merge_layers_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/layer_service.h"
#include "project/project_layers.h"
#include "project/project_manager.h"
#include "shell/app_context.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString LAYER_PANEL_ACTIVE_PREFIX = QStringLiteral("Calque actif\u00a0: ");
const QString LAYER_PANEL_WARNING_TITLE = QStringLiteral("Action impossible");

// A null item gives an empty id, so callers can compare the result without testing the item first.
QString layer_row_id(const QListWidgetItem *item)
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

} // namespace

// The pointers taken from the context are not owned, so those objects must exist before the panel
// and outlive its use of them. The list stays empty until populate_layers() is called.
LayerManagerWidget::LayerManagerWidget(AppContext *app_context, QWidget *parent)
    : QWidget(parent)
    , context(app_context)
    , main_window(app_context->main_win)
    , project_manager(app_context->project_manager.get())
    , layer_service(app_context->layer_service.get())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layer_list = new QListWidget(this);
    layer_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layer_list->setDragDropMode(QAbstractItemView::InternalMove);
    layer_list->setDefaultDropAction(Qt::MoveAction);
    layout->addWidget(layer_list);

    auto *buttons = new QHBoxLayout();
    add_button = new QPushButton(QStringLiteral("+"), this);
    add_button->setToolTip(QStringLiteral("Ajouter un nouveau calque"));
    remove_button = new QPushButton(QStringLiteral("-"), this);
    remove_button->setToolTip(QStringLiteral("Supprimer le calque sélectionné"));
    buttons->addWidget(add_button);
    buttons->addWidget(remove_button);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(layer_list, &QListWidget::customContextMenuRequested, this, &LayerManagerWidget::show_context_menu);
    connect(layer_list, &QListWidget::itemChanged, this, &LayerManagerWidget::on_item_changed);
    connect(layer_list, &QListWidget::currentItemChanged, this, &LayerManagerWidget::on_current_item_changed);
    // In InternalMove mode a finished drag shows up as a row move in the model, which is where the
    // new order is picked up.
    connect(layer_list->model(), &QAbstractItemModel::rowsMoved, this, &LayerManagerWidget::on_layers_reordered);
    connect(add_button, &QPushButton::clicked, this, &LayerManagerWidget::add_layer);
    connect(remove_button, &QPushButton::clicked, this, &LayerManagerWidget::remove_layer);
}

void LayerManagerWidget::populate_layers()
{
    // Clearing the list and choosing a row again would otherwise announce active layers from a
    // half-filled list. Only the list's own signals are held back: its model is another object and
    // still updates the view.
    QSignalBlocker blocker(layer_list);
    // The active layer stays the one the user chose while it exists: a refill (a paste or a
    // mark that showed a hidden layer, a merge) must not send the next marks to "Calque 1".
    const QString active = layer_list->currentItem() ? layer_row_id(layer_list->currentItem()) : QString();
    layer_list->clear();

    RecordDocument &document = project_manager->document();
    const LayerList &layers = project_manager->layers();
    if (layers.isEmpty() || !layers.first().is_default()) {
        // A stored default layer out of place moves to the front as it is; only a list
        // without one gets a fresh default layer. Neither is a change of the user's work.
        if (document.find_layer(QString::fromLatin1(LayerRecord::DEFAULT_ID)))
            document.reorder_layers({ QString::fromLatin1(LayerRecord::DEFAULT_ID) });
        else
            document.insert_layer(LayerRecord::make_default(), 0);
    }

    for (const LayerRecord &layer : std::as_const(layers)) {
        // A record without an id cannot be addressed by any row operation: it gets no row.
        if (layer.id.isEmpty())
            continue;
        auto *item = new QListWidgetItem(layer.name);
        item->setData(Qt::UserRole, layer.id);
        Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
        // The default layer can be neither renamed nor dragged, but keeps its check box and can be
        // hidden. Another row can still be dropped above it, which on_layers_reordered() catches.
        if (layer.is_default())
            flags &= ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        item->setFlags(flags);
        item->setCheckState(layer.visible ? Qt::Checked : Qt::Unchecked);
        layer_list->addItem(item);
        if (!active.isEmpty() && layer.id == active)
            layer_list->setCurrentItem(item);
    }
    // Reached on the first fill, or when the layer that was active no longer exists, as after its
    // removal: the first row then becomes the active one.
    if (!layer_list->currentItem() && layer_list->count() > 0)
        layer_list->setCurrentRow(0);
    blocker.unblock();
    // Stands for the current row changes held back during the refill: receivers get one text, for
    // the finished list.
    emit active_layer_changed(_active_layer_text());
}

void LayerManagerWidget::on_layers_reordered(const QModelIndex &, int, int, const QModelIndex &, int)
{
    // From the rows default, A, B, moving B above A gives default, B, A and is accepted; moving A
    // to the top gives A, default, B and is refused. The document has not been touched at that
    // point, so refilling from it restores the former order and nothing is marked unsaved.
    if (layer_row_id(layer_list->item(0)) != QLatin1String(LayerRecord::DEFAULT_ID)) {
        // The list is still inside its drop: the rows are rebuilt once it has finished.
        QTimer::singleShot(0, this, [this] {
            populate_layers();
            _warn(QStringLiteral("Le calque par défaut doit toujours rester en première position."));
        });
        return;
    }
    QStringList order;
    for (int row = 0; row < layer_list->count(); ++row)
        order << layer_row_id(layer_list->item(row));
    // Records without a row keep their relative order after the others.
    project_manager->document().reorder_layers(order);
    context->mark_as_unsaved();
    emit layers_changed();
}

void LayerManagerWidget::on_item_changed(QListWidgetItem *item)
{
    // The signal does not say what changed in the row, so its check mark and its text are each
    // compared with the record. A change that leaves both equal writes nothing.
    const QString id = layer_row_id(item);
    const LayerRecord *layer = layer_service->find_layer_by_id(id);
    if (!layer)
        return;
    RecordDocument &document = project_manager->document();
    const bool checked = item->checkState() == Qt::Checked;
    if (layer->visible != checked) {
        // The scene shows or hides the layer's items as the document tells it.
        document.set_layer_visible(id, checked);
        emit layers_changed();
        context->mark_as_unsaved();
        // The receivers may have refilled the list.
        layer = layer_service->find_layer_by_id(layer_row_id(item));
        if (!layer)
            return;
    }
    if (layer->name != item->text()) {
        document.rename_layer(id, item->text());
        context->mark_as_unsaved();
        // The announced text holds only the active layer's name, so renaming another row does not
        // concern its receivers.
        if (item == layer_list->currentItem())
            emit active_layer_changed(_active_layer_text());
    }
}

void LayerManagerWidget::on_current_item_changed(QListWidgetItem *, QListWidgetItem *)
{
    emit active_layer_changed(_active_layer_text());
}

QString LayerManagerWidget::get_active_layer_id() const
{
    const QListWidgetItem *item = layer_list->currentItem();
    // Without a current row, new marks still get a layer to go to: the default one.
    // _active_layer_text() gives an empty text in that same case.
    return item ? layer_row_id(item) : QString::fromLatin1(LayerRecord::DEFAULT_ID);
}

QString LayerManagerWidget::new_layer_name() const
{
    // Names are told apart as the user reads them: "calque 3 " is "Calque 3" taken.
    QSet<QString> taken;
    for (const LayerRecord &layer : std::as_const(project_manager->layers()))
        taken.insert(layer.name.trimmed().toCaseFolded());
    // Counting starts after the number of rows. With "Calque 1", "Calque 2" and "Calque 4" there
    // are three rows, so 4 is tried, found taken, and "Calque 5" is returned. The loop ends
    // because the taken names are finite in number.
    for (int number = layer_list->count() + 1;; ++number) {
        const QString name = QStringLiteral("Calque %1").arg(number);
        if (!taken.contains(name.toCaseFolded()))
            return name;
    }
}

void LayerManagerWidget::add_layer()
{
    LayerRecord layer;
    layer.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    layer.name = new_layer_name();
    layer.visible = true;
    project_manager->document().insert_layer(layer);
    // The refill keeps the previously active layer current, so the new row can only be chosen
    // after it. It is found by id, which does not depend on where the document placed it, and the
    // choice announces the new active layer through the usual signal.
    populate_layers();
    // The layer just made is the one the user goes on with: it becomes the active layer.
    for (int row = 0; row < layer_list->count(); ++row) {
        if (layer_row_id(layer_list->item(row)) == layer.id)
            layer_list->setCurrentRow(row);
    }
    context->mark_as_unsaved();
}

void LayerManagerWidget::remove_layer()
{
    QListWidgetItem *item = layer_list->currentItem();
    // An empty selection gets the same warning as the default layer.
    if (!item || layer_row_id(item) == QLatin1String(LayerRecord::DEFAULT_ID)) {
        _warn(QStringLiteral("Le calque par défaut ne peut pas être supprimé."));
        return;
    }
    // Id and name are copied out now because the refill further down destroys the item.
    const QString layer_id = layer_row_id(item);
    const QString name = item->text();
    if (!ask_yes_no(this, QStringLiteral("Supprimer le calque"),
            QStringLiteral("Voulez-vous vraiment supprimer le calque « %1 » et toutes les annotations qu'il "
                           "contient\u00a0?")
                .arg(name),
            QStringLiteral("no")))
        return;
    _remove_layer_contents(layer_id);
    populate_layers();
    emit layers_changed();
    context->mark_as_unsaved();
}

void LayerManagerWidget::_remove_layer_contents(const QString &layer_id)
{
    // The ids are collected before the removal, while the records can still be found through their
    // layer.
    const QStringList record_ids = project_layers::record_ids_in_layer(*project_manager, layer_id);
    // The scene drops the items of the records that go, as the document tells it.
    layer_service->remove_layer_and_contents(layer_id);
    // The removal is no history step; entries that would bring these records back, or work
    // on them, would fail or corrupt the project.
    if (context->unified_history_manager) {
        QSet<QString> gone(record_ids.begin(), record_ids.end());
        // The layer's own id goes in as well, so entries that touch the layer itself are dropped
        // along with those on its records.
        gone.insert(layer_id);
        context->unified_history_manager->remove_entries_touching(gone);
    }
}

// Builds the menu without showing it; the panel is its parent, and show_context_menu() disposes of
// it after use. The default layer gets both entries disabled, as it can be neither renamed nor
// merged into another, yet it is offered as a target for the other layers.
QMenu *LayerManagerWidget::build_context_menu(QListWidgetItem *item)
{
    auto *menu = new QMenu(this);
    const QString row_id = layer_row_id(item);
    const bool is_default = row_id == QLatin1String(LayerRecord::DEFAULT_ID);
    QAction *rename = menu->addAction(QStringLiteral("Renommer"));
    rename->setEnabled(!is_default);
    // The action holds the item itself, so the list must not be refilled between building the menu
    // and choosing this entry.
    connect(rename, &QAction::triggered, this, [this, item] { layer_list->editItem(item); });
    menu->addSeparator();
    QMenu *merge = menu->addMenu(QStringLiteral("Fusionner avec..."));
    merge->setEnabled(!is_default);
    if (!is_default) {
        for (const LayerRecord &layer : std::as_const(project_manager->layers())) {
            if (layer.id == row_id || layer.id.isEmpty())
                continue;
            QAction *entry = merge->addAction(layer.name);
            entry->setData(layer.id);
            // The entry keeps copies of both ids and so does not depend on the record or the row
            // it was built from.
            const QString target = layer.id;
            connect(entry, &QAction::triggered, this, [this, row_id, target] { merge_layers(row_id, target); });
        }
    }
    return menu;
}

void LayerManagerWidget::show_context_menu(const QPoint &position)
{
    QListWidgetItem *item = layer_list->itemAt(position);
    if (!item)
        return;
    QMenu *menu = build_context_menu(item);
    // The position is relative to the list's viewport, as is the one itemAt() takes, so it is
    // mapped from there. exec() returns once the menu has closed; without the deletion that
    // follows, each right click would leave one more menu attached to the panel.
    menu->exec(layer_list->viewport()->mapToGlobal(position));
    menu->deleteLater();
}

void LayerManagerWidget::merge_layers(const QString &source_layer_id, const QString &target_layer_id)
{
    const LayerRecord *source = layer_service->find_layer_by_id(source_layer_id);
    const LayerRecord *target = layer_service->find_layer_by_id(target_layer_id);
    // Either layer may have gone by the time of the call; the merge is then dropped without a
    // message.
    if (!source || !target)
        return;
    if (!ask_yes_no(this, QStringLiteral("Fusionner les calques"),
            QStringLiteral(
                "Voulez-vous vraiment fusionner le calque «\u00A0%1\u00A0» dans le calque «\u00A0%2\u00A0»\u00A0?")
                .arg(source->name, target->name),
            QStringLiteral("no"), QStringLiteral("Cette action est annulable (Ctrl+Z).")))
        return;
    // Unlike a removal, a merge becomes a history step. The command receives the ids, since the
    // records found above serve only for the wording of the question.
    context->unified_history_service_annotator->execute(
        std::make_unique<MergeLayersCommand>(context, source_layer_id, target_layer_id));
}

QString LayerManagerWidget::_active_layer_text() const
{
    const QListWidgetItem *item = layer_list->currentItem();
    // The name is read from the row, which already shows the new text when on_item_changed()
    // announces a rename.
    return item ? LAYER_PANEL_ACTIVE_PREFIX + item->text() : QString();
}

void LayerManagerWidget::_warn(const QString &text)
{
    show_warning(this, LAYER_PANEL_WARNING_TITLE, text);
}

#include "moc_layer_manager_widget.cpp"
