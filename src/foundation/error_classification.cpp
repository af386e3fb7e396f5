/*
 * Turns failures of several sorts (exceptions, error codes, Qt file errors, plain messages) into
 * UserError values, and those values into the French title and text of an error box. The factories
 * fill in the kind, message, number and reason. classify_box then picks one case from the kind,
 * the number and words found in the message, and render_case writes that case's text.
 * error_suggestions classifies and renders the same failure again, so that it can drop lines the
 * box already shows, and compose_error_box joins both halves. No state is kept between calls, but
 * the parts share one convention: a solution line starts with a bullet and a space, and other code
 * cuts those two characters off.
 */
#include "foundation/error_classification.h"

#include <QFileDevice>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace {

// The class name without namespaces or template arguments: "std::runtime_error" gives
// "runtime_error", our own classes keep their plain name.
QString class_name_of(const std::type_info &type)
{
    QString name;
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so the pointer must release it with free and
    // not with delete.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // When demangling fails, the raw type name is kept, so the support still gets something to go
    // by.
    name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
#else
    name = QString::fromLatin1(type.name());
    // Here type.name() is already readable but may start with the class keyword, which has to go
    // before the name is cut further.
    for (const char *prefix : { "class ", "struct " }) {
        if (name.startsWith(QLatin1String(prefix)))
            name.remove(0, int(qstrlen(prefix)));
    }
#endif
    // Template arguments must go before the namespaces, because they can hold "::" themselves:
    // "a::Box<b::Item>" becomes "a::Box", then "Box". Searching for the last "::" first would
    // leave "Item>".
    const qsizetype bracket = name.indexOf(QLatin1Char('<'));
    if (bracket >= 0)
        name.truncate(bracket);
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    if (scope >= 0)
        name.remove(0, scope + 2);
    return name.isEmpty() ? QStringLiteral("Error") : name;
}

// errno-style number of a code, 0 when the code belongs to no generic condition (iostream codes).
int generic_number(const std::error_code &code)
{
    // The default condition translates a platform's own code into its portable equivalent where
    // there is one, so the result can be compared with EACCES, ENOENT and the like whatever system
    // produced it.
    const std::error_condition condition = code.default_error_condition();
    return condition.category() == std::generic_category() ? condition.value() : 0;
}

// Any other number, 0 included, falls to OperatingSystem. A stream failure without a generic
// number is therefore still treated as an operating-system error.
ErrorKind kind_for_number(int number)
{
    if (number == EACCES || number == EPERM)
        return ErrorKind::PermissionDenied;
    if (number == ENOENT)
        return ErrorKind::FileNotFound;
    return ErrorKind::OperatingSystem;
}

// The search is case-sensitive and matches inside words. Callers pass lower-cased text, so the
// words listed must be in lower case too. They are read as UTF-8 because some have accents.
bool contains_any(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

// One classified case: the title, the explanation paragraphs and the solution lines.
struct Case
{
    const char *title;
    std::initializer_list<const char *> paragraphs;
    std::initializer_list<const char *> solutions;
};

// The case's explanation, then the failure's own reason, then the solutions: the user reads
// what kind of trouble it is, why this time, and what to do.
ErrorMessage render(const Case &item, const QString &reason)
{
    QStringList paragraphs;
    for (const char *paragraph : item.paragraphs)
        paragraphs << QString::fromUtf8(paragraph);
    // An empty reason is left out altogether; adding it would put a blank paragraph before the
    // solutions.
    if (!reason.isEmpty())
        paragraphs << reason;
    QStringList lines;
    // The bullet and its space are two QChars. solution_lines recognises solutions by this exact
    // prefix and removes it with mid(2), so a change here must be made there, in prefixed and in
    // error_suggestions as well.
    for (const char *solution : item.solutions)
        lines << QStringLiteral("• ") + QString::fromUtf8(solution);
    return { QString::fromUtf8(item.title),
        paragraphs.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nSolutions\u00a0:\n")
            + lines.join(QLatin1Char('\n')) };
}

// Gives suggestion lines the same two-character prefix that render puts before solutions, so both
// lists look alike in the box.
QStringList prefixed(std::initializer_list<const char *> lines)
{
    QStringList result;
    for (const char *line : lines)
        result << QStringLiteral("• ") + QString::fromUtf8(line);
    return result;
}

// Shared by the two full-disk cases, the one found by error number and the one found by words, so
// that their common text stays the same.
constexpr const char *NO_SPACE_EXPLANATION = "Il n'y a pas assez d'espace disponible sur le disque.";
constexpr const char *NO_SPACE_1 = "Libérez de l'espace sur votre disque";
constexpr const char *NO_SPACE_2 = "Choisissez un autre emplacement avec plus d'espace disponible";
constexpr const char *NO_SPACE_3 = "Supprimez des fichiers temporaires";

} // namespace

