#pragma once

// Marks a tool whose drawing the user completes with Return and abandons with Escape, like the
// polygon tools, without being one of them (the plan's wall tool). The touch validation buttons
// offer those two keys for such a tool.
class KeyValidatedTool
{
public:
    virtual ~KeyValidatedTool() = default;
};
