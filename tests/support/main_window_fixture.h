#pragma once

#include "annotator/items/annotator_item_factory.h"
#include "foundation/command.h"
#include "foundation/message_box_provider.h"
#include "project/annotation_models.h"
#include "project/export_preview_dialog.h"
#include "project/export_service.h"
#include "project/project_manager.h"
#include "project/record.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <QComboBox>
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

    // A sample in the project with its item on the annotation scene, as a load leaves it.
    QGraphicsItem *place_sample(const QString &number, QPointF at = QPointF(100, 100))
    {
        auto record = std::make_shared<AnnotationModel>();
        record->id = new_record_id();
        record->number = number;
        record->start_pos = at;
        pm.add_annotation(record);
        QGraphicsItem *item = create_annotation_item(record, &pm);
        context.scene->addItem(item);
        return item;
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
