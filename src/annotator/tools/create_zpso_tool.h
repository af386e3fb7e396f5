#pragma once

#include "editor/tools/base_tool.h"
#include "foundation/json.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class AnnotationModel;
class ZPSOModel;

// Creates a ZPSO box in one go: its activation asks, in ZPSODialog, for the samples and
// probes of one zone and the number of arrows, adds the box through one AddItemsCommand and
// hands over to the tab's default tool whatever the outcome. It never stays active and takes
// no mouse events.
class CreateZPSOTool : public BaseTool
{
public:
    static constexpr int NO_PROBE_TOAST_MS = 3000;
    static constexpr double BOX_OFFSET = 20.0; // from the chosen records' mean start

    explicit CreateZPSOTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);

    // Runs the dialog, then returns to the default tool (re-entering the tool manager).
    void activate() override;

    // Checks the project, runs the dialog and creates the box; the outcome is told by toasts.
    void run_dialog();
    // Builds the box for the records with `arrow_count` arrows and runs its command.
    void create_zpso_from_selection(const std::vector<std::shared_ptr<AnnotationModel>> &records, int arrow_count = 1);

    // The record create_zpso_from_selection adds: box at the mean start plus (20, 20), tips
    // fanned to the right, clear of the box its label makes, numbers in natural order.
    static std::shared_ptr<ZPSOModel> build_record(const std::vector<std::shared_ptr<AnnotationModel>> &records,
        int arrow_count, const QString &layer_id, const Json &style);
    // "ZPSO: " and the numbers in natural order, joined by ", ".
    static QString zpso_label(QStringList numbers);

private:
    void show_toast(const QString &kind, const QString &message, int duration_ms);
};
