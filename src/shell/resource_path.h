#pragma once

#include <QString>

// Where the carried resource files are found. The resource folder holds "splash.png" (optional)
// and the folder "resources" with "icon.ico", "fonts/" and "icons/". The rule:
//  1. a folder set with set_resource_root (tests, packaging tools);
//  2. else the executable's folder, when it holds a "resources" folder: an installation may ship
//     or replace the files beside the binary;
//  3. else the compiled-in copy under ":/" (":/resources/fonts/Lexend-Regular.ttf"), which every
//     build carries, so the program finds its files wherever it runs from;
//  4. the absolute current working folder when no resource folder is known (before the
//     application object exists, with no compiled-in copy).
QString resource_root();

// The relative path joined to the resource folder ("resources/icon.ico" ->
// ":/resources/icon.ico"). The file may not exist; callers check.
QString resource_path(const QString &relative_path);

// Makes `folder` the resource folder; an empty text restores the rule above.
void set_resource_root(const QString &folder);
