#pragma once

// A plan tool whose drawing in progress is lost when another tool is chosen (the manager never
// finishes it): the tool manager asks the user first. The wall and room tools offer it.
class UnfinishedDrawing
{
public:
    virtual ~UnfinishedDrawing() = default;
    // True while points of a drawing are placed and not yet turned into an object.
    virtual bool has_unfinished_drawing() const = 0;
};
