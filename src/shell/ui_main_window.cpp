/*
 * Runs the main window: finds a picture on the clipboard, brings the application up and down in
 * order, and passes tab, key, undo, theme and view requests on to the managers held by AppContext.
 * The constructor makes the context, lets UIBuilder fill the window, adds the shortcut and window
 * managers, settles the start-up questions and leaves the font scan and the update check to
 * timers. Action states are derived from the histories, the selection and the shown tab. Many
 * handlers test their pointers first, since Qt can call them before the context is made or during
 * teardown.
 */
#include "shell/ui_main_window.h"

#include "annotator/annotator_tab.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/spin_gesture.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_errors.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "foundation/tab_type.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "foundation/user_errors.h"
#include "panels/image_adjustment_panel.h"
#include "panels/properties_manager.h"
#include "panels/zpso_properties_panel.h"
#include "plan/plan_drawer_tab.h"
#include "project/autosave_manager.h"
#include "project/layer_record.h"
#include "project/photo_file.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/drawing_guard.h"
#include "shell/layer_manager_widget.h"
#include "shell/main_action_handler.h"
#include "shell/option_dialogs.h"
#include "shell/project_window_beacon.h"
#include "shell/resource_path.h"
#include "shell/shortcut_manager.h"
#include "shell/shortcut_rules.h"
#include "shell/status_indicators_widget.h"
#include "shell/touch_support.h"
#include "shell/ui_builder.h"
#include "shell/ui_manager.h"
#include "shell/update_manager.h"
#include "shell/waiting_sessions.h"
#include "shell/window_manager.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Tried in this order: a clipboard that offers both PNG and JPEG gives its PNG bytes, provided
// their header reads.
constexpr const char *CLIPBOARD_IMAGE_FORMATS[]
    = { "image/png", "image/jpeg", "image/jpg", "image/bmp", "image/webp", "image/tiff" };

const QStringList IMAGE_FILE_SUFFIXES { QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
    QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".tif"),
    QStringLiteral(".tiff") };

