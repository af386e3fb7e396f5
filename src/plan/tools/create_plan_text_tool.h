#pragma once

#include "annotator/tools/base_tool.h"

class PlanDrawerTab;

// Asks for a text at a left release and places it there, the release point being the top-left
// corner of its box. A cancelled question or an empty text adds nothing.
class CreatePlanTextTool : public BaseTool
{
public:
    static constexpr const char *DIALOG_TITLE = "Ajouter du Texte au Plan";
    static constexpr const char *DIALOG_LABEL = "Texte :";
    static constexpr const char *DEFAULT_TEXT = "Pièce";

    CreatePlanTextTool(PlanDrawerTab *owner, const ToolServices &services);

    // Runs the text question modally, then adds at most one text.
    void on_release(QMouseEvent *event) override;

private:
    PlanDrawerTab *plan_tab_;
};
