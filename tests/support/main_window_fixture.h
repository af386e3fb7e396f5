#pragma once

#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "foundation/command.h"
#include "foundation/message_box_provider.h"
#include "project/annotation_models.h"
#include "project/export_preview_dialog.h"
#include "project/export_service.h"
#include "project/project_manager.h"
#include "project/record.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsScene>
#include <QTabBar>
#include <QTest>

#include <memory>

// A main window whose boxes are answered by the test, with short names for its services.
struct MainWindowFixture
{
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope { boxes };
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    AppContext &context = *window->context;
    ProjectManager &pm = *context.project_manager;
    ProjectSignals &signals_ = *pm.project_signals;

    // The annotation tab shown with the edit tool active, its scene 1000 x 1000 seen whole at
    // 1:1 in a 1000 x 1000 canvas, so that pointer tests can aim at scene points.
    void show_annotation_canvas()
    {
        window->tab_bar->setCurrentIndex(1);
        context.scene->setSceneRect(0, 0, 1000, 1000);
        window->canvas_view->resize(1000, 1000);
        window->canvas_view->resetTransform();
        window->canvas_view->centerOn(500, 500);
        context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    }

    // The window on screen, active and showing the tab, as the inspector has it; keys then
    // reach its shortcuts. False when the window did not become active.
    bool show_active(int tab_index)
    {
        window->tab_bar->setCurrentIndex(tab_index);
        window->resize(1100, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowActive(window.get());
    }

    // A sample in the project with its item on the annotation scene, as a load leaves it.
    QGraphicsItem *place_sample(const QString &number, QPointF at = QPointF(100, 100))
    {
        auto record = std::make_shared<AnnotationModel>();
        record->number = number;
        record->start_pos = at;
        return place(record);
    }

    // A free text, placed the same way.
    QGraphicsItem *place_text(const QString &text, QPointF at = QPointF(200, 200))
    {
        auto record = std::make_shared<TextModel>();
        record->text = text;
        record->position = at;
        return place(record);
    }

    // The record goes into the project's document, whose scene synchroniser gives it its item.
    template <class Model> QGraphicsItem *place(const std::shared_ptr<Model> &record)
    {
        record->id = new_record_id();
        pm.add_annotation(record);
        return find_annotation_item(context.scene, record->id);
    }

    // Runs the PNG export of the file menu at the quality ("Normal" or "Haute") into `path`,
    // and waits until the file is written. False when the export did not start.
    bool export_png(const QString &path, const QString &quality = QStringLiteral("Normal"))
    {
        context.export_service->set_free_memory_query([] { return std::optional<quint64>(); });
        boxes.dialog_result = QDialog::Accepted;
        boxes.on_dialog = [quality](QDialog &dialog) {
            if (auto *options = qobject_cast<ExportPreviewDialog *>(&dialog))
                options->quality_combo()->setCurrentText(quality);
        };
        boxes.answer_file(path);
        if (!pm.export_as_image())
            return false;
        return QTest::qWaitFor([this] { return !pm.export_worker; }, 60000);
    }
};

// A history entry whose effect is plain to see: execute adds one, undo takes it back.
class CounterCommand : public Command
{
public:
    explicit CounterCommand(int &value)
        : value_(value)
    { }
    void execute() override { ++value_; }
    void undo() override { --value_; }

private:
    int &value_;
};
