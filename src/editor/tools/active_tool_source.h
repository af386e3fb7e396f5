#pragma once

class BaseTool;

// What a canvas needs of its tab's tool manager: the tool its mouse events go to. Both the
// annotation and the plan tool managers offer it.
class ActiveToolSource
{
public:
    virtual ~ActiveToolSource() = default;
    // The active tool, or null while none is. Called for every mouse event: must be cheap and
    // must not switch tools.
    virtual BaseTool *get_active_tool() const = 0;
};
