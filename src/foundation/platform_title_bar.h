#pragma once

#include <QString>
#include <QtGlobal>

// Colours the native title bar of a top-level window (Windows 10 and later, through the
// Desktop Window Manager). Elsewhere the window system draws its own and nothing happens.

// The Desktop Window Manager's colour word of "#RRGGBB" text: blue × 65536 + green × 256 + red.
// Text that is not a colour gives 0.
quint32 title_bar_colour_word(const QString &hex);

// Sets dark mode, caption and text colours of the window with that native handle. False, with
// the reason in `error`, when the system refuses one of them or offers no such colours.
bool set_title_bar_colours(quintptr native_window, bool dark, quint32 caption, quint32 text, QString *error);
