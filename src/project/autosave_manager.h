#pragma once

#include <QObject>
#include <QPointer>

class ProjectManager;
class QTimer;

// Crash recovery while the user works: a repeating timer and the flag saying the project
// changed since it was last written, saved, loaded or created. Each tick writes the
// autosave file (through the project manager) when the project is dirty, with or without
// a background image. Interface thread only.
class AutosaveManager : public QObject
{
    Q_OBJECT

public:
    // The timer is made as a child of timer_owner (the main window) when given, else of the
    // manager; it does not run until start.
    AutosaveManager(ProjectManager *project_manager, QObject *timer_owner = nullptr, QObject *parent = nullptr);
    ~AutosaveManager() override;

    // Starts the timer (AUTOSAVE_INTERVAL_MS) and logs it.
    void start();
    // Called after every change that makes the project unsaved.
    void mark_dirty() { is_dirty = true; }
    // Called after every save, load and new project.
    void mark_clean() { is_dirty = false; }

    QPointer<ProjectManager> project_manager;
    bool is_dirty = false;
    QPointer<QTimer> timer;

    // One tick: writes when there is work to write and nothing else is reading or writing
    // the project. While a load or a save runs (its progress dialog lets the timer fire) the
    // tick writes nothing and leaves the flag as it is, for the next tick.
    void _trigger_autosave();
};
