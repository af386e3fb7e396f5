#pragma once

#include <QObject>

// What the view manager needs of the start page it lays over the empty annotation canvas. The
// page itself belongs to the shell, which makes it on request (EditorWindow's
// editor_make_welcome_screen); the view manager places, shows and removes it. Interface thread
// only.
class WelcomeScreen
{
public:
    virtual ~WelcomeScreen() = default;

    // Called just before the page is given a new place in the viewport: lays its contents out
    // for the room it will have. Must not move or resize the page itself.
    virtual void arrange_for_placement() = 0;
};

// The start page behind a widget, or null.
inline WelcomeScreen *as_welcome_screen(QObject *object)
{
    return dynamic_cast<WelcomeScreen *>(object);
}