// There is no default label, so a compiler that checks enum switches can point out a new kind that
// has no name yet. Other, and a value outside the enum, end at the final return.
QString error_kind_type_name(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::PermissionDenied:
        return QStringLiteral("PermissionError");
    case ErrorKind::FileNotFound:
        return QStringLiteral("FileNotFoundError");
    case ErrorKind::OperatingSystem:
        return QStringLiteral("OsError");
    case ErrorKind::JsonSyntax:
        return QStringLiteral("JsonSyntaxError");
    case ErrorKind::DamagedArchive:
        return QStringLiteral("ZipError");
    case ErrorKind::UnreadableImage:
        return QStringLiteral("UnreadableImageError");
    case ErrorKind::OutOfMemory:
        return QStringLiteral("OutOfMemoryError");
    case ErrorKind::InvalidDocument:
        return QStringLiteral("DocumentError");
    case ErrorKind::LimitReached:
        return QStringLiteral("LimitError");
    case ErrorKind::Refused:
        return QStringLiteral("RefusalError");
    case ErrorKind::Other:
        break;
    }
    return QStringLiteral("Error");
}

// Serves as the box title for advised failures that have no title of their own, and as the error
// type line of the generic box.
QString error_kind_label(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::PermissionDenied:
        return QStringLiteral("Permission refusée");
    case ErrorKind::FileNotFound:
        return QStringLiteral("Fichier introuvable");
    case ErrorKind::OperatingSystem:
        return QStringLiteral("Erreur du système");
    case ErrorKind::JsonSyntax:
        return QStringLiteral("Fichier projet corrompu");
    case ErrorKind::DamagedArchive:
        return QStringLiteral("Archive corrompue");
    case ErrorKind::UnreadableImage:
        return QStringLiteral("Image invalide");
    case ErrorKind::OutOfMemory:
        return QStringLiteral("Mémoire insuffisante");
    case ErrorKind::InvalidDocument:
        return QStringLiteral("Fichier projet invalide");
    case ErrorKind::LimitReached:
        return QStringLiteral("Limite atteinte");
    case ErrorKind::Refused:
        return QStringLiteral("Opération refusée");
    case ErrorKind::Other:
        break;
    }
    return QStringLiteral("Erreur");
}

// Used after "lors": "le chargement" gives "du chargement", "Les images" gives "des images", and
// "l'export" gives "de l'export". The article is matched in any case and the rest of the phrase is
// kept as written.
QString french_de(const QString &phrase)
{
    // Only the articles themselves contract: "de l'export" and "de leur" stay as they are.
    for (const auto &[article, contracted] : { std::pair { "le ", "du " }, std::pair { "les ", "des " } }) {
        // The space at the end of each article is part of the match; without it "leur projet"
        // would be taken for "le" and lose its first letters.
        const QLatin1String with(article);
        if (phrase.startsWith(with, Qt::CaseInsensitive))
            return QLatin1String(contracted) + phrase.mid(with.size());
    }
    return QStringLiteral("de ") + phrase;
}

UserError UserError::from_exception(const std::exception &error)
{
    UserError result;
    // typeid on a reference to a polymorphic class gives the type of the object actually thrown,
    // so the name is that of the derived class and not "exception".
    result.type_name = class_name_of(typeid(error));
    if (const auto *own = dynamic_cast<const AppError *>(&error)) {
        result.kind = own->kind();
        result.message = own->message();
        result.reason = own->message();
        result.system_error = own->system_error();
        return result;
    }
    // Also catches subclasses such as std::filesystem::filesystem_error and
    // std::ios_base::failure. The reason stays empty, since what() holds a library's or the
    // system's words and not a French explanation.
    if (const auto *system = dynamic_cast<const std::system_error *>(&error)) {
        result.system_error = generic_number(system->code());
        result.kind = kind_for_number(result.system_error);
        // The text may include the operating system's own message, which comes in the local
        // encoding; other exceptions are read as UTF-8 below.
        result.message = QString::fromLocal8Bit(system->what());
        return result;
    }
    // From here on only the kind remains to be found. An exception that matches neither test keeps
    // the kind Other and has its text in message alone, with no reason.
    result.message = QString::fromUtf8(error.what());
    if (dynamic_cast<const std::bad_alloc *>(&error))
        result.kind = ErrorKind::OutOfMemory;
    else if (dynamic_cast<const nlohmann::json::parse_error *>(&error))
        result.kind = ErrorKind::JsonSyntax;
    return result;
}

