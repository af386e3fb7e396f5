#pragma once

class MainWindow;

// A drawing in progress (a wall chain, a room or zone outline, a highlight polygon) belongs to
// the state it was started in. Before an undo or a redo (the step may switch tabs, and leaving a
// tab finishes its tool's drawing: an outline would ask for its name in the middle of the step
// and its new object would empty the redo side), and before the open project is replaced (new,
// open, recovery, a dropped background: its points would land in the next project), the drawing
// is dropped once the user agrees ("Annuler le dessin en cours ?"), asked once whichever tab
// draws. Both answer false when the user keeps the drawing, and the operation is then not taken;
// neither adds a history entry.

// Only a tool holding a drawing starts afresh.
bool drop_drawings_before_history_step(MainWindow &window);
// The active tools of both tabs start afresh, whether they draw or not: no point, outline,
// preview or held drag outlives the project it was made over.
bool end_drawings_before_replacing_project(MainWindow &window);
