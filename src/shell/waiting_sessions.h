#pragma once

#include <QStringList>

#include <functional>

class ProjectManager;

// Sessions that other windows of the program left behind when they ended without saving (a
// crash, a power cut): each window has its own autosave file, so after a power cut with two
// windows open there are two sessions to offer. The window that starts offers the one of its
// own slot; the others are offered in turn, each in a new window of its own.

// The option of a window started to take a waiting session: it restores it without asking
// again, and offers no other.
inline constexpr char RECOVER_SESSION_OPTION[] = "--recuperer-session";

// Whether the program's arguments carry that option.
bool started_to_recover_session(const QStringList &arguments);

// Starts a new window of the program with the option; false when it could not start.
using WindowLauncher = std::function<bool()>;
// Replaces the launcher (tests); null restores the one that starts this program again.
void set_window_launcher(WindowLauncher launcher);

// For each session another window left behind, asks whether to take it in a new window:
// "Oui" starts one, which claims it; "Non" drops it for good.
void offer_waiting_sessions(ProjectManager &pm);
