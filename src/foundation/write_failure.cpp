/*
 * Builds the error shown when a file could not be written. describe_write_failure settles on one
 * WriteCause, from the present state of the folder and file first and from the caller's error
 * number last; the cause then gives the error's kind and, through texts_of, its title, reason and
 * advice. filled puts the folder, the file and the technical words into those texts. The path and
 * the raw details go to the message, apart from the readable reason.
 */
#include "foundation/write_failure.h"

#include "foundation/platform_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <map>

namespace {

// The cause a write failure is told by.
enum class WriteCause { ReadOnly, ReadOnlyFile, MissingFolder, DiskFull, Denied, Unknown };

// Numbers without a case, 0 included, give Unknown. ReadOnlyFile does not come from here, since
// EROFS alone cannot tell a file from its folder: describe_write_failure sets it.
WriteCause write_cause_of(int number)
{
    switch (number) {
    case EROFS:
        return WriteCause::ReadOnly;
    case ENOENT:
    case ENOTDIR:
        return WriteCause::MissingFolder;
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota stops a write just as a full disk does. The constant does not exist on every
    // platform, hence the guard.
    case EDQUOT:
#endif
        return WriteCause::DiskFull;
    case EACCES:
    case EPERM:
        return WriteCause::Denied;
    default:
        break;
    }
    return WriteCause::Unknown;
}

// Coarser than the cause: a read-only place, a full disk and an unknown cause all share the
// OperatingSystem kind, and only the texts tell them apart.
ErrorKind write_error_kind(WriteCause cause)
{
    switch (cause) {
    case WriteCause::Denied:
        return ErrorKind::PermissionDenied;
    case WriteCause::MissingFolder:
        return ErrorKind::FileNotFound;
    default:
        break;
    }
    return ErrorKind::OperatingSystem;
}

QString in_guillemets(const QString &text)
{
    return QStringLiteral("«\u00a0%1\u00a0»").arg(text);
}

// The nearest part of folder's path that exists, when it is not a folder; empty otherwise.
QString file_in_place_of_folder(const QString &folder)
{
    // Climbs from the folder towards the root. With a file at "/home/notes" and the folder
    // "/home/notes/a/b", the parts "b" and "a" do not exist, the climb stops at "notes", and that
    // path is returned. Had "notes" been missing too, it would stop at the folder "/home" and
    // return an empty text. The comparison of the two paths ends the loop where a part is its own
    // parent.
    QFileInfo part(folder);
    while (!part.exists() && !part.isRoot() && part.absolutePath() != part.absoluteFilePath())
        part = QFileInfo(part.absolutePath());
    return part.exists() && !part.isDir() ? part.absoluteFilePath() : QString();
}

// What the box tells of a cause; in the texts %1 stands for the folder, %2 for the file, %3 for
// the words of the library or the system.
struct CauseTexts
{
    // Shown as written: markers are replaced in the reason and the advice only.
    QString title;
    QString reason;
    // For a place the user chose, and for one of the program's own folders.
    QStringList chosen_advice;
    QStringList program_advice;
};

const CauseTexts &texts_of(WriteCause cause)
{
    // Shared by both advice lists of DiskFull, as freeing space helps whoever chose the folder.
    static const QString free_space = QStringLiteral("Libérez de l'espace sur ce disque (videz la corbeille, supprimez "
                                                     "les fichiers dont vous n'avez plus besoin), puis recommencez");
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid. The texts still hold their markers, and their order is free: some name the file
    // before the folder.
    static const std::map<WriteCause, CauseTexts> TEXTS {
        { WriteCause::ReadOnly,
            { QStringLiteral("Dossier en lecture seule"),
                QStringLiteral("Le dossier %1 est en lecture seule\u00a0: %2 n'a pas pu y être enregistré."),
                { QStringLiteral("Choisissez un autre dossier, par exemple Documents"),
                    QStringLiteral("Si le dossier est sur une clé USB ou une carte mémoire, vérifiez qu'elle n'est pas "
                                   "protégée en écriture") },
                { QStringLiteral("Vérifiez que votre compte peut écrire dans le dossier %1") } } },
        { WriteCause::ReadOnlyFile,
            { QStringLiteral("Fichier en lecture seule"),
                QStringLiteral("Le fichier %2 du dossier %1 est en lecture seule\u00a0: il n'a pas été remplacé."),
                { QStringLiteral("Enregistrez sous un autre nom"),
                    QStringLiteral("Ou retirez la protection du fichier (clic droit sur le fichier > Propriétés > "
                                   "décochez «\u00a0Lecture seule\u00a0»), puis recommencez") },
                { QStringLiteral("Vérifiez que votre compte peut modifier le fichier %2") } } },
        { WriteCause::MissingFolder,
            { QStringLiteral("Dossier introuvable"),
                QStringLiteral("Le dossier %1 est introuvable\u00a0: il a peut-être été supprimé, renommé ou "
                               "déconnecté. %2 n'a pas pu y être enregistré."),
                { QStringLiteral("Choisissez un dossier qui existe, par exemple Documents"),
                    QStringLiteral("Si le dossier était sur une clé USB ou un lecteur réseau, reconnectez-le, puis "
                                   "recommencez") },
                { QStringLiteral("Vérifiez que le dossier %1 existe et qu'il est accessible") } } },
        { WriteCause::DiskFull,
            { QStringLiteral("Espace disque insuffisant"),
                QStringLiteral("Le disque est plein\u00a0: il ne reste pas assez de place dans le dossier %1 pour "
                               "enregistrer %2."),
                { free_space, QStringLiteral("Ou choisissez un dossier sur un autre disque ou sur une clé USB") },
                { free_space } } },
        { WriteCause::Denied,
            { QStringLiteral("Accès refusé"),
                QStringLiteral("Accès refusé au dossier %1\u00a0: vous n'avez pas le droit d'y enregistrer %2."),
                { QStringLiteral("Choisissez un dossier où vous avez le droit d'écrire, par exemple Documents"),
                    QStringLiteral("Si c'est ce dossier qu'il vous faut, demandez-en l'accès à l'administrateur de "
                                   "l'ordinateur") },
                { QStringLiteral("Vérifiez que votre compte peut écrire dans le dossier %1") } } },
        { WriteCause::Unknown,
            { QStringLiteral("Écriture impossible"),
                QStringLiteral("%2 n'a pas pu être enregistré dans le dossier %1."),
                { QStringLiteral("Choisissez un autre dossier, par exemple Documents"),
                    QStringLiteral("Vérifiez que le disque est bien branché et en bon état") },
                { QStringLiteral("Vérifiez que le disque est bien branché et en bon état") } } },
    };
    // Throws std::out_of_range for a cause without an entry, so a new WriteCause needs its texts
    // in the table.
    return TEXTS.at(cause);
}

// The text with %1, %2 and %3 replaced in one pass, so that a folder or file name holding such
// a marker stays as it is.
QString filled(const QString &text, const QString &folder, const QString &name, const QString &details)
{
    QString result;
    result.reserve(text.size() + folder.size() + name.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // At the last character there is no next one; the null QChar matches no digit, so a final
        // "%" is copied.
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        // Other uses of "%" are kept: with the folder "A", "%1 : 5 % %4" becomes "A : 5 % %4".
        if (text.at(i) == QLatin1Char('%')
            && (next == QLatin1Char('1') || next == QLatin1Char('2') || next == QLatin1Char('3'))) {
            result += next == QLatin1Char('1') ? folder : next == QLatin1Char('2') ? name : details;
            // Skips the digit of the marker just replaced.
            ++i;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

} // namespace

UserError describe_write_failure(
    const QString &path, const QString &detail, int system_error, qint64 bytes, WriteTarget target)
{
    const QFileInfo file(path);
    // A relative path is resolved against the current folder, so the box names a full location:
    // for "/home/a/plan.txt", the folder "/home/a" and the file "plan.txt".
    const QString folder = in_guillemets(QDir::toNativeSeparators(file.absolutePath()));
    const QString name = in_guillemets(file.fileName());
    // What the folder shows now beats the number: a folder nobody may write into is read-only
    // even where the system only said "permission denied".
    const int diagnosed = diagnose_write_failure(path, bytes);
    // A folder that takes files, but a file in it marked read-only: the file is the cause.
    const bool read_only_file = diagnosed == 0 && file_is_read_only(path);
    // Order of trust: the read-only file, then the diagnosis, then the caller's number. If the
    // diagnosis gives EROFS where the caller had EACCES, the cause is ReadOnly; if it gives 0 and
    // the file is not read-only, a caller's ENOSPC leads to DiskFull. A read-only file is
    // considered only when the folder showed no problem, so a folder's trouble comes first.
    const int number = read_only_file ? EROFS : diagnosed != 0 ? diagnosed : system_error;
    WriteCause cause = read_only_file ? WriteCause::ReadOnlyFile : write_cause_of(number);
    // A folder that is there but where no file may be made (/proc) refuses as a forbidden one.
    if (cause == WriteCause::MissingFolder && file.absoluteDir().exists())
        cause = WriteCause::Denied;
    const bool chosen = target == WriteTarget::Chosen;

    UserError error;
    // Derived after the last correction of the cause, so that kind and texts agree.
    error.kind = write_error_kind(cause);
    error.type_name = error_kind_type_name(error.kind);
    // The number retained above, which may differ from the caller's. It is not changed when
    // MissingFolder was turned into Denied, so it can still be ENOENT there.
    error.system_error = number;
    // 0 stands for no known number, so no system words are added.
    const QString system_text = number != 0 ? system_error_text(number) : QString();
    QStringList details;
    for (const QString &part : { detail, system_text }) {
        // The library's detail is often the system's own sentence; it is then kept once.
        if (!part.isEmpty() && !details.contains(part))
            details << part;
    }
    // With both parts present this reads "/a/b.txt : detail ; system text"; with none, it is the
    // path alone.
    error.message = QDir::toNativeSeparators(path)
        + (details.isEmpty() ? QString() : QStringLiteral(" : ") + details.join(QStringLiteral(" ; ")));

    if (cause == WriteCause::MissingFolder) {
        // Returns before the table is used, so kind, type name, number and message have to be set
        // above this point.
        if (const QString blocker = file_in_place_of_folder(file.absolutePath()); !blocker.isEmpty()) {
            // Nothing was removed: a file stands where a folder of the path should be.
            const QString blocking = in_guillemets(QDir::toNativeSeparators(blocker));
            error.title = QStringLiteral("Dossier introuvable");
            error.reason = QStringLiteral("%1 n'est pas un dossier mais un fichier\u00a0: %2 n'a pas pu y être "
                                          "enregistré.")
                               .arg(blocking, name);
            // Another folder can be proposed only where the user chose the place; for the
            // program's own folder the file in the way has to move.
            error.advice = { chosen ? QStringLiteral("Choisissez un dossier qui existe, par exemple Documents")
                                    : QStringLiteral("Renommez ou déplacez le fichier %1, qui occupe la place d'un "
                                                     "dossier")
                                          .arg(blocking) };
            return error;
        }
    }
    const CauseTexts &texts = texts_of(cause);
    // Only an unknown cause shows the technical words in its reason, as nothing better explains
    // the failure. Without any details the table's sentence is used, which has no place for them
    // and so leaves no dangling colon.
    const QString reason = cause == WriteCause::Unknown && !details.isEmpty()
        ? QStringLiteral("%2 n'a pas pu être enregistré dans le dossier %1\u00a0: %3.")
        : texts.reason;
    const auto fill
        = [&](const QString &text) { return filled(text, folder, name, details.join(QStringLiteral(" ; "))); };
    error.title = texts.title;
    error.reason = fill(reason);
    // The advice is filled too, because some of it names the folder or the file.
    for (const QString &advice : chosen ? texts.chosen_advice : texts.program_advice)
        error.advice << fill(advice);
    return error;
}
