#pragma once

#include <QModelIndex>
#include <QString>
#include <QWidget>

class AppContext;
class LayerService;
class MainWindow;
class ProjectManager;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;

// The annotation layers of the open project, one row each: shown or hidden by the check box,
// renamed in place, reordered by dragging, added, removed and merged. It keeps no layer data:
// it edits the project's list. Only a merge goes through the history; the other edits apply at
// once and mark the project unsaved. The current row is the active layer.
class LayerManagerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LayerManagerWidget(AppContext *context, QWidget *parent = nullptr);

    // Rebuilds the rows from the project's list, the default layer first; the current row stays
    // on the layer that was current while it is still listed, else the default layer's.
    void populate_layers();
    void on_layers_reordered(const QModelIndex &parent, int start, int end, const QModelIndex &destination, int row);
    void on_item_changed(QListWidgetItem *item);
    void on_current_item_changed(QListWidgetItem *current, QListWidgetItem *previous);
    // The current row's layer id; "default" when no row is current.
    QString get_active_layer_id() const;
    void add_layer();
    void remove_layer();
    void show_context_menu(const QPoint &position);
    // The menu shown for a row: "Renommer", a separator and "Fusionner avec..." listing the
    // other layers; both disabled for the default layer. The caller owns it.
    QMenu *build_context_menu(QListWidgetItem *item);
    void merge_layers(const QString &source_layer_id, const QString &target_layer_id);

    AppContext *context;
    MainWindow *main_window;
    ProjectManager *project_manager;
    LayerService *layer_service;
    QListWidget *layer_list = nullptr;
    QPushButton *add_button = nullptr;
    QPushButton *remove_button = nullptr;

signals:
    void layers_changed();
    void active_layer_changed(const QString &text);

private:
    // "Calque n", n from the row count plus one up to the first name no layer has.
    QString new_layer_name() const;
    QString _active_layer_text() const;
    void _warn(const QString &text);
    // Takes the layer's records and their items out, and the history entries that name them.
    void _remove_layer_contents(const QString &layer_id);
};
