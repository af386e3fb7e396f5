#pragma once

#include "foundation/desktop_services.h"

#include <QString>

// The clipboard of the tests: what the program writes is what it reads back, and the user's
// own clipboard is left alone.
class MemoryClipboard : public TextClipboard
{
public:
    void set_text(const QString &text) override { stored = text; }
    QString text() const override { return stored; }
    QString stored;
};

// Installs a memory clipboard for the life of the scope.
struct ScopedMemoryClipboard
{
    MemoryClipboard clipboard;
    ScopedMemoryClipboard() { set_text_clipboard(&clipboard); }
    ~ScopedMemoryClipboard() { set_text_clipboard(nullptr); }
};
