/*
 * Turns what a ProjectSignals object emits into lines of text that keep the order of arrival. The
 * constructor makes all the connections, so emissions before the log exists are missed. Three
 * small factories build the slots for signals that carry nothing, a bool or a string; signals with
 * richer arguments get their own lambda, which keeps only a printable part. Tests read the shared
 * list directly or filter it through the query methods, which leave it unchanged.
 */
#pragma once

// Records the project signals in the order they were emitted, one short line each, so a
// test can compare a flow's announcements with the order the interface relies on.

#include "project/project_signals.h"

#include <QObject>
#include <QStringList>

#include <variant>

class ProjectSignalLog : public QObject
{
public:
    explicit ProjectSignalLog(ProjectSignals *s)
    {
        // Each factory returns a lambda that keeps the bare name pointer, so the name must outlive
        // the connection; the string literals passed below do.
        const auto note = [this](const char *name) { return [this, name] { lines << QString::fromLatin1(name); }; };
        const auto flag = [this](const char *name) {
            return [this, name](bool value) {
                lines << QStringLiteral("%1(%2)").arg(QLatin1String(name), value ? "true" : "false");
            };
        };
        // Both values go into one arg() call, which substitutes in a single pass: a "%1" inside a
        // message or path stays as it is.
        const auto text = [this](const char *name) {
            return [this, name](
                       const QString &value) { lines << QStringLiteral("%1(%2)").arg(QLatin1String(name), value); };
        };
        // Passing this as the context object ends the connection when the log is destroyed, so no
        // lambda writes to a dead list.
        connect(s, &ProjectSignals::project_loaded, this, [this](const QString &path, const ImageSource &) {
            lines << QStringLiteral("project_loaded(%1)").arg(path);
        });
        connect(s, &ProjectSignals::project_saved, this, text("project_saved"));
        connect(s, &ProjectSignals::project_created, this, note("project_created"));
        connect(s, &ProjectSignals::project_state_changed, this, flag("project_state_changed"));
        connect(s, &ProjectSignals::scene_needs_rebuild, this, note("scene_needs_rebuild"));
        connect(s, &ProjectSignals::window_title_needs_update, this, note("window_title_needs_update"));
        connect(s, &ProjectSignals::image_adjustments_changed, this, note("image_adjustments_changed"));
        connect(s, &ProjectSignals::history_needs_clear, this, note("history_needs_clear"));
        connect(s, &ProjectSignals::plan_history_needs_clear, this, note("plan_history_needs_clear"));
        connect(s, &ProjectSignals::image_panel_needs_reset, this, note("image_panel_needs_reset"));
        // Only the number of records is kept: a sync of three gives "plan_tab_needs_sync(3)".
        connect(s, &ProjectSignals::plan_tab_needs_sync, this, [this](const PlanObjectList &records) {
            lines << QStringLiteral("plan_tab_needs_sync(%1)").arg(records.size());
        });
        connect(s, &ProjectSignals::plan_tab_path_changed, this, text("plan_tab_path_changed"));
        connect(s, &ProjectSignals::plan_tab_saved_state_changed, this, flag("plan_tab_saved_state_changed"));
        connect(s, &ProjectSignals::layer_manager_needs_populate, this, note("layer_manager_needs_populate"));
        connect(s, &ProjectSignals::welcome_message_needs_update, this, note("welcome_message_needs_update"));
        connect(s, &ProjectSignals::autosave_needs_mark_clean, this, note("autosave_needs_mark_clean"));
        connect(s, &ProjectSignals::scene_visibility_needs_update, this, note("scene_visibility_needs_update"));
        connect(s, &ProjectSignals::background_image_needs_display, this, [this](const ImageSource &image) {
            // An ImageSource holding a path is logged with that path, any other alternative as the
            // plain word "image".
            const QString *path = std::get_if<QString>(&image);
            lines << QStringLiteral("background_image_needs_display(%1)").arg(path ? *path : QStringLiteral("image"));
        });
        connect(s, &ProjectSignals::ui_manager_needs_cleanup, this, note("ui_manager_needs_cleanup"));
        connect(s, &ProjectSignals::view_manager_needs_cleanup, this, note("view_manager_needs_cleanup"));
        connect(s, &ProjectSignals::toast_warning, this, text("toast_warning"));
        connect(s, &ProjectSignals::toast_success, this, text("toast_success"));
        connect(s, &ProjectSignals::toast_info, this, text("toast_info"));
        // Logged as "error(title | operation | message)", not under the signal's own name, so a
        // filter on "request_error_display" finds nothing.
        connect(s, &ProjectSignals::request_error_display, this,
            [this](const UserError &error, const QString &operation, const QString &title) {
                lines << QStringLiteral("error(%1 | %2 | %3)").arg(title, operation, error.message);
            });
    }

    // The lines whose signal name is one of names, in order.
    QStringList only(const QStringList &prefixes) const
    {
        QStringList out;
        for (const QString &line : lines) {
            for (const QString &prefix : prefixes) {
                // The match is anchored at the start: "history_needs_clear" does not pick up
                // "plan_history_needs_clear", but a shortened "project_s" takes both project_saved
                // and project_state_changed lines.
                if (line.startsWith(prefix)) {
                    out << line;
                    // A line that fits several prefixes is still listed once.
                    break;
                }
            }
        }
        return out;
    }
    QStringList errors() const { return only({ QStringLiteral("error(") }); }

    QStringList lines;
};
