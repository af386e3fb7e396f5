/*
 * Words a read failure for the log and for the user.
 */
#include "project/read_failure.h"

QString ReadFailure::logged() const
{
    return detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + QLatin1Char(')');
}

UserError unreadable_error(const QString &what, const ReadFailure &failure)
{
    // A limit's reason is already a full sentence, so it skips the template below.
    if (failure.kind == ErrorKind::LimitReached)
        return UserError::from_reason(failure.reason, failure.detail, failure.kind);
    // Both texts go in at once, so a "%2" inside what stays literal.
    const QString sentence = QStringLiteral("%1 est illisible\u00a0: %2.").arg(what, failure.reason);
    return UserError::from_reason(sentence, failure.detail, failure.kind);
}
