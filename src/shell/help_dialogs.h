#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// The help menu's dialogs, opened modally over the main window through the message box
// provider (tests answer them unattended). The main action handler's entries call these.

// The bug report dialog over the logger's error file (an empty path when it writes none).
void show_bug_report_dialog(QWidget *main_window);

// The about box with the carried picture.
void show_about_dialog(QWidget *main_window);

// The guide read from README.txt in the program's folder. A missing file shows the
// "Fichier Manquant" box; any other failure to read it is thrown as an AppError for the
// process-wide handler.
void show_readme_dialog(QWidget *main_window);

// The picture decoded from base64 PNG text; a null pixmap for an empty or broken text.
QPixmap decode_about_logo(const char *base64_png);

// Where the guide is looked for: the resource folder when it is on disk, then the folder of
// the executable (where the build copies it). The first that holds the file, else the first.
QString readme_file_path();
