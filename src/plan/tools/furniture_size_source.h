#pragma once

#include <functional>

class QWidget;

// What the furniture tool reads of the furniture panel: the size the user set for the next
// symbol, in plan units. The panel widget offers it next to QWidget.
class FurnitureSizeSource
{
public:
    virtual ~FurnitureSizeSource() = default;
    virtual double furniture_width() const = 0;
    virtual double furniture_height() const = 0;
};

// Where the furniture tool finds the furniture panel: the plan tab holds one, set by whoever builds
// the panels (they stand above the plan). Answers null while there is no panel.
using FurniturePanelSource = std::function<QWidget *()>;