// Outside a catch block std::current_exception gives a null pointer, and the result is then the
// unknown error.
UserError UserError::from_current_exception()
{
    return from_exception_ptr(std::current_exception());
}

UserError UserError::from_exception_ptr(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so null skips the try and is
    // reported as unknown.
    if (error) {
        try {
            // An exception_ptr does not give access to its object, so rethrowing is the way to
            // reach it. What is not derived from std::exception is swallowed by the second handler
            // and falls through to the unknown error.
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return from_exception(e);
        } catch (...) { }
    }
    UserError unknown;
    unknown.type_name = QStringLiteral("UnknownError");
    unknown.message = QStringLiteral("Erreur inconnue");
    return unknown;
}

// For ENOENT with the context "Ouverture impossible", the kind is FileNotFound, the type name
// "FileNotFoundError", the reason "Ouverture impossible", and the message that reason, " : " and
// the system's text. A code that means success is not singled out and would come out as
// OperatingSystem, so pass only codes of real failures.
UserError UserError::from_error_code(const std::error_code &code, const QString &context)
{
    UserError result;
    result.system_error = generic_number(code);
    result.kind = kind_for_number(result.system_error);
    result.type_name = error_kind_type_name(result.kind);
    const QString system_text = QString::fromLocal8Bit(code.message());
    result.message = context.isEmpty() ? system_text : context + QStringLiteral(" : ") + system_text;
    result.reason = context;
    return result;
}

// Call it while the file still holds its error, before another operation on it resets that state.
// Only a permission error is told apart. Other errors get the kind OperatingSystem and the number
// 0, and classify_box can then narrow them down only by the words of the message.
UserError UserError::from_file(const QFileDevice &file)
{
    UserError result;
    result.kind
        = file.error() == QFileDevice::PermissionsError ? ErrorKind::PermissionDenied : ErrorKind::OperatingSystem;
    result.system_error = result.kind == ErrorKind::PermissionDenied ? EACCES : 0;
    result.type_name = error_kind_type_name(result.kind);
    result.message = file.errorString();
    if (!file.fileName().isEmpty())
        result.message += QStringLiteral(" : ") + file.fileName();
    return result;
}

UserError UserError::from_message(const QString &message, ErrorKind kind)
{
    UserError result;
    result.kind = kind;
    result.type_name = error_kind_type_name(kind);
    result.message = message;
    result.reason = message;
    // Keeps the number in step with the kind, the reverse of kind_for_number. The other kinds have
    // no single number that would fit, so theirs stays 0.
    if (kind == ErrorKind::PermissionDenied)
        result.system_error = EACCES;
    else if (kind == ErrorKind::FileNotFound)
        result.system_error = ENOENT;
    return result;
}

// With the reason "Archive illisible" and the detail "bad header", the message is "Archive
// illisible (bad header)" while the reason stays "Archive illisible". The box shows the reason,
// but classify_box searches the message, so words in the detail can influence the case.
UserError UserError::from_reason(const QString &reason, const QString &detail, ErrorKind kind)
{
    UserError result = from_message(reason, kind);
    if (!detail.isEmpty())
        result.message = reason + QStringLiteral(" (") + detail + QLatin1Char(')');
    return result;
}

bool UserError::is_os_error() const
{
    return kind == ErrorKind::OperatingSystem || kind == ErrorKind::PermissionDenied || kind == ErrorKind::FileNotFound;
}

