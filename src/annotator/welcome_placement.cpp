/*
 * Keeps at most one current welcome screen, held by the window, in step with the project's
 * emptiness. An update removes what is shown, then builds, registers and places a new screen if
 * the hooks report an empty project. Placement depends on the viewport's size, so it is repeated
 * by timers tied to the screen's lifetime.
 */
#include "annotator/welcome_placement.h"

#include "annotator/welcome_screen.h"
#include "editor/editor_window.h"
#include "foundation/logger.h"

#include <QGraphicsView>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

WelcomePlacement::WelcomePlacement(EditorWindow *window, Hooks hooks, QObject *parent)
    : QObject(parent)
    , window_(window)
    , hooks_(std::move(hooks))
{
}

QGraphicsView *WelcomePlacement::canvas() const
{
    return window_ ? window_->tool_canvas_view() : nullptr;
}

void WelcomePlacement::update()
{
    if (updating_)
        return;
    // Each call asks afresh, so an update that goes through also clears an earlier postponed one,
    // and resume() may be postponed again.
    deferred_ = hooks_.must_wait();
    if (deferred_)
        return;
    updating_ = true;
    // The guard resets the flag on an exception too; otherwise every later update would return at
    // once.
    const auto clear_flag = qScopeGuard([this] { updating_ = false; });
    try {
        remove_screens();
        if (hooks_.project_is_empty())
            build_screen();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Écran d'accueil non mis à jour: %1").arg(QString::fromUtf8(e.what())));
    }
}

void WelcomePlacement::follow_project_content()
{
    const bool shown = window_ && window_->editor_welcome_screen();
    if (shown != hooks_.project_is_empty())
        update();
}

void WelcomePlacement::resume()
{
    if (deferred_)
        update();
}

void WelcomePlacement::discard_current()
{
    if (!window_ || !window_->editor_welcome_screen())
        return;
    QWidget *welcome = window_->editor_welcome_screen().data();
    if (welcome->isVisible())
        welcome->hide();
    // Detaching takes the screen out of the viewport's children at once, while deleteLater leaves
    // the object alive until control returns to the event loop.
    welcome->setParent(nullptr);
    welcome->deleteLater();
    window_->editor_welcome_screen() = nullptr;
}

void WelcomePlacement::remove_screens()
{
    if (QGraphicsView *view = canvas()) {
        const auto children = view->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *screen : children) {
            if (as_welcome_screen(screen) && screen->isVisible()) {
                screen->hide();
                screen->setParent(nullptr);
                screen->deleteLater();
            }
        }
    }
    // Also covers a current screen that the sweep skipped because it was hidden. One already swept
    // is still alive here, and a second deleteLater does no harm.
    discard_current();
}

void WelcomePlacement::build_screen()
{
    QGraphicsView *view = canvas();
    if (!view)
        return;
    QWidget *screen = window_->editor_make_welcome_screen(view->viewport());
    if (!screen)
        return;
    // Must come before place(), which takes the screen from the window.
    window_->editor_welcome_screen() = screen;
    screen->setVisible(true);
    place();
    screen->show();

    // The screen is rebuilt at every resize of the window: the passes belong to the screen,
    // so a pass meant for a screen deleted meanwhile never runs.
    const QPointer<WelcomePlacement> self(this);
    for (const int delay : { FIRST_PASS_MS, SECOND_PASS_MS }) {
        QTimer::singleShot(delay, screen, [self, screen] {
            if (self)
                self->delayed_pass(screen);
        });
    }
}

void WelcomePlacement::delayed_pass(QWidget *screen)
{
    // A replaced screen can outlive its replacement briefly, awaiting deletion, so its timer may
    // still fire.
    if (!window_ || window_->editor_welcome_screen().data() != screen)
        return;
    place();
    screen->show();
    screen->raise();
    screen->update();
}

QRect WelcomePlacement::geometry_for(const QSize &viewport, const QSize &size_hint)
{
    const int max_width = std::max(int(viewport.width() * 0.95), MIN_WIDTH);
    const int max_height = std::max(int(viewport.height() * 0.95), MIN_HEIGHT);
    // The minimum wins over the 95 % limit. A 1000 x 800 viewport with a 600 x 300 hint gives 600
    // x 400 at (200, 200); a 400 x 300 viewport gives 500 x 400 at (0, 0), running past its edges.
    const int width = std::max(std::min(size_hint.width(), max_width), MIN_WIDTH);
    const int height = std::max(std::min(size_hint.height(), max_height), MIN_HEIGHT);
    const int x = std::max(0, (viewport.width() - width) / 2);
    const int y = std::max(0, (viewport.height() - height) / 2);
    return QRect(x, y, width, height);
}

bool WelcomePlacement::needs_move(const QRect &current, const QRect &target)
{
    // A child widget not yet positioned sits at (0, 0), so it is placed even when the target lies
    // within the tolerance. Elsewhere a difference of 10 is ignored and 11 moves it.
    if (current.topLeft() == QPoint(0, 0))
        return true;
    return std::abs(current.x() - target.x()) > MOVE_TOLERANCE || std::abs(current.y() - target.y()) > MOVE_TOLERANCE
        || std::abs(current.width() - target.width()) > MOVE_TOLERANCE
        || std::abs(current.height() - target.height()) > MOVE_TOLERANCE;
}

void WelcomePlacement::place()
{
    QWidget *screen = window_ ? window_->editor_welcome_screen().data() : nullptr;
    if (!screen)
        return;
    QGraphicsView *view = canvas();
    QWidget *viewport = view ? view->viewport() : nullptr;
    if (!viewport || viewport->width() <= 0 || viewport->height() <= 0 || view->width() <= 0 || view->height() <= 0) {
        const QPointer<WelcomePlacement> self(this);
        // With the screen as context, the retries end when it is deleted. Each one looks up the
        // current screen again.
        QTimer::singleShot(RETRY_MS, screen, [self] {
            if (self)
                self->place();
        });
        return;
    }
    const QSize viewport_size = viewport->size();
    // Read before the layout calls below, since adjustSize() can change the geometry that
    // needs_move() compares.
    const QRect current = screen->geometry();
    if (WelcomeScreen *welcome = as_welcome_screen(screen))
        welcome->arrange_for_placement();
    screen->setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    // Same limits as geometry_for(), so the size constraints do not alter the computed rectangle.
    screen->setMaximumSize(std::max(int(viewport_size.width() * 0.95), MIN_WIDTH),
        std::max(int(viewport_size.height() * 0.95), MIN_HEIGHT));
    screen->adjustSize();
    const QRect geometry = geometry_for(viewport_size, screen->sizeHint());
    if (needs_move(current, geometry)) {
        screen->setUpdatesEnabled(false);
        screen->setGeometry(geometry);
        screen->setUpdatesEnabled(true);
        screen->update();
    }
    screen->setVisible(true);
    screen->raise();
}

#include "moc_welcome_placement.cpp"
