#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>

class EditorWindow;
class QGraphicsView;

// The welcome screen over the annotation canvas: built while the project is empty, gone with
// the first mark, plan object or background, and kept centred in the canvas's viewport. The
// window makes the screen; this only decides when it shows and where. Interface thread only.
class WelcomePlacement : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // No plan record, no annotation record, no background (nor a photo on its way).
        std::function<bool()> project_is_empty;
        // A flow waits for its photo in the event loop: the screen stays until it returns, since
        // the click on one of its cards may be what waits.
        std::function<bool()> must_wait;
    };

    static constexpr int MIN_WIDTH = 500;
    static constexpr int MIN_HEIGHT = 400;
    static constexpr int MOVE_TOLERANCE = 10;
    static constexpr int RETRY_MS = 100;
    static constexpr int FIRST_PASS_MS = 200;
    static constexpr int SECOND_PASS_MS = 400;

    WelcomePlacement(EditorWindow *window, Hooks hooks, QObject *parent = nullptr);

    // Removes the screen shown and, when the project is empty, builds a new one placed now and
    // again FIRST_PASS_MS and SECOND_PASS_MS later. A call during a run does nothing; a call
    // while a flow waits is kept for resume().
    void update();
    // Rebuilds only when the screen shown and the project's emptiness disagree.
    void follow_project_content();
    // The update put off while a flow waited, if there was one.
    void resume();
    // Sizes and centres the current screen in the viewport; while the viewport has no size it
    // tries again RETRY_MS later. Nothing without a screen.
    void place();
    // Hides and deletes the current screen, whatever the project holds.
    void discard_current();

    // The screen's place for a viewport and the screen's size hint: 95 % of the viewport at
    // most, never below MIN_WIDTH x MIN_HEIGHT, centred or pinned to the left and top edges.
    static QRect geometry_for(const QSize &viewport, const QSize &size_hint);
    // A new place is applied only from (0, 0) or beyond the tolerance on any side.
    static bool needs_move(const QRect &current, const QRect &target);

private:
    QGraphicsView *canvas() const;
    void remove_screens();
    void build_screen();
    // One of the delayed passes, for the screen it was scheduled with while it is still current.
    void delayed_pass(QWidget *screen);

    EditorWindow *window_;
    Hooks hooks_;
    bool updating_ = false;
    bool deferred_ = false;
};
