#pragma once

// What the furniture tool reads of the furniture panel: the size the user set for the next
// symbol, in plan units. The panel widget offers it next to QWidget.
class FurnitureSizeSource
{
public:
    virtual ~FurnitureSizeSource() = default;
    virtual double furniture_width() const = 0;
    virtual double furniture_height() const = 0;
};