namespace {

// The cases of the box, in the order they are tested.
enum class BoxCase {
    Advised,
    Refused,
    Limit,
    SaveDenied,
    Denied,
    ImageMissing,
    FileMissing,
    NoSpaceNumber,
    NoSpaceText,
    Corrupt,
    Archive,
    Image,
    ReadOnly,
    Disk,
    Connection,
    Generic,
};

// The text must already be in lower case. The words serve failures that arrive with another kind,
// such as an exception known only by its message.
bool is_permission_failure(const UserError &error, const QString &text)
{
    return error.kind == ErrorKind::PermissionDenied || contains_any(text, { "permission denied", "accès refusé" });
}

bool is_missing_file(const UserError &error, const QString &text)
{
    return error.kind == ErrorKind::FileNotFound || contains_any(text, { "no such file", "fichier introuvable" });
}

// Operations that only read what the user has (a file being opened, a session restored):
// no edit of the project can help with them.
bool is_reading_operation(const QString &phrase)
{
    return contains_any(phrase, { "ouverture", "chargement", "récupération", "lecture", "import" });
}

// The first test that matches wins, so the order is part of the result. The words for a
// permission, a missing file or a full disk are looked for before the kinds of broken files, and
// therefore win over those kinds. Matching uses the whole message, including a library's words,
// and not the reason.
BoxCase classify_box(const UserError &error, const QString &operation)
{
    const QString text = error.message.toLower();
    const QString phrase = operation.toLower();
    // Advice comes first, even before a refusal or a limit, because the code that failed knows
    // more than these tests. It also guarantees that render_advised has at least one line to list.
    if (!error.advice.isEmpty())
        return BoxCase::Advised;
    // A refusal and a limit say themselves what happened: no word of their message may send
    // them to another case.
    if (error.kind == ErrorKind::Refused)
        return BoxCase::Refused;
    if (error.kind == ErrorKind::LimitReached)
        return BoxCase::Limit;
    if (is_permission_failure(error, text))
        return contains_any(phrase, { "sauvegarde", "save" }) ? BoxCase::SaveDenied : BoxCase::Denied;
    if (is_missing_file(error, text))
        return phrase.contains(QStringLiteral("image")) ? BoxCase::ImageMissing : BoxCase::FileMissing;
    // The number is checked before the words because the system's text may be in any language. The
    // words below catch failures without that number, such as those built by from_file.
    if (error.is_os_error() && error.system_error == static_cast<int>(std::errc::no_space_on_device))
        return BoxCase::NoSpaceNumber;
    if (contains_any(text, { "no space left", "espace disque insuffisant" }))
        return BoxCase::NoSpaceText;
    // A document that breaks the file's rules is as unusable as one that does not parse.
    if (error.kind == ErrorKind::JsonSyntax || error.kind == ErrorKind::InvalidDocument)
        return BoxCase::Corrupt;
    if (error.kind == ErrorKind::DamagedArchive)
        return BoxCase::Archive;
    if (error.kind == ErrorKind::UnreadableImage || text.contains(QStringLiteral("cannot identify image file")))
        return BoxCase::Image;
    // "Lecture seule" and the disk words below are common enough in ordinary messages that they
    // count only for operating-system failures.
    if (error.is_os_error() && contains_any(text, { "read-only", "lecture seule" }))
        return BoxCase::ReadOnly;
    // Must stay after the full-disk tests: "espace disque insuffisant" contains "disque", so an
    // operating-system failure with that text would otherwise end here.
    if (error.is_os_error() && contains_any(text, { "disk", "disque" }))
        return BoxCase::Disk;
    if (contains_any(text, { "connection", "connexion", "timeout" }))
        return BoxCase::Connection;
    return BoxCase::Generic;
}

// The fallback when no case matched. With the operation "le chargement" the first sentence ends in
// "lors du chargement."; with an empty operation it ends in "lors de cette opération."
ErrorMessage render_generic(const UserError &error, const QString &operation)
{
    const QString &reason = error.reason;
    const QString subject = operation.isEmpty() ? QStringLiteral("cette opération") : operation;
    QStringList paragraphs { QStringLiteral("Une erreur s'est produite lors ") + french_de(subject)
        + QLatin1Char('.') };
    if (!reason.isEmpty())
        paragraphs << reason;
    // "Erreur" says nothing a reason would not say better.
    if (reason.isEmpty() || error.kind != ErrorKind::Other)
        paragraphs << QStringLiteral("Type d'erreur\u00a0: ") + error_kind_label(error.kind);
    return { QStringLiteral("Erreur"),
        paragraphs.join(QStringLiteral("\n\n"))
            + QStringLiteral("\n\nSolutions générales\u00a0:\n"
                             "• Vérifiez que tous les fichiers nécessaires sont accessibles\n"
                             "• Vérifiez que vous avez les permissions nécessaires\n"
                             "• Réessayez l'opération\n"
                             "• Si le problème persiste, consultez le fichier de log pour plus de détails") };
}

// The title falls back to the label of the kind, and an empty reason to the full message, so the
// box has a first paragraph whenever either text is known.
ErrorMessage render_advised(const UserError &error)
{
    QStringList lines;
    for (const QString &line : error.advice)
        lines << QStringLiteral("• ") + line;
    const QString reason = error.reason.isEmpty() ? error.message : error.reason;
    return { error.title.isEmpty() ? error_kind_label(error.kind) : error.title,
        reason + QStringLiteral("\n\nSolutions\u00a0:\n") + lines.join(QLatin1Char('\n')) };
}

// Depends on its arguments alone, which lets error_suggestions call it a second time to learn
// exactly which lines the box will show.
ErrorMessage render_case(BoxCase which, const UserError &error, const QString &operation)
{
    const QString &reason = error.reason;
    switch (which) {
    case BoxCase::Advised:
        return render_advised(error);
    // A refusal has no solutions list; its remedies come from error_suggestions.
    case BoxCase::Refused:
        return { QStringLiteral("Opération impossible"), reason.isEmpty() ? error.message : reason };
    case BoxCase::Limit:
        if (is_reading_operation(operation.toLower())) {
            return render({ "Limite atteinte", { "Ce fichier dépasse ce que le programme peut ouvrir." },
                              { "Vérifiez qu'il s'agit bien d'un projet enregistré par Quorvin",
                                  "S'il vient d'un autre ordinateur, demandez-en une copie avec une photo de fond "
                                  "plus petite" } },
                reason);
        }
        return render({ "Limite atteinte", { "Cette opération dépasserait une limite du programme." },
                          { "Supprimez les éléments dont vous n'avez plus besoin",
                              "Répartissez le travail entre plusieurs projets",
                              "Réduisez la taille de l'image de fond si elle est très grande" } },
            reason);
    case BoxCase::SaveDenied:
        return render(
            { "Impossible de sauvegarder",
                { "Le fichier ne peut pas être sauvegardé.",
                    "Le fichier est peut-être ouvert dans un autre programme ou vous n'avez pas les permissions "
                    "nécessaires." },
                { "Fermez le fichier s'il est ouvert ailleurs",
                    "Vérifiez que vous avez les droits d'écriture sur ce dossier",
                    "Essayez de sauvegarder à un autre emplacement",
                    "Vérifiez que le fichier n'est pas en lecture seule" } },
            reason);
    case BoxCase::Denied:
        return render({ "Permission refusée", { "Vous n'avez pas les permissions nécessaires pour cette opération." },
                          { "Vérifiez que vous avez les droits d'accès au fichier ou au dossier",
                              "Essayez de lancer l'application en tant qu'administrateur",
                              "Vérifiez que le fichier n'est pas en lecture seule" } },
            reason);
    case BoxCase::ImageMissing:
        return render({ "Image introuvable",
                          { "Le fichier image est introuvable.", "Le fichier a peut-être été déplacé ou supprimé." },
                          { "Vérifiez que le fichier existe toujours à cet emplacement",
                              "Si vous avez déplacé le projet, assurez-vous que l'image est dans le même dossier",
                              "Vérifiez le chemin du fichier" } },
            reason);
    case BoxCase::FileMissing:
        return render(
            { "Fichier introuvable",
                { "Le fichier demandé est introuvable.", "Le fichier a peut-être été déplacé, renommé ou supprimé." },
                { "Vérifiez que le fichier existe toujours", "Vérifiez le chemin du fichier",
                    "Recherchez le fichier sur votre ordinateur" } },
            reason);
    case BoxCase::NoSpaceNumber:
        return render({ "Espace disque insuffisant", { NO_SPACE_EXPLANATION },
                          { NO_SPACE_1, NO_SPACE_2, NO_SPACE_3, "Videz la corbeille" } },
            reason);
    case BoxCase::NoSpaceText:
        return render(
            { "Espace disque insuffisant", { NO_SPACE_EXPLANATION }, { NO_SPACE_1, NO_SPACE_2, NO_SPACE_3 } }, reason);
    case BoxCase::Corrupt:
        return render(
            { "Fichier projet corrompu",
                { "Le fichier projet est corrompu ou invalide.",
                    "Le fichier ne peut pas être lu correctement. Il a peut-être été endommagé." },
                { "Vérifiez si vous avez une sauvegarde récente", "Essayez d'ouvrir un autre fichier projet",
                    "Si le fichier vient d'un autre ordinateur, assurez-vous qu'il a été transféré correctement",
                    "Vérifiez que le fichier n'a pas été modifié par un autre programme" } },
            reason);
    case BoxCase::Archive:
        return render(
            { "Archive corrompue",
                { "Le fichier archive est corrompu ou invalide.", "Le fichier ZIP ne peut pas être lu correctement." },
                { "Vérifiez si vous avez une sauvegarde récente",
                    "Essayez de récupérer le fichier depuis une sauvegarde",
                    "Vérifiez que le téléchargement s'est bien terminé si le fichier vient d'internet",
                    "Essayez d'extraire le fichier avec un autre logiciel pour vérifier s'il est vraiment corrompu" } },
            reason);
    case BoxCase::Image:
        return render(
            { "Image invalide",
                { "Le fichier image ne peut pas être chargé.",
                    "Le fichier est peut-être corrompu ou dans un format non supporté.",
                    "Formats supportés\u00a0: PNG, JPG, JPEG, BMP, TIFF, WEBP" },
                { "Vérifiez que le fichier est bien une image valide",
                    "Essayez d'ouvrir l'image avec un autre logiciel pour vérifier qu'elle n'est pas corrompue",
                    "Convertissez l'image dans un format supporté si nécessaire",
                    "Vérifiez que le fichier n'est pas en cours d'utilisation par un autre programme" } },
            reason);
    case BoxCase::ReadOnly:
        return render({ "Fichier en lecture seule", { "Le fichier est en lecture seule et ne peut pas être modifié." },
                          { "Modifiez les propriétés du fichier pour enlever la protection en lecture seule",
                              "Faites un clic droit sur le fichier > Propriétés > Décochez 'Lecture seule'",
                              "Sauvegardez sous un autre nom" } },
            reason);
    case BoxCase::Disk:
        return render({ "Erreur de disque", { "Une erreur s'est produite lors de l'accès au disque." },
                          { "Vérifiez que le disque n'est pas plein", "Vérifiez que le disque n'est pas endommagé",
                              "Essayez de sauvegarder à un autre emplacement", "Redémarrez l'application" } },
            reason);
    case BoxCase::Connection:
        return render(
            { "Problème de connexion", { "Impossible de se connecter au serveur." },
                { "Vérifiez votre connexion internet", "Vérifiez que votre pare-feu ne bloque pas l'application",
                    "Réessayez dans quelques instants", "Contactez le support si le problème persiste" } },
            reason);
    // Leaves the switch for the generic text, which also needs the operation's name.
    case BoxCase::Generic:
        break;
    }
    return render_generic(error, operation);
}

// The solution lines of a box's text, without their bullets, in lower case.
QStringList solution_lines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("• ")))
            lines << line.mid(2).toLower();
    }
    return lines;
}

} // namespace

