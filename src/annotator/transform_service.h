#pragma once

#include <QString>

class EditorContext;

// Entry point of the whole-image turns and mirrors of the annotation tab: each runs one
// command through the annotation history, after the active tool has finished what it was
// drawing or dragging.
class TransformService
{
public:
    explicit TransformService(EditorContext *context);

    // Turns the photo and its marks by the angle (positive: clockwise on screen). False, with
    // nothing changed, without a background image or an annotation history.
    bool rotate(double angle);
    // Mirrors them: "horizontal" left to right, any other mode top to bottom. False as rotate.
    bool flip(const QString &mode);

private:
    bool can_transform() const;
    void finish_held_gesture() const;

    EditorContext *context_;
};
