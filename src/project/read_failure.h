#pragma once

#include "foundation/error_classification.h"

#include <QString>

// Why a file, an archive member or a picture could not be read, as the readers of a project
// give it: the kind of failure, a French reason that completes a sentence naming what was
// read, and the reading library's own words, kept for the help dialog and the log.
struct ReadFailure
{
    ErrorKind kind = ErrorKind::Other;
    // "JSON invalide à la ligne 3, colonne 1"; for a limit, a whole sentence of its own
    // ("Fichier JSON trop volumineux : ...").
    QString reason;
    // May be empty.
    QString detail;

    // The reason followed by the library's words in brackets, for the log.
    QString logged() const;
};

// The failure shown for what could not be read (a noun phrase: "Le fichier project.json de
// l'archive"): "{what} est illisible : {reason}.", with the library's words kept for the
// help; a limit's reason is shown as it is.
UserError unreadable_error(const QString &what, const ReadFailure &failure);
