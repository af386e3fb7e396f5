/*
 * Builds notices and yes/no questions as a MessageBoxRequest and passes them to run_message_box,
 * whose returned button index is the only answer read back. Separately, it keeps one weakly held
 * main window, which the parent search falls back on. The box helpers do not run that search: they
 * pass on the parent they are given, null included.
 */
#include "foundation/message_boxes.h"

#include "foundation/logger.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

// The static is created on first use, so callers do not depend on initialisation order between
// source files. Returning a reference lets the setter replace the pointer that the readers see.
QPointer<QWidget> &registered_main_window()
{
    static QPointer<QWidget> window;
    return window;
}

void show_single_button_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::AcceptRole, QMessageBox::Ok } };
    request.default_button = 0;
    // Button 0 is the only one, so every way of closing means the same and the result can be
    // ignored.
    request.escape_button = 0;
    run_message_box(request);
}

} // namespace

bool ask_yes_no(QWidget *parent, const QString &title, const QString &text, const QString &default_answer,
    const QString &informative_text)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.icon = QMessageBox::Question;
    request.title = title;
    request.text = text;
    request.informative_text = informative_text;
    // The order is relied on below: 0 is "Oui", 1 is "Non".
    request.buttons = { { QStringLiteral("Oui"), QMessageBox::YesRole, QMessageBox::Yes },
        { QStringLiteral("Non"), QMessageBox::NoRole, QMessageBox::No } };
    // "YES" selects index 0; "oui" or an empty text selects 1.
    const bool yes_by_default = default_answer.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
    request.default_button = yes_by_default ? 0 : 1;
    request.escape_button = 1;
    return run_message_box(request) == 0;
}

void show_error(QWidget *parent, const QString &title, const QString &text)
{
    show_single_button_box(parent, QMessageBox::Critical, title, text);
}

void show_warning(QWidget *parent, const QString &title, const QString &text)
{
    show_single_button_box(parent, QMessageBox::Warning, title, text);
}

void show_information(QWidget *parent, const QString &title, const QString &text)
{
    show_single_button_box(parent, QMessageBox::Information, title, text);
}

void set_safe_parent_main_window(QWidget *window)
{
    registered_main_window() = window;
}

QWidget *safe_parent_main_window()
{
    return registered_main_window().data();
}

QWidget *get_safe_parent(QWidget *main_window)
{
    // Without a QApplication, the cast gives null and the widget lookups are skipped, leaving the
    // warning and nullptr.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (QWidget *active = QApplication::activeWindow())
            return active;
        if (main_window)
            return main_window;
        if (QWidget *registered = registered_main_window().data())
            return registered;
        const QWidgetList top_levels = QApplication::topLevelWidgets();
        for (QWidget *widget : top_levels) {
            if (widget->isWindow() && widget->isVisible())
                return widget;
        }
    }
    logger().warning(QStringLiteral("get_safe_parent: Aucun parent valide trouvé après tous les fallbacks. "
                                    "Les dialogues peuvent ne pas être modaux."));
    return nullptr;
}
