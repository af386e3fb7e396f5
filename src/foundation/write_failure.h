#pragma once

#include "foundation/error_classification.h"

#include <QString>
#include <QtGlobal>

// Where a failed write was going: a place the user chose (a project file, an export), which
// another choice can avoid, or one of the program's own folders (autosave, settings).
enum class WriteTarget { Chosen, ProgramFolder };

// The failure of writing the file at path, told by its cause: the folder read-only, gone or
// forbidden, or the disk full, as the folder shows it now (diagnose_write_failure), else as
// system_error says (0: unknown). The reason names the folder and the file in French; the
// advice says what to do, fitting the target; the title names the cause. detail, the words of
// the library or the system that failed, goes to the help dialog only. bytes: about how much
// was to be written, for the full-disk test.
UserError describe_write_failure(const QString &path, const QString &detail, int system_error = 0, qint64 bytes = 0,
    WriteTarget target = WriteTarget::Chosen);
