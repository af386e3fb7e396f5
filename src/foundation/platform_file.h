#pragma once

#include <QString>

// File operations whose safe form differs between systems. Each returns false with a
// French reason in `error` (when given) on failure, and never throws.

// Forces the content of the file at path to stable storage, so that a power cut after a
// later rename cannot leave a renamed but empty file.
bool flush_file_to_disk(const QString &path, QString *error = nullptr);

// Puts source in target's place in one step: either target keeps its old content or it
// holds source's, never neither. Both lie in the same folder. On Windows this replaces
// with write-through (never delete-then-rename); elsewhere rename(2), followed by a flush
// of the folder so the new name itself survives a crash.
bool replace_file(const QString &source, const QString &target, QString *error = nullptr);
