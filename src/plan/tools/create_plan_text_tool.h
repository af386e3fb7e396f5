#pragma once

#include "editor/tools/base_tool.h"
#include "plan/tools/next_object_values.h"

class PlanDrawerTab;

// Asks for a text at a left release and places it there, the release point being the top-left
// corner of its box. A cancelled question or an empty text adds nothing. Its size and colour
// are those set in the tool's panel, else the record's defaults.
class CreatePlanTextTool : public BaseTool, public NextObjectValues
{
public:
    static constexpr const char *DIALOG_TITLE = "Ajouter du Texte au Plan";
    static constexpr const char *DIALOG_LABEL = "Texte\u00a0:";
    static constexpr const char *DEFAULT_TEXT = "Pièce";

    CreatePlanTextTool(PlanDrawerTab *owner, const ToolServices &services);

    // Runs the text question modally, then adds at most one text.
    void on_release(QMouseEvent *event) override;

protected:
    const RecordSchema *next_object_schema() const override;
    Json next_object_fields() const override;

private:
    PlanDrawerTab *plan_tab_;
};
