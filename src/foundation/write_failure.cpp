#include "foundation/write_failure.h"

#include "foundation/platform_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

// The cause a write failure is told by.
enum class WriteCause { ReadOnly, ReadOnlyFile, MissingFolder, DiskFull, Denied, Unknown };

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
    QFileInfo part(folder);
    while (!part.exists() && !part.isRoot() && part.absolutePath() != part.absoluteFilePath())
        part = QFileInfo(part.absolutePath());
    return part.exists() && !part.isDir() ? part.absoluteFilePath() : QString();
}

} // namespace

UserError describe_write_failure(
    const QString &path, const QString &detail, int system_error, qint64 bytes, WriteTarget target)
{
    const QFileInfo file(path);
    const QString folder = in_guillemets(QDir::toNativeSeparators(file.absolutePath()));
    const QString name = in_guillemets(file.fileName());
    // What the folder shows now beats the number: a folder nobody may write into is read-only
    // even where the system only said "permission denied".
    const int diagnosed = diagnose_write_failure(path, bytes);
    // A folder that takes files, but a file in it marked read-only: the file is the cause.
    const bool read_only_file = diagnosed == 0 && file_is_read_only(path);
    const int number = read_only_file ? EROFS : diagnosed != 0 ? diagnosed : system_error;
    WriteCause cause = read_only_file ? WriteCause::ReadOnlyFile : write_cause_of(number);
    // A folder that is there but where no file may be made (/proc) refuses as a forbidden one.
    if (cause == WriteCause::MissingFolder && file.absoluteDir().exists())
        cause = WriteCause::Denied;
    const bool chosen = target == WriteTarget::Chosen;

    UserError error;
    error.kind = write_error_kind(cause);
    error.type_name = error_kind_type_name(error.kind);
    error.system_error = number;
    const QString system_text = number != 0 ? system_error_text(number) : QString();
    QStringList details;
    for (const QString &part : { detail, system_text }) {
        if (!part.isEmpty() && !details.contains(part))
            details << part;
    }
    error.message = QDir::toNativeSeparators(path)
        + (details.isEmpty() ? QString() : QStringLiteral(" : ") + details.join(QStringLiteral(" ; ")));

    switch (cause) {
    case WriteCause::ReadOnly:
        error.title = QStringLiteral("Dossier en lecture seule");
        error.reason = QStringLiteral("Le dossier %1 est en lecture seule\u00a0: %2 n'a pas pu y être enregistré.")
                           .arg(folder, name);
        error.advice = chosen
            ? QStringList { QStringLiteral("Choisissez un autre dossier, par exemple Documents"),
                  QStringLiteral("Si le dossier est sur une clé USB ou une carte mémoire, vérifiez qu'elle n'est pas "
                                 "protégée en écriture") }
            : QStringList { QStringLiteral("Vérifiez que votre compte peut écrire dans le dossier %1").arg(folder) };
        break;
    case WriteCause::ReadOnlyFile:
        error.title = QStringLiteral("Fichier en lecture seule");
        error.reason = QStringLiteral("Le fichier %1 du dossier %2 est en lecture seule\u00a0: il n'a pas été remplacé.")
                           .arg(name, folder);
        error.advice = chosen
            ? QStringList { QStringLiteral("Enregistrez sous un autre nom"),
                  QStringLiteral("Ou retirez la protection du fichier (clic droit sur le fichier > Propriétés > "
                                 "décochez «\u00a0Lecture seule\u00a0»), puis recommencez") }
            : QStringList { QStringLiteral("Vérifiez que votre compte peut modifier le fichier %1").arg(name) };
        break;
    case WriteCause::MissingFolder:
        error.title = QStringLiteral("Dossier introuvable");
        if (const QString blocker = file_in_place_of_folder(file.absolutePath()); !blocker.isEmpty()) {
            // Nothing was removed: a file stands where a folder of the path should be.
            const QString blocking = in_guillemets(QDir::toNativeSeparators(blocker));
            error.reason = QStringLiteral("%1 n'est pas un dossier mais un fichier\u00a0: %2 n'a pas pu y être "
                                          "enregistré.")
                               .arg(blocking, name);
            error.advice = { chosen ? QStringLiteral("Choisissez un dossier qui existe, par exemple Documents")
                                    : QStringLiteral("Renommez ou déplacez le fichier %1, qui occupe la place d'un "
                                                     "dossier")
                                          .arg(blocking) };
            break;
        }
        error.reason = QStringLiteral("Le dossier %1 est introuvable\u00a0: il a peut-être été supprimé, renommé ou "
                                      "déconnecté. %2 n'a pas pu y être enregistré.")
                           .arg(folder, name);
        error.advice = chosen
            ? QStringList { QStringLiteral("Choisissez un dossier qui existe, par exemple Documents"),
                  QStringLiteral("Si le dossier était sur une clé USB ou un lecteur réseau, reconnectez-le, puis "
                                 "recommencez") }
            : QStringList { QStringLiteral("Vérifiez que le dossier %1 existe et qu'il est accessible").arg(folder) };
        break;
    case WriteCause::DiskFull:
        error.title = QStringLiteral("Espace disque insuffisant");
        error.reason
            = QStringLiteral("Le disque est plein\u00a0: il ne reste pas assez de place dans le dossier %1 pour "
                             "enregistrer %2.")
                  .arg(folder, name);
        error.advice = { QStringLiteral("Libérez de l'espace sur ce disque (videz la corbeille, supprimez les "
                                        "fichiers dont vous n'avez plus besoin), puis recommencez") };
        if (chosen)
            error.advice << QStringLiteral("Ou choisissez un dossier sur un autre disque ou sur une clé USB");
        break;
    case WriteCause::Denied:
        error.title = QStringLiteral("Accès refusé");
        error.reason = QStringLiteral("Accès refusé au dossier %1\u00a0: vous n'avez pas le droit d'y enregistrer %2.")
                           .arg(folder, name);
        error.advice = chosen
            ? QStringList { QStringLiteral("Choisissez un dossier où vous avez le droit d'écrire, par exemple "
                                           "Documents"),
                  QStringLiteral("Si c'est ce dossier qu'il vous faut, demandez-en l'accès à l'administrateur de "
                                 "l'ordinateur") }
            : QStringList { QStringLiteral("Vérifiez que votre compte peut écrire dans le dossier %1").arg(folder) };
        break;
    case WriteCause::Unknown:
        error.title = QStringLiteral("Écriture impossible");
        error.reason = details.isEmpty()
            ? QStringLiteral("%1 n'a pas pu être enregistré dans le dossier %2.").arg(name, folder)
            : QStringLiteral("%1 n'a pas pu être enregistré dans le dossier %2\u00a0: %3.")
                  .arg(name, folder, details.join(QStringLiteral(" ; ")));
        error.advice = chosen
            ? QStringList { QStringLiteral("Choisissez un autre dossier, par exemple Documents"),
                  QStringLiteral("Vérifiez que le disque est bien branché et en bon état") }
            : QStringList { QStringLiteral("Vérifiez que le disque est bien branché et en bon état") };
        break;
    }
    return error;
}
