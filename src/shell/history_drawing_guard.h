#pragma once

class MainWindow;

// Runs before every undo and redo of the window. The step may switch tabs, and leaving a tab
// finishes its tool's drawing: a room or zone outline in progress would ask for its name in the
// middle of the undo and its new object would empty the redo side. So a drawing in progress is
// dropped first, once the user agrees ("Annuler le dessin en cours ?"); false when the user
// keeps it, and the step is then not taken. Never adds a history entry.
bool drop_drawings_before_history_step(MainWindow &window);
