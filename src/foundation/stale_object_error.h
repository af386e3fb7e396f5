#pragma once

#include <QString>

#include <stdexcept>

// Raised when a graphics item, scene or other toolkit object an operation works on has been
// destroyed since it was referenced. The history drops an entry that raises it and the
// debouncer ignores a callback that raises it; every other failure travels on.
class StaleObjectError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit StaleObjectError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};
