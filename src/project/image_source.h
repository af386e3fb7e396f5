#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>

#include <variant>

// A background image as the project hands it to the interface: nothing, the path of
// an image file, or an image already in memory.
using ImageSource = std::variant<std::monostate, QString, QImage>;

inline bool image_source_is_empty(const ImageSource &source)
{
    return std::holds_alternative<std::monostate>(source);
}

Q_DECLARE_METATYPE(ImageSource)