// Looks at the end of the path and ignores case: "Scan.PNG" passes, "photo.png.bak" does not.
bool has_image_suffix(const QString &path)
{
    for (const QString &suffix : IMAGE_FILE_SUFFIXES) {
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A null image is not taken as the answer: the pixmap is tried next, and a null QImage comes back
// when neither holds a picture.
QImage image_from_variant(const QVariant &data)
{
    if (data.canConvert<QImage>()) {
        const QImage image = data.value<QImage>();
        if (!image.isNull())
            return image;
    }
    if (data.canConvert<QPixmap>()) {
        const QPixmap pixmap = data.value<QPixmap>();
        if (!pixmap.isNull())
            return pixmap.toImage();
    }
    return QImage();
}

// An existing local file whose name says it is an image; empty otherwise.
QString image_file_named(const QString &path)
{
    return !path.isEmpty() && has_image_suffix(path) && QFileInfo(path).isFile() ? path : QString();
}

// Encoded bytes whose header reads as a picture: the loader decodes them.
bool holds_picture_header(const QByteArray &bytes)
{
    return !bytes.isEmpty() && photo_file_from_bytes(bytes, QString()).has_value();
}

} // namespace

// The order of the sources decides which one wins: encoded bytes, the MIME image, the image passed
// in, file URLs, then text naming a file. At most one of bytes, image and file is filled on
// return; when none is, the clipboard holds nothing usable.
ClipboardPicture find_clipboard_picture(const QMimeData *contents, const QImage &clipboard_image)
{
    ClipboardPicture found;
    if (!contents) {
        found.image = clipboard_image;
        return found;
    }
    // Encoded bytes first: the loader decodes them, bounded and off this thread, where asking
    // for an image would have the platform decode them here.
    for (const char *format : CLIPBOARD_IMAGE_FORMATS) {
        const QString name = QString::fromLatin1(format);
        if (!contents->hasFormat(name))
            continue;
        const QByteArray bytes = contents->data(name);
        // A format that is announced but whose data has no readable header is passed over, and the
        // next format gets its turn.
        if (holds_picture_header(bytes)) {
            found.bytes = bytes;
            return found;
        }
    }
    if (contents->hasImage()) {
        found.image = image_from_variant(contents->imageData());
        if (!found.image.isNull())
            return found;
    }
    // A second chance for a caller that already holds the clipboard's image, when the MIME data
    // gave none.
    if (!clipboard_image.isNull()) {
        found.image = clipboard_image;
        return found;
    }
    if (contents->hasUrls()) {
        for (const QUrl &url : contents->urls()) {
            // toLocalFile gives an empty path for a web address, so such links are passed over.
            // The first existing image file wins; the others are ignored.
            found.file = image_file_named(url.toLocalFile());
            if (!found.file.isEmpty())
                return found;
        }
    }
    if (contents->hasText()) {
        // A path copied from Windows Explorer with "Copy as path" comes in double quotes, which
        // are no part of the file's name and would make the file check fail.
        QString text = contents->text().trimmed();
        while (text.startsWith(QLatin1Char('"')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('"')))
            text.chop(1);
        found.file = image_file_named(text);
    }
    return found;
}

MainWindow::MainWindow(const QString &font_family)
    : QMainWindow(nullptr)
    , default_font_family(font_family)
{
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    // Dialogs opened while the window is built (the autosave question) need a parent.
    set_safe_parent_main_window(this);

    // The context comes before the builder, which reads its scene, settings and tool manager while
    // it builds the widgets.
    context = std::make_unique<AppContext>(this);
    image_adjustment_settings = ImageAdjustmentSettings {};
    builder = std::make_unique<UIBuilder>(this, context.get());
    builder->setup_ui();

    // These two are made after setup_ui, so code that runs while the interface is being built
    // cannot count on them.
    shortcut_manager = new ShortcutManager(this);
    window_manager = new WindowManager(this);
    // Installed on the application, the filter sees the events of all its objects, dialogs
    // included; eventFilter has to narrow them down, and the destructor must take the filter off
    // again.
    qApp->installEventFilter(this);
    context->_connect_project_manager_signals();
    // Nothing drawn over one project may land in the next.
    context->project_manager->set_drawing_guard([this] { return end_drawings_before_replacing_project(*this); });
    // Another window about to open this window's project can bring this one forward instead.
    {
        ProjectManager *pm = context->project_manager.get();
        auto *beacon = new ProjectWindowBeacon(this, pm->app_data_dir());
        connect(pm, &ProjectManager::project_claim_changed, beacon, &ProjectWindowBeacon::follow);
        // The signal reports later changes; this call gives the beacon the claim the project
        // manager holds already.
        beacon->follow(pm->project_claim_key());
        pm->set_window_finder(
            [folder = pm->app_data_dir()](const QString &key) { return ProjectWindowBeacon::ask_to_show(folder, key); });
    }
    connect(context->unified_history_manager.get(), &UnifiedHistoryManager::step_refused, this,
        [this](const QString &message) { context->toast_manager->show_warning(message, this, REFUSED_STEP_TOAST_MS); });

    statusBar()->setObjectName(QStringLiteral("MainStatusBar"));
    _add_status_widgets();
    update_window_title();

    connect(tab_bar, &QTabBar::currentChanged, this, &MainWindow::on_tab_changed);
    _restore_geometry_and_state();
    // No currentChanged comes for the tab that is already shown, so its handler is run once by
    // hand, after the stored window state is back.
    on_tab_changed(tab_bar->currentIndex());
#ifdef Q_OS_WIN
    QTimer::singleShot(100, this, [this] { window_manager->apply_theme(context->current_theme); });
#endif

    ProjectManager *pm = context->project_manager.get();
    // What start-up had to give up is told before anything else is asked: the work of this
    // session depends on it.
    context->settings_manager->tell_kept_unusable_file(this);
    if (const std::optional<UserError> &refusal = pm->data_folder_refusal())
        show_user_friendly_error(this, *refusal, QStringLiteral("le démarrage de l'application"),
            QStringLiteral("Sauvegarde automatique désactivée"));
    // A window started to take a session the first one was asked about takes it at once.
    const bool taking_waiting_session = started_to_recover_session(QCoreApplication::arguments());
    pm->check_for_autosave(!taking_waiting_session);
    // A window that is itself taking a waiting session does not offer the others.
    if (!taking_waiting_session)
        offer_waiting_sessions(*pm);
    pm->cleanup_old_temp_files(7);
    // Periodic saving begins after the recovery calls above have returned, not while one of their
    // questions is still open.
    context->autosave_manager->start();

    // With a zero delay the font scan waits for the event loop, so it does not lengthen the
    // construction of the window.
    QTimer::singleShot(0, this, &MainWindow::_late_initialization);
    // The window is the timer's context object: Qt drops the call if the window is destroyed
    // before the delay ends.
    QTimer::singleShot(UPDATE_CHECK_DELAY_MS, this, [this] {
        if (context->main_action_handler)
            context->main_action_handler->check_for_updates(true);
    });
}

MainWindow::~MainWindow()
{
    // A hold still running on a panel's field is dropped, and the window hidden, while the
    // context lives: the hide moves the focus, and what a field reports then would otherwise
    // reach a history and a project already gone.
    drop_held_gestures(this);
    if (isVisible())
        hide();
    if (context && context->project_manager) {
        // The drawing guard captures this window. Both callbacks are cleared while the window is
        // whole, so the project manager cannot call into it while the context is torn down.
        context->project_manager->set_drawing_guard({});
        context->project_manager->set_window_finder({});
    }
    // qApp is null when the application object was destroyed before the window.
    if (qApp)
        qApp->removeEventFilter(this);
    // The scene outlives the window's own members; its last selection change must not reach them.
    if (context && context->scene)
        disconnect(context->scene, nullptr, this, nullptr);
    // The tab follows the scene's selection and reaches the context: it goes before the context,
    // so the scene's teardown (a child of the window, deleted later) cannot reach it.
    delete annotator_tab_widget;
    annotator_tab_widget = nullptr;
    delete window_manager;
    // Nulled after the delete, like the pointers above and below, because an event that arrives
    // during the rest of the teardown may still run a method that tests them.
    window_manager = nullptr;
    delete shortcut_manager;
    shortcut_manager = nullptr;
}

bool MainWindow::open_project_path(const QString &path)
{
    if (path.isEmpty())
        return false;
    // An absolute path stays as it is; a relative one is resolved against the process's current
    // directory, so the message below names the full place that was searched.
    const QString absolute = QDir::current().absoluteFilePath(path);
    if (!QFileInfo(absolute).exists()) {
        // The exception is built but not thrown: from_exception turns it into the error that is
        // shown, and the caller just gets false.
        show_user_friendly_error(this,
            UserError::from_exception(
                FileNotFoundError(QStringLiteral("Le fichier suivant est introuvable\u00a0: %1").arg(absolute))),
            QStringLiteral("l'ouverture du projet"), QStringLiteral("Fichier introuvable"));
        return false;
    }
    // Its success toast comes with the load itself, as for every other way of opening.
    return context->project_manager->open_project_file(absolute);
}

void MainWindow::_late_initialization()
{
    // Runs first, so that the font lists below are refreshed after the stored one has been brought
    // up to date.
    context->settings_manager->scan_and_cache_fonts_if_needed();
    if (annotator_tab_widget)
        annotator_tab_widget->update_font_list();
    if (properties_manager && properties_manager->zpso_panel) {
        const QStringList fonts = context->settings_manager->get_string_list(QStringLiteral("system_fonts"));
        // An empty list would leave the panel without fonts to choose from; it keeps the ones it
        // has instead.
        if (!fonts.isEmpty())
            properties_manager->zpso_panel->update_font_list(fonts);
    }
    // This runs from a timer, and Qt does not support exceptions that pass through its event loop.
    // A welcome message that cannot be updated is given up in silence.
    try {
        update_welcome_message();
    } catch (...) { }
}

void MainWindow::on_tab_changed(int index)
{
    if (context && context->ui_manager)
        context->ui_manager->on_tab_changed(index);
}

// True means that a picture was found and handed to the view manager, not that the background was
// replaced. On false, on_import_clipboard_shortcut shows its warning.
bool MainWindow::_import_image_from_clipboard()
{
    try {
        const QClipboard *clipboard = QApplication::clipboard();
        const ClipboardPicture found = find_clipboard_picture(clipboard->mimeData());
        if (found.is_empty() || !context->view_manager)
            return false;
        ViewManager &views = *context->view_manager;
        // A file or encoded bytes go through the photo loader, which tells a refusal itself.
        bool replaced = false;
        if (!found.file.isEmpty())
            replaced = views.replace_background_from_file(found.file);
        else if (!found.bytes.isEmpty())
            replaced = views.replace_background_from_encoded(found.bytes);
        else
            replaced = views.replace_background_from_image(found.image.convertToFormat(QImage::Format_RGBA8888));
        // Kept or refused: the user has been asked or told, nothing to warn about.
        if (replaced && tab_bar)
            tab_bar->setCurrentIndex(1);
        return true;
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Erreur lors de l'import d'image depuis le presse-papiers: %1")
                             .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void MainWindow::on_import_clipboard_shortcut()
{
    if (!_import_image_from_clipboard())
        context->toast_manager->show_warning(
            QStringLiteral("Aucune image détectée dans le presse-papiers"), this, TOAST_MS);
}

// Climbs the widget parents, so the window itself counts as inside, and an object that is no
// widget fails the cast and counts as outside. A dialog whose parent is this window counts as
// inside too; it is the active-window test in eventFilter that keeps its keys out.
bool MainWindow::_is_inside_window(QObject *object) const
{
    for (auto *widget = qobject_cast<QWidget *>(object); widget; widget = widget->parentWidget()) {
        if (widget == this)
            return true;
    }
    return false;
}

QString MainWindow::tool_active_layer_id()
{
    // While there is no layer panel, tools draw on the default layer.
    return annotator_layer_manager ? annotator_layer_manager->get_active_layer_id()
                                   : QString::fromLatin1(LayerRecord::DEFAULT_ID);
}

QGraphicsView *MainWindow::tool_canvas_view()
{
    return canvas_view;
}

int MainWindow::tool_shown_tab_index()
{
    // While there is no tab bar the answer is -1, which matches neither tab.
    return tab_bar ? tab_bar->currentIndex() : -1;
}

bool MainWindow::_dispatch_key_event(QKeyEvent *event)
{
    // While there is no shortcut manager, each key counts as unhandled and takes Qt's usual path.
    return shortcut_manager && shortcut_manager->handle_key_event(event);
}

// Takes Ctrl+V before the focused widget sees it, so that a list or a button with a paste of its
// own, or none, does not keep it from the shortcut manager. Returning true ends the event there.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Asks for Ctrl among the modifiers, not Ctrl alone: Ctrl+Shift+V gets through as well, and
    // the shortcut manager decides what becomes of it.
    if (key->key() != Qt::Key_V || !key->modifiers().testFlag(Qt::ControlModifier))
        return QMainWindow::eventFilter(watched, event);
    // A focused text field keeps its own paste, and a key pressed while another window is active
    // is left alone.
    if (QApplication::activeWindow() != this || !_is_inside_window(watched) || !shortcut_manager
        || shortcut_manager->_is_text_field_focused())
        return QMainWindow::eventFilter(watched, event);
    return _dispatch_key_event(key);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (_dispatch_key_event(event))
        return;
    if (!event->isAccepted())
        QMainWindow::keyPressEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (welcome_screen && welcome_screen->isVisible()) {
        // Placed again once the layout has settled; the pass acts on the screen current then.
        QTimer::singleShot(WELCOME_REPLACE_DELAY_MS, this, [this] {
            if (context && context->view_manager)
                context->view_manager->_update_welcome_screen_position();
        });
    }
    update_welcome_message();
}

void MainWindow::_restore_geometry_and_state()
{
    if (window_manager)
        window_manager->restore_state();
}

void MainWindow::_save_geometry_and_state()
{
    if (window_manager)
        window_manager->save_state();
}

QString MainWindow::_shortcut_text(const QString &action_id) const
{
    // Read from the settings at each call, so a key changed in the preferences is picked up
    // without a cache to refresh.
    const Json saved = context->settings_manager->get(QStringLiteral("preferences.shortcuts"), Json::object());
    return effective_shortcut(action_id, saved);
}

void MainWindow::_set_action_key(QAction *action, const QString &action_id, bool with_key)
{
    if (!action)
        return;
    // An empty sequence takes the key away. Two enabled actions with the same key are ambiguous to
    // Qt and neither is triggered, so an action must give up its key while another one holds it on
    // the shown tab.
    action->setShortcut(
        with_key ? QKeySequence(_shortcut_text(action_id), QKeySequence::PortableText) : QKeySequence());
}

void MainWindow::apply_shortcuts()
{
    const Json saved = context->settings_manager->get(QStringLiteral("preferences.shortcuts"), Json::object());
    for (const auto &[id, action] : actions) {
        if (!action)
            continue;
        const QString key = effective_shortcut(id, saved);
        action->setShortcut(QKeySequence(key, QKeySequence::PortableText));
        // An action "Undo" with the key Ctrl+Z reads "Undo (Ctrl+Z)"; without a key it shows its
        // text alone. The tooltip is not touched by _set_action_key, so it goes on naming the key
        // while the action does not hold it.
        action->setToolTip(key.isEmpty() ? action->text() : QStringLiteral("%1 (%2)").arg(action->text(), key));
    }
}

void MainWindow::apply_theme()
{
    // The theme in use is the fallback, so a missing setting changes nothing. The name is stored
    // in the context before the builder runs, because the builder takes it from there.
    context->current_theme = context->settings_manager->get_string(QStringLiteral("theme"), context->current_theme);
    if (builder)
        builder->apply_theme();
    // A menu that has already been shown keeps the style it was shown with until polished
    // again; the entry that asked for the theme belongs to a menu still closing, so later.
    QTimer::singleShot(0, this, [this] {
        for (QMenu *menu : menuBar()->findChildren<QMenu *>()) {
            menu->style()->unpolish(menu);
            menu->style()->polish(menu);
        }
    });
    if (window_manager)
        window_manager->apply_theme(context->current_theme);
}

QString MainWindow::get_icon_path(const QString &icon_name) const
{
    if (builder)
        return builder->get_icon_path(icon_name);
    return resource_path(QStringLiteral("resources/icons/common/%1.png").arg(icon_name));
}

// The title is built as application, name, star: a project never saved to a file reads "Nouveau
// Projet", with "*" right after it while work is unsaved. The star and the status indicator both
// ask work_is_saved, so they agree.
void MainWindow::update_window_title()
{
    const ProjectManager *pm = context->project_manager.get();
    const QString path = pm->current_project_path();
    const QString name = path.isEmpty() ? QStringLiteral("Nouveau Projet") : QFileInfo(path).fileName();
    const QString star = pm->work_is_saved() ? QString() : QStringLiteral("*");
    setWindowTitle(QStringLiteral("%1 - %2%3").arg(QString::fromUtf8(APP_TITLE), name, star));
    if (status_indicators)
        status_indicators->set_unsaved(!pm->work_is_saved());
}

// Works from the annotation tab's own history. undo_action and redo_action are also set by
// update_unified_undo_redo_actions, from the shared history, while the annotation tab is shown;
// whichever runs last decides their state.
void MainWindow::update_undo_redo_actions()
{
    const UnifiedHistoryService *history = context->unified_history_service_annotator.get();
    if (undo_action)
        undo_action->setEnabled(history->can_undo());
    if (redo_action)
        redo_action->setEnabled(history->can_redo());
    // One count serves both the delete action and the status indicator, so they cannot disagree.
    const int selected = _annotation_selection_count();
    if (delete_action)
        delete_action->setEnabled(selected > 0);
    if (status_indicators)
        status_indicators->set_selection_count(selected);
}

void MainWindow::unified_undo()
{
    UnifiedHistoryManager *history = context->unified_history_manager.get();
    // The history is asked first: with nothing to undo, the drawing in progress is left alone. A
    // false from the second call means the step must not run.
    if (!history->can_undo() || !drop_drawings_before_history_step(*this))
        return;
    // The history is shared by both tabs, so the step may belong to the one not shown. It names
    // its tab, and the window goes there to let the user see what changed; an empty answer leaves
    // the tab as it is.
    if (const auto tab = history->undo()) {
        const int target = tab_type_index(*tab);
        if (tab_bar->currentIndex() != target)
            tab_bar->setCurrentIndex(target);
    }
}

// Mirrors unified_undo step for step; a change in one belongs in the other.
void MainWindow::unified_redo()
{
    UnifiedHistoryManager *history = context->unified_history_manager.get();
    if (!history->can_redo() || !drop_drawings_before_history_step(*this))
        return;
    if (const auto tab = history->redo()) {
        const int target = tab_type_index(*tab);
        if (tab_bar->currentIndex() != target)
            tab_bar->setCurrentIndex(target);
    }
}

void MainWindow::update_unified_undo_redo_actions()
{
    if (!tab_bar)
        return;
    const UnifiedHistoryManager *history = context->unified_history_manager.get();
    const bool can_undo = history->can_undo();
    const bool can_redo = history->can_redo();
    const bool plan_shown = tab_bar->currentIndex() == 0;

    // Plan and annotation each have their own pair of actions for the one shared history. Just the
    // shown tab's pair is updated, so this must run again after a tab change.
    QAction *shown_undo = plan_shown ? plan_undo_action : undo_action;
    QAction *shown_redo = plan_shown ? plan_redo_action : redo_action;
    if (shown_undo)
        shown_undo->setEnabled(can_undo);
    if (shown_redo)
        shown_redo->setEnabled(can_redo);
    const QStringList holding = actions_holding_keys_on_tab(plan_shown ? TabType::PLAN : TabType::ANNOTATOR);
    // Goes through all the actions, not just those losing a key, so that keys taken away for the
    // other tab come back here.
    for (const auto &[id, action] : actions)
        _set_action_key(action, id, holding.contains(id));
}

void MainWindow::update_scene_visibility()
{
    if (context && context->view_manager)
        context->view_manager->update_scene_visibility();
}

void MainWindow::rebuild_scene_from_models()
{
    if (context && context->view_manager)
        context->view_manager->rebuild_scene_from_models();
}

void MainWindow::update_welcome_message()
{
    if (context && context->view_manager)
        context->view_manager->update_welcome_message();
}

void MainWindow::on_image_adjustment_changed()
{
    // The view manager takes the adjustments from the window, which holds the panel's values.
    if (image_adj_panel)
        image_adjustment_settings = image_adj_panel->get_values();
    // The values are already stored in the window at this point, so a failure to show them does
    // not lose the panel's settings.
    try {
        if (context && context->view_manager)
            context->view_manager->on_image_adjustment_changed();
    } catch (...) { }
}

void MainWindow::toggle_dock(QDockWidget *dock)
{
    if (dock)
        toggle_dock(dock, !dock->isVisible());
}

void MainWindow::toggle_dock(QDockWidget *dock, bool show)
{
    if (!dock)
        return;
    if (!show) {
        dock->hide();
        return;
    }
    dock->show();
    // Showing a dock that is tabified with another can leave it behind its neighbour; raising it
    // selects its tab.
    dock->raise();
}

void MainWindow::fit_annotation_view()
{
    try {
        if (!canvas_view || !context->scene)
            return;
        // Fits the rectangle around the items, not the scene's own rectangle, which may be larger
        // than what is drawn. Qt goes through all the items to find it, so this suits a request by
        // the user rather than a repeated call.
        canvas_view->fit_scene_rect(context->scene->itemsBoundingRect());
    } catch (...) { }
}

#include "moc_ui_main_window.cpp"