ErrorMessage get_user_friendly_error_message(const UserError &error, const QString &operation)
{
    return render_case(classify_box(error, operation), error, operation);
}

// Classifies exactly as the box does. Advised, refused and limit cases return at once with fixed
// lines or none; the others gather lines from each group that applies and then lose the
// duplicates.
QStringList error_suggestions(const UserError &error, const QString &operation)
{
    const BoxCase which = classify_box(error, operation);
    switch (which) {
    // The advice already fills the solutions, and general lines could contradict it.
    case BoxCase::Advised:
        return {};
    case BoxCase::Refused:
        // A refusal has nothing to do with the words its message happens to hold (an export
        // refused speaks of an image, and is no image file to check).
        if (operation.contains(QStringLiteral("export"), Qt::CaseInsensitive)) {
            return prefixed({ "Corrigez ou supprimez l'élément signalé, puis relancez l'export",
                "Vérifiez qu'aucun objet du plan ni aucune annotation n'est très loin de la photo ou démesuré",
                "Choisissez une qualité d'export plus basse si l'image demandée est très grande" });
        }
        return prefixed({ "Corrigez ce qui est signalé, puis réessayez l'opération" });
    case BoxCase::Limit:
        // When a file is only being read there is no work to save, so a limit met then gets no
        // suggestion.
        return is_reading_operation(operation.toLower())
            ? QStringList()
            : prefixed({ "Enregistrez le projet pour ne rien perdre de votre travail" });
    default:
        break;
    }

    // Each group adds what the box's case does not already tell.
    const QString text = error.message.toLower();
    const bool os_failure = error.is_os_error();
    QStringList lines;
    // Operating-system failures are left out because their message may mention an image merely
    // through a file name, while the trouble is access and not the format.
    if (text.contains(QStringLiteral("image")) && !os_failure && which != BoxCase::Image && which != BoxCase::Corrupt
        && which != BoxCase::Archive) {
        lines << QStringLiteral("• Vérifiez que le fichier est bien une image valide")
              << QStringLiteral("• Essayez de convertir l'image en PNG avec un autre logiciel")
              << QStringLiteral("• Vérifiez que le fichier n'est pas corrompu");
    }
    // The kind PermissionDenied already leads to one of the two excluded cases. What gets through
    // is a message that mentions "permission" without the exact phrases classify_box looks for.
    if ((error.kind == ErrorKind::PermissionDenied || text.contains(QStringLiteral("permission")))
        && which != BoxCase::SaveDenied && which != BoxCase::Denied) {
        lines << QStringLiteral("• Vérifiez que vous avez les droits d'écriture sur le dossier")
              << QStringLiteral("• Essayez de sauvegarder dans un autre emplacement")
              << QStringLiteral("• Vérifiez que le fichier n'est pas ouvert dans un autre programme");
    }
    if (error.kind == ErrorKind::OutOfMemory || text.contains(QStringLiteral("memory"))) {
        lines << QStringLiteral("• Fermez d'autres applications pour libérer de la mémoire")
              << QStringLiteral("• Réduisez la taille de l'image ou le facteur d'upscale")
              << QStringLiteral("• Redémarrez l'application");
    }
    // The type name is compared with its capital, as class names are written, while the message
    // has been lower-cased.
    if ((error.type_name.contains(QStringLiteral("Network")) || text.contains(QStringLiteral("network")))
        && which != BoxCase::Connection) {
        lines << QStringLiteral("• Vérifiez votre connexion Internet")
              << QStringLiteral("• Réessayez dans quelques instants");
    }
    // Reached when the message also speaks of a denied permission, which classify_box tests before
    // the missing file.
    if (error.kind == ErrorKind::FileNotFound && which != BoxCase::FileMissing && which != BoxCase::ImageMissing) {
        lines << QStringLiteral("• Vérifiez que le fichier existe bien à cet emplacement")
              << QStringLiteral("• Vérifiez que le chemin n'a pas changé");
    }
    // Retrying only helps where the trouble may pass: not for a file that is broken or gone.
    // The general solutions already send to the log and to a retry; a connection's to support.
    if (lines.isEmpty() && which == BoxCase::Disk) {
        lines << QStringLiteral("• Consultez le fichier de log pour plus de détails")
              << QStringLiteral("• Réessayez l'opération")
              << QStringLiteral("• Si le problème persiste, contactez le support");
    } else if (lines.isEmpty() && which == BoxCase::Generic) {
        lines << QStringLiteral("• Si le problème persiste, contactez le support");
    }

    // Never a line the solutions already give.
    const QStringList shown = solution_lines(render_case(which, error, operation).text);
    QStringList kept;
    // as_const keeps the loop from detaching the implicitly shared list.
    for (const QString &line : std::as_const(lines)) {
        if (!shown.contains(line.mid(2).toLower()))
            kept << line;
    }
    return kept;
}

// The title given by the caller wins over the failure's own, which wins over the classified one.
// Titles change nothing in the text, and without suggestions the heading for them is left out too.
ErrorMessage compose_error_box(const UserError &error, const QString &operation, const QString &title)
{
    ErrorMessage box = get_user_friendly_error_message(error, operation);
    if (!title.isEmpty())
        box.title = title;
    else if (!error.title.isEmpty())
        box.title = error.title;
    const QStringList suggestions = error_suggestions(error, operation);
    if (!suggestions.isEmpty())
        box.text += QStringLiteral("\n\n💡 Suggestions\u00a0:\n") + suggestions.join(QLatin1Char('\n'));
    return box;
}
