/*
 * Checks how a failure becomes the French text a user reads: the title, explanation, reason,
 * solutions and suggestions of the error box, and the help dialog behind its second button.
 * Table-driven tests feed UserError values, built by hand or converted from exceptions, to the
 * text functions and compare the result with literal French strings, so a change of wording has to
 * be made in both places. The later tests open the dialogs, first through a scripted provider that
 * records requests and then through a real modal box. Small helpers build the failures and the
 * expected bullet lists. Tests share no state.
 */
#include "foundation/error_help_dialog.h"
#include "foundation/message_box_provider.h"
#include "foundation/stale_object_error.h"
#include "foundation/user_errors.h"
#include "support/modal_helpers.h"
#include "support/test_registry.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

// The data tables keep their cells as QVariant, so a type used in addColumn and QFETCH must be
// known to the meta-type system. The macro has to stand at global scope, before the first use of
// the type in a table, which is why it comes ahead of the unnamed namespace.
Q_DECLARE_METATYPE(ErrorKind)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Builds the failure through from_message, so its type name and reason are whatever that call
// derives from the kind and text. Rows that need another type name or no reason spell out a
// UserError with braces instead.
UserError failure(ErrorKind kind, const QString &message, int system_error = -1)
{
    UserError error = UserError::from_message(message, kind);
    // A negative number means "leave what from_message set". Zero or more overwrites it, so a row
    // can give a number even to a kind that is no system failure, as "number 28 of no system
    // error" does.
    if (system_error >= 0)
        error.system_error = system_error;
    return error;
}

// Rebuilds the expected solutions paragraph: the heading, then one bulleted line per entry with no
// newline after the last. Two entries "a" and "b" give the heading line, "• a" and "• b", which
// must be the end of the text since full_texts compares whole strings.
QString solutions_block(const QStringList &solutions)
{
    QStringList lines;
    for (const QString &solution : solutions)
        lines << "• " + solution;
    // The space before the colon is a no-break space, as French typography wants. A plain space
    // looks the same in an editor but makes the exact comparison fail.
    return "Solutions\u00a0:\n" + lines.join('\n');
}

// Suggestion groups by name, in the order they are gathered.
QStringList suggestion_lines(const QStringList &groups)
{
    // These lines repeat the wording expected from error_suggestions, bullets included, so both
    // must change together. QMap sorts its keys, but that has no effect on the result, which
    // follows the order of the names asked for.
    static const QMap<QString, QStringList> lines {
        { "image",
            { "• Vérifiez que le fichier est bien une image valide",
                "• Essayez de convertir l'image en PNG avec un autre logiciel",
                "• Vérifiez que le fichier n'est pas corrompu" } },
        { "permission",
            { "• Vérifiez que vous avez les droits d'écriture sur le dossier",
                "• Essayez de sauvegarder dans un autre emplacement",
                "• Vérifiez que le fichier n'est pas ouvert dans un autre programme" } },
        { "memory",
            { "• Fermez d'autres applications pour libérer de la mémoire",
                "• Réduisez la taille de l'image ou le facteur d'upscale", "• Redémarrez l'application" } },
        { "network", { "• Vérifiez votre connexion Internet", "• Réessayez dans quelques instants" } },
        { "missing",
            { "• Vérifiez que le fichier existe bien à cet emplacement", "• Vérifiez que le chemin n'a pas changé" } },
        { "fallback",
            { "• Consultez le fichier de log pour plus de détails", "• Réessayez l'opération",
                "• Si le problème persiste, contactez le support" } },
        { "support", { "• Si le problème persiste, contactez le support" } },
        { "export",
            { "• Corrigez ou supprimez l'élément signalé, puis relancez l'export",
                "• Vérifiez qu'aucun objet du plan ni aucune annotation n'est très loin de la photo ou démesuré",
                "• Choisissez une qualité d'export plus basse si l'image demandée est très grande" } },
        { "refusal", { "• Corrigez ce qui est signalé, puis réessayez l'opération" } },
        { "limit", { "• Enregistrez le projet pour ne rien perdre de votre travail" } },
    };
    QStringList result;
    // value() gives an empty list for a name that is not in the map, so a group name in a row must
    // match a key exactly to add its lines. An empty list of groups gives an empty result, which
    // is how a row says that no suggestion is expected.
    for (const QString &group : groups)
        result << lines.value(group);
    return result;
}

// The exception is stored as the type deduced here, so pass the concrete object. Passed through a
// reference to a base class, it would be copied as that base and lose the class that the
// conversion is meant to recognise.
template <class Exception> std::exception_ptr thrown(const Exception &error)
{
    return std::make_exception_ptr(error);
}

// Reads the text back from the stored exception. The wording of library exceptions differs between
// platforms and library versions, so rows compare with what the exception itself says instead of a
// literal.
QString what_of(const std::exception_ptr &error)
{
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined behaviour. A
        // value not derived from std::exception passes this handler and leaves the function, so
        // only pass pointers to standard exceptions.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Obtains a genuine parser exception by letting the library fail, rather than building one by
// hand. The returned pointer keeps the exception alive after the handler ends, so the row can use
// it later.
std::exception_ptr json_parse_failure()
{
    try {
        // The text stops after the colon, where a value must follow, so parsing throws. The
        // attribute keeps the compiler quiet about a variable that is never read.
        [[maybe_unused]] const auto parsed = nlohmann::ordered_json::parse("{\"a\": ");
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot named like a test plus "_data" is
// no test: it runs first to fill the table, and the test then runs once per row, so the two names
// must stay in step. The class has no fields, so each test builds what it needs. Since Q_OBJECT
// stands in a .cpp file, the generated .moc has to be included at the end.
class TestUserErrors : public QObject
{
    Q_OBJECT

private slots:
    void classification_data();
    void classification();
    void full_texts_data();
    void full_texts();
    void operation_phrase_contracts_data();
    void operation_phrase_contracts();
    void suggestions_data();
    void suggestions();
    void error_box_title_data();
    void error_box_title();

    void from_exception_data();
    void from_exception();
    void system_failures_reach_their_case();

    void help_dialog_content();
    void help_dialog_escapes_markup();

    void box_with_ok_runs_no_help();
    void help_button_opens_help_dialog();
    void item_limit_refusal_names_the_limit();
    void real_box_shows_markup_literally_and_help_closes();
};

// Each row gives a failure, the phrase for what was being done, and the expected title, first
// paragraph and number of solution bullets. Texts such as "boom" hold no word the classifier looks
// for, so in those rows the kind, the number or the phrase must decide alone.
void TestUserErrors::classification_data()
{
    QTest::addColumn<UserError>("error");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("first_paragraph");
    QTest::addColumn<int>("solutions");

    const auto os = ErrorKind::OperatingSystem;
    const auto other = ErrorKind::Other;
    // The phrase chooses between two permission cases: while saving, the box has a title of its
    // own and four solutions, while the same failure during opening gets the general permission
    // text with three.
    QTest::newRow("permission kind while saving")
        << failure(ErrorKind::PermissionDenied, "boom") << "la sauvegarde du projet"
        << "Impossible de sauvegarder"
        << "Le fichier ne peut pas être sauvegardé." << 4;
    // The kind says nothing here, so the French words in the message must lead to the permission
    // case, and the English phrase must count as saving.
    QTest::newRow("permission text, english phrase") << failure(other, "Accès refusé") << "Save project"
                                                     << "Impossible de sauvegarder"
                                                     << "Le fichier ne peut pas être sauvegardé." << 4;
    QTest::newRow("permission kind while opening")
        << failure(ErrorKind::PermissionDenied, "boom") << "l'ouverture du projet"
        << "Permission refusée"
        << "Vous n'avez pas les permissions nécessaires pour cette opération." << 3;
    // Three signs compete: the words on permission, the words on space and the number 28.
    // Permission has to be tested before the full disk for this row to pass. The phrase is empty,
    // so the saving variant does not apply.
    QTest::newRow("permission text wins over a full disk")
        << failure(os, "Permission denied; no space left", 28) << ""
        << "Permission refusée"
        << "Vous n'avez pas les permissions nécessaires pour cette opération." << 3;
    // The kind is the same in this row and the next; the word "image" in the phrase is what turns
    // "Fichier introuvable" into "Image introuvable".
    QTest::newRow("missing image") << failure(ErrorKind::FileNotFound, "boom") << "le chargement de l'image"
                                   << "Image introuvable"
                                   << "Le fichier image est introuvable." << 3;
    QTest::newRow("missing project") << failure(ErrorKind::FileNotFound, "boom") << "l'ouverture du projet"
                                     << "Fichier introuvable"
                                     << "Le fichier demandé est introuvable." << 3;
    QTest::newRow("missing by english text") << failure(other, "No such file or directory") << ""
                                             << "Fichier introuvable"
                                             << "Le fichier demandé est introuvable." << 3;
    // Both the message and the phrase are in capitals, so the match must ignore case on each side.
    QTest::newRow("missing by french text") << failure(other, "FICHIER INTROUVABLE") << "L'IMAGE"
                                            << "Image introuvable"
                                            << "Le fichier image est introuvable." << 3;
    // The message says nothing about space: the number alone leads to this case. Recognised by its
    // number, a full disk has four solutions, and by its text in the next row only three. The
    // phrase is not the cause, since system_failures_reach_their_case also counts four with an
    // empty phrase.
    QTest::newRow("system error 28") << failure(os, "write failed", 28) << "la sauvegarde du projet"
                                     << "Espace disque insuffisant"
                                     << "Il n'y a pas assez d'espace disponible sur le disque." << 4;
    QTest::newRow("no space text, other kind") << failure(other, "No space left on device") << ""
                                               << "Espace disque insuffisant"
                                               << "Il n'y a pas assez d'espace disponible sur le disque." << 3;
    // The number counts only together with the OperatingSystem kind. With kind Other the same 28
    // is ignored and the failure falls through to the generic text.
    QTest::newRow("number 28 of no system error") << failure(other, "boom", 28) << ""
                                                  << "Erreur"
                                                  << "Une erreur s'est produite lors de cette opération." << 4;
    // "connection" would lead to the connection case, as a row below shows for kind Other. The
    // kind has to be tested before the words for a broken project to keep its own title.
    QTest::newRow("json even when it speaks of connection")
        << failure(ErrorKind::JsonSyntax, "connection at line 1") << "l'ouverture du projet"
        << "Fichier projet corrompu"
        << "Le fichier projet est corrompu ou invalide." << 4;
    QTest::newRow("damaged archive") << failure(ErrorKind::DamagedArchive, "bad CRC") << ""
                                     << "Archive corrompue"
                                     << "Le fichier archive est corrompu ou invalide." << 4;
    QTest::newRow("unreadable image kind") << failure(ErrorKind::UnreadableImage, "boom") << ""
                                           << "Image invalide"
                                           << "Le fichier image ne peut pas être chargé." << 4;
    QTest::newRow("unidentified image text") << failure(other, "cannot identify image file 'x.png'") << ""
                                             << "Image invalide"
                                             << "Le fichier image ne peut pas être chargé." << 4;
    // "Read-only" is believed only when the system reports it. The next row has the same word with
    // kind Other and must end in the generic case.
    QTest::newRow("read-only system failure") << failure(os, "Read-only file system") << "la sauvegarde du projet"
                                              << "Fichier en lecture seule"
                                              << "Le fichier est en lecture seule et ne peut pas être modifié." << 3;
    QTest::newRow("read-only of no system failure") << failure(other, "read-only") << "l'export de l'image"
                                                    << "Erreur"
                                                    << "Une erreur s'est produite lors de l'export de l'image." << 4;
    QTest::newRow("disk system failure") << failure(os, "Disk I/O error") << ""
                                         << "Erreur de disque"
                                         << "Une erreur s'est produite lors de l'accès au disque." << 4;
    QTest::newRow("disque system failure") << failure(os, "erreur de disque") << ""
                                           << "Erreur de disque"
                                           << "Une erreur s'est produite lors de l'accès au disque." << 4;
    // The three connection rows cover the English word, "Timeout" and the French spelling. They
    // mix the kinds Other and OperatingSystem, so this case depends on the words and not on the
    // system kind.
    QTest::newRow("connection") << failure(other, "Connection refused") << ""
                                << "Problème de connexion"
                                << "Impossible de se connecter au serveur." << 4;
    QTest::newRow("timeout") << failure(os, "Timeout") << ""
                             << "Problème de connexion"
                             << "Impossible de se connecter au serveur." << 4;
    QTest::newRow("connexion") << failure(other, "connexion perdue") << ""
                               << "Problème de connexion"
                               << "Impossible de se connecter au serveur." << 4;
    QTest::newRow("anything else") << failure(other, "boom") << "l'ajout d'items"
                                   << "Erreur"
                                   << "Une erreur s'est produite lors de l'ajout d'items." << 4;
    // Memory has no case of its own: the title and first paragraph are the generic ones. Its kind
    // shows up elsewhere, in the kind line and in the memory suggestions.
    QTest::newRow("out of memory") << failure(ErrorKind::OutOfMemory, "boom") << ""
                                   << "Erreur"
                                   << "Une erreur s'est produite lors de cette opération." << 4;
    QTest::newRow("invalid document is a corrupt project")
        << failure(ErrorKind::InvalidDocument, "Le champ 'annotations' doit être une liste") << "l'ouverture du projet"
        << "Fichier projet corrompu"
        << "Le fichier projet est corrompu ou invalide." << 4;
    // A limit's own words cannot send it to another case.
    QTest::newRow("limit speaking of a connection")
        << failure(ErrorKind::LimitReached, "Limite de connexion atteinte") << "l'ajout d'items"
        << "Limite atteinte"
        << "Cette opération dépasserait une limite du programme." << 3;
}

void TestUserErrors::classification()
{
    QFETCH(UserError, error);
    QFETCH(QString, operation);
    QFETCH(QString, title);
    QFETCH(QString, first_paragraph);
    QFETCH(int, solutions);

    const ErrorMessage message = get_user_friendly_error_message(error, operation);
    QCOMPARE(message.title, title);
    // Paragraphs are separated by a blank line, so section 0 to 0 is the text before the first
    // one. This first paragraph must itself hold no blank line.
    QCOMPARE(message.text.section("\n\n", 0, 0), first_paragraph);
    // The reason is a paragraph of its own, after the explanation and before the solutions.
    const QStringList paragraphs = message.text.split("\n\n");
    // The search wants a paragraph equal to the whole reason, not one that merely contains it. A
    // result of -1 means the reason is missing and 0 that it stands where the explanation should
    // be, so the check asks for more than 0.
    const qsizetype reason_at = paragraphs.indexOf(error.reason);
    QVERIFY2(reason_at > 0, qPrintable(message.text));
    // The kind line may come between the reason and the solutions, as it does for out of memory.
    // value() returns an empty string past the end, so a reason in last place fails the check
    // instead of reading out of range.
    QVERIFY(paragraphs.value(reason_at + 1).startsWith("Solutions")
        || paragraphs.value(reason_at + 1).startsWith("Type d'erreur"));
    // Counting the newline together with the bullet counts line starts only. The heading ends with
    // a newline, so the first bullet counts too: a heading followed by four bullets gives 4.
    QCOMPARE(message.text.count("\n• "), solutions);
    // The generic case is told by its title and has its own heading. The leading blank line in the
    // searched text makes sure the heading opens a paragraph.
    const QString heading = title == "Erreur" ? "\n\nSolutions générales\u00a0:\n" : "\n\nSolutions\u00a0:\n";
    QVERIFY(message.text.contains(heading));
}

// Where classification samples parts of the text, these rows pin it down whole, including blank
// lines, no-break spaces and the absence of a trailing newline.
void TestUserErrors::full_texts_data()
{
    QTest::addColumn<UserError>("error");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("text");

    // The adjacent literals are joined first, and + binds tighter than <<, so the literals and the
    // solutions block go into the row as one cell. The "x" standing alone is the reason, between
    // the explanation and the solutions.
    QTest::newRow("save refused") << failure(ErrorKind::PermissionDenied, "x") << "la sauvegarde du projet"
                                  << "Le fichier ne peut pas être sauvegardé.\n\n"
                                     "Le fichier est peut-être ouvert dans un autre programme ou vous n'avez pas "
                                     "les permissions nécessaires.\n\n"
                                     "x\n\n"
            + solutions_block({ "Fermez le fichier s'il est ouvert ailleurs",
                "Vérifiez que vous avez les droits d'écriture sur ce dossier",
                "Essayez de sauvegarder à un autre emplacement",
                "Vérifiez que le fichier n'est pas en lecture seule" });
    // This case has no second explanatory paragraph: the reason follows the first sentence
    // directly.
    QTest::newRow("no space by text") << failure(ErrorKind::Other, "no space left") << ""
                                      << "Il n'y a pas assez d'espace disponible sur le disque.\n\n"
                                         "no space left\n\n"
            + solutions_block({ "Libérez de l'espace sur votre disque",
                "Choisissez un autre emplacement avec plus d'espace disponible",
                "Supprimez des fichiers temporaires" });
    QTest::newRow("unreadable image") << failure(ErrorKind::UnreadableImage, "x") << ""
                                      << "Le fichier image ne peut pas être chargé.\n\n"
                                         "Le fichier est peut-être corrompu ou dans un format non supporté.\n\n"
                                         "Formats supportés\u00a0: PNG, JPG, JPEG, BMP, TIFF, WEBP\n\n"
                                         "x\n\n"
            + solutions_block({ "Vérifiez que le fichier est bien une image valide",
                "Essayez d'ouvrir l'image avec un autre logiciel pour vérifier "
                "qu'elle n'est pas corrompue",
                "Convertissez l'image dans un format supporté si nécessaire",
                "Vérifiez que le fichier n'est pas en cours d'utilisation par un "
                "autre programme" });
    // The fields in braces are kind, type name, message, number and reason. With an empty reason
    // the message "gone" must not appear in the box at all, and the kind line takes the reason's
    // place. The class name must not appear either.
    QTest::newRow("generic without phrase")
        << UserError { ErrorKind::Other, "StaleObjectError", "gone", 0, QString() } << ""
        << "Une erreur s'est produite lors de cette opération.\n\n"
           "Type d'erreur\u00a0: Erreur\n\n"
           "Solutions générales\u00a0:\n"
           "• Vérifiez que tous les fichiers nécessaires sont accessibles\n"
           "• Vérifiez que vous avez les permissions nécessaires\n"
           "• Réessayez l'opération\n"
           "• Si le problème persiste, consultez le fichier de log pour plus de détails";
    // A reason says more than "Erreur": it takes the place of the kind line.
    QTest::newRow("generic with a reason")
        << failure(ErrorKind::Other, "Le calque est verrouillé.") << "la fusion des calques"
        << "Une erreur s'est produite lors de la fusion des calques.\n\n"
           "Le calque est verrouillé.\n\n"
           "Solutions générales\u00a0:\n"
           "• Vérifiez que tous les fichiers nécessaires sont accessibles\n"
           "• Vérifiez que vous avez les permissions nécessaires\n"
           "• Réessayez l'opération\n"
           "• Si le problème persiste, consultez le fichier de log pour plus de détails";
    // A kind that tells something keeps its line beside the reason.
    QTest::newRow("memory with a reason")
        << failure(ErrorKind::OutOfMemory, "La création de QImage a échoué.") << "l'export de l'image"
        << "Une erreur s'est produite lors de l'export de l'image.\n\n"
           "La création de QImage a échoué.\n\n"
           "Type d'erreur\u00a0: Mémoire insuffisante\n\n"
           "Solutions générales\u00a0:\n"
           "• Vérifiez que tous les fichiers nécessaires sont accessibles\n"
           "• Vérifiez que vous avez les permissions nécessaires\n"
           "• Réessayez l'opération\n"
           "• Si le problème persiste, consultez le fichier de log pour plus de détails";
    // The caller who knows what to do says it: the reason, then that advice.
    UserError advised = failure(ErrorKind::OperatingSystem, "Le dossier «\u00a0/x\u00a0» est en lecture seule.");
    // Advice given by the caller replaces the whole standard text: no explanation, no kind line
    // and no standard solutions, only the reason and these two bullets.
    advised.advice = { "Choisissez un autre dossier", "Vérifiez la clé USB" };
    QTest::newRow("advice of the caller") << advised << "la sauvegarde du projet"
                                          << "Le dossier «\u00a0/x\u00a0» est en lecture seule.\n\n"
            + solutions_block({ "Choisissez un autre dossier", "Vérifiez la clé USB" });
    // A refusal is its reason, whatever else its words hold.
    QTest::newRow("refusal") << failure(
        ErrorKind::Refused, "Impossible de générer l'image\u00a0: image du plan trop grande.")
                             << "l'export de l'image"
                             << "Impossible de générer l'image\u00a0: image du plan trop grande.";
    // A library's words alone are no reason: they stay in the help.
    QTest::newRow("library words only")
        << UserError::from_exception(std::runtime_error("basic_ios::clear")) << "l'ouverture du projet"
        << "Une erreur s'est produite lors de l'ouverture du projet.\n\n"
           "Type d'erreur\u00a0: Erreur\n\n"
           "Solutions générales\u00a0:\n"
           "• Vérifiez que tous les fichiers nécessaires sont accessibles\n"
           "• Vérifiez que vous avez les permissions nécessaires\n"
           "• Réessayez l'opération\n"
           "• Si le problème persiste, consultez le fichier de log pour plus de détails";
}

void TestUserErrors::full_texts()
{
    QFETCH(UserError, error);
    QFETCH(QString, operation);
    QFETCH(QString, text);

    QCOMPARE(get_user_friendly_error_message(error, operation).text, text);
}

// The generic sentence ends with "lors de" plus the phrase, and French merges that "de" with a
// following article: "de" and "le chargement" give "du chargement", "de" and "les ajouts" give
// "des ajouts". Before "la" and "l'" nothing changes.
void TestUserErrors::operation_phrase_contracts_data()
{
    QTest::addColumn<UserError>("error");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("first_paragraph");
    QTest::addColumn<QString>("kind_line");

    // Without a reason, so that the kind line follows the first paragraph.
    const UserError other { ErrorKind::Other, "Error", "boom", 0, QString() };
    QTest::newRow("le chargement du projet") << other << "le chargement du projet"
                                             << "Une erreur s'est produite lors du chargement du projet."
                                             << "Type d'erreur\u00a0: Erreur";
    QTest::newRow("le chargement de l'image") << other << "le chargement de l'image"
                                              << "Une erreur s'est produite lors du chargement de l'image."
                                              << "Type d'erreur\u00a0: Erreur";
    QTest::newRow("les calques") << other << "les modifications des calques"
                                 << "Une erreur s'est produite lors des modifications des calques."
                                 << "Type d'erreur\u00a0: Erreur";
    QTest::newRow("le fonctionnement") << other << "le fonctionnement de l'application"
                                       << "Une erreur s'est produite lors du fonctionnement de l'application."
                                       << "Type d'erreur\u00a0: Erreur";
    QTest::newRow("l' stays") << other << "l'ajout d'items"
                              << "Une erreur s'est produite lors de l'ajout d'items."
                              << "Type d'erreur\u00a0: Erreur";
    QTest::newRow("la stays") << other << "la rotation de l'image"
                              << "Une erreur s'est produite lors de la rotation de l'image."
                              << "Type d'erreur\u00a0: Erreur";
    // Only whole articles contract.
    QTest::newRow("leur stays") << other << "leur import"
                                << "Une erreur s'est produite lors de leur import."
                                << "Type d'erreur\u00a0: Erreur";
    // The phrase starts with the letters "le" but not with the article, so a test on the first two
    // letters alone would wrongly contract it.
    QTest::newRow("lecture stays") << other << "lecture du guide"
                                   << "Une erreur s'est produite lors de lecture du guide."
                                   << "Type d'erreur\u00a0: Erreur";
    QTest::newRow("no phrase") << other << ""
                               << "Une erreur s'est produite lors de cette opération."
                               << "Type d'erreur\u00a0: Erreur";
    // The kinds that reach the generic text are named in French, never by a class name.
    QTest::newRow("out of memory") << UserError { ErrorKind::OutOfMemory, "bad_alloc", "std::bad_alloc", 0, QString() }
                                   << "le chargement de l'image"
                                   << "Une erreur s'est produite lors du chargement de l'image."
                                   << "Type d'erreur\u00a0: Mémoire insuffisante";
    QTest::newRow("system failure") << UserError { ErrorKind::OperatingSystem, "OsError", "boom", 0, QString() }
                                    << "l'export de l'image"
                                    << "Une erreur s'est produite lors de l'export de l'image."
                                    << "Type d'erreur\u00a0: Erreur du système";
    QTest::newRow("own class of kind other")
        << UserError { ErrorKind::Other, "ValueError", "boom", 0, QString() } << "les ajouts"
        << "Une erreur s'est produite lors des ajouts."
        << "Type d'erreur\u00a0: Erreur";
}

void TestUserErrors::operation_phrase_contracts()
{
    QFETCH(UserError, error);
    QFETCH(QString, operation);
    QFETCH(QString, first_paragraph);
    QFETCH(QString, kind_line);

    const ErrorMessage message = get_user_friendly_error_message(error, operation);
    // Every row must land in the generic case, since only there does the phrase enter the first
    // paragraph; a message or kind that matched another case would stop here.
    QCOMPARE(message.title, QString("Erreur"));
    QCOMPARE(message.text.section("\n\n", 0, 0), first_paragraph);
    QCOMPARE(message.text.section("\n\n", 1, 1), kind_line);
    // The spaces on both sides limit the search to whole words, so that "de leur import" and "de
    // lecture" are not taken for a missed contraction.
    QVERIFY(!message.text.contains(" de le "));
    QVERIFY(!message.text.contains(" de les "));
    // The comparison is case-sensitive and the French label differs from the class name: "Erreur"
    // does not contain "Error", so the check holds even for the shortest name in the table.
    QVERIFY(!message.text.contains(error.type_name));
}

// The rows name groups instead of lines; suggestion_lines turns them into the expected text. The
// phrase comes last here, unlike in the other tables, and is often left null.
void TestUserErrors::suggestions_data()
{
    QTest::addColumn<UserError>("error");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("operation");

    // The general solutions already send to the log and to a retry: only support is left.
    QTest::newRow("plain failure") << failure(ErrorKind::Other, "boom") << QStringList { "support" } << QString();
    // What the case's solutions say is not said again; a missing image is no image to convert.
    QTest::newRow("missing image file") << failure(ErrorKind::FileNotFound, "Image absente\u00a0: photo.png")
                                        << QStringList {} << QString();
    QTest::newRow("missing file by text only")
        << failure(ErrorKind::Other, "no such file") << QStringList {} << QString();
    QTest::newRow("permission kind") << failure(ErrorKind::PermissionDenied, "boom") << QStringList {} << QString();
    QTest::newRow("permission text") << failure(ErrorKind::Other, "PERMISSION denied") << QStringList {} << QString();
    // The word "permission" brings its group here, while the two rows above expect none. There the
    // solutions already deal with access rights; here the failure is of the system kind, speaks of
    // the disk, and the group still has something to add.
    QTest::newRow("permission beside another case")
        << failure(ErrorKind::OperatingSystem, "disk permission") << QStringList { "permission" } << QString();
    // A broken file gets nothing to retry.
    QTest::newRow("corrupt project") << failure(ErrorKind::JsonSyntax, "ligne 3") << QStringList {}
                                     << "l'ouverture du projet";
    QTest::newRow("damaged archive") << failure(ErrorKind::DamagedArchive, "crc") << QStringList {} << QString();
    QTest::newRow("unreadable image") << failure(ErrorKind::UnreadableImage, "image") << QStringList {} << QString();
    // The fallback group ends with the same line as the support group. This row therefore expects
    // the log and the retry on top of the support line, where the plain failure gets the support
    // line alone.
    QTest::newRow("disk trouble may pass")
        << failure(ErrorKind::OperatingSystem, "Disk I/O error") << QStringList { "fallback" } << QString();
    QTest::newRow("memory kind") << failure(ErrorKind::OutOfMemory, "boom") << QStringList { "memory" } << QString();
    QTest::newRow("memory text") << failure(ErrorKind::Other, "Not enough memory") << QStringList { "memory" }
                                 << QString();
    // The message says nothing, so the type name must bring the network group. This matters
    // because NetworkError converts to kind Other, as from_exception_data shows, and only its name
    // tells it apart. The row with "networkerror" shows that the name is compared with its exact
    // case.
    QTest::newRow("network class") << UserError { ErrorKind::Other, "NetworkError", "boom", 0, QString() }
                                   << QStringList { "network" } << QString();
    QTest::newRow("network text") << failure(ErrorKind::Other, "Network unreachable") << QStringList { "network" }
                                  << QString();
    QTest::newRow("lower-case class name is no network class") << UserError { ErrorKind::Other, "networkerror", "boom",
        0, QString() } << QStringList { "support" } << QString();
    // One message with four key words gathers four groups, in this fixed order. Since specific
    // groups were found, neither the fallback nor the support line is added.
    QTest::newRow("every group, in order") << failure(ErrorKind::Other, "image permission memory network")
                                           << QStringList { "image", "permission", "memory", "network" } << QString();
    QTest::newRow("the missing file's group beside another case")
        << failure(ErrorKind::FileNotFound, "boom") << QStringList {} << QString();
    // An export refused speaks of an image and is no image file: the advice is the export's.
    QTest::newRow("export refused") << failure(
        ErrorKind::Refused, "Impossible de générer l'image\u00a0: image trop grande")
                                    << QStringList { "export" } << "l'export de l'image";
    QTest::newRow("other refusal") << failure(ErrorKind::Refused, "Impossible : image verrouillée")
                                   << QStringList { "refusal" } << "la rotation de l'image";
    // The message speaks of an image, yet the image group must stay out: for a limit the kind
    // decides, not the words.
    QTest::newRow("limit") << failure(ErrorKind::LimitReached, "Limite d'items atteinte (5000) sur l'image")
                           << QStringList { "limit" } << "l'ajout d'items";
    // The same kind gives nothing when the phrase speaks of opening: the advice of the limit group
    // is to save the project, which does not help with a file that failed to open.
    QTest::newRow("limit of a file opened") << failure(ErrorKind::LimitReached, "Fichier JSON trop volumineux")
                                            << QStringList {} << "l'ouverture du projet";
    UserError advised = failure(ErrorKind::OperatingSystem, "Le disque est plein.");
    advised.advice = { "Libérez de l'espace" };
    QTest::newRow("advice of the caller") << advised << QStringList {} << "la sauvegarde du projet";
}

void TestUserErrors::suggestions()
{
    QFETCH(UserError, error);
    QFETCH(QStringList, groups);
    QFETCH(QString, operation);

    // Lists are compared line by line, so a missing line, an extra one or a changed order fails
    // the row.
    QCOMPARE(error_suggestions(error, operation), suggestion_lines(groups));
}

// Three sources compete for the title, in this order: the one given by the caller, the one carried
// by the failure, and the one of the case found by classification. A null and an empty string both
// count as not given.
void TestUserErrors::error_box_title_data()
{
    QTest::addColumn<QString>("given_title");
    QTest::addColumn<QString>("own_title"); // the failure's
    QTest::addColumn<QString>("title");

    QTest::newRow("none given") << QString() << QString() << "Fichier introuvable";
    QTest::newRow("empty given") << "" << QString() << "Fichier introuvable";
    QTest::newRow("caller's title") << "Erreur d'Ouverture" << QString() << "Erreur d'Ouverture";
    QTest::newRow("the failure's own") << QString() << "Dossier introuvable"
                                       << "Dossier introuvable";
    QTest::newRow("caller's over the failure's") << "Erreur de Sauvegarde"
                                                 << "Dossier introuvable"
                                                 << "Erreur de Sauvegarde";
}

void TestUserErrors::error_box_title()
{
    QFETCH(QString, given_title);
    QFETCH(QString, own_title);
    QFETCH(QString, title);

    UserError error = failure(ErrorKind::FileNotFound, "projet.qvproj");
    // A null title leaves the failure without one of its own, so the row falls back to "Fichier
    // introuvable", the title of a missing project file.
    error.title = own_title;
    const ErrorMessage box = compose_error_box(error, "l'ouverture du projet", given_title);
    QCOMPARE(box.title, title);
    // The missing file's suggestions would repeat its solutions: the box has none.
    QCOMPARE(box.text, get_user_friendly_error_message(error, "l'ouverture du projet").text);
    QVERIFY(!box.text.contains("Suggestions"));

    // Suggestions that add something come under their own heading.
    const UserError memory = failure(ErrorKind::OutOfMemory, "boom");
    // The box text is the friendly text, a blank line, the suggestions heading and the bullets,
    // joined without a trailing newline. The title argument is left out because only the text is
    // compared.
    QCOMPARE(compose_error_box(memory, "l'export de l'image").text,
        get_user_friendly_error_message(memory, "l'export de l'image").text + "\n\n💡 Suggestions\u00a0:\n"
            + suggestion_lines({ "memory" }).join('\n'));
}

// Each row holds an exception and the five values its conversion must give. The last column tells
// whether the message is also the reason shown in the box; for library exceptions it is false, so
// their words are kept in the message only.
void TestUserErrors::from_exception_data()
{
    QTest::addColumn<std::exception_ptr>("exception");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("type_name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("system_error");
    QTest::addColumn<bool>("message_is_reason"); // our own classes speak French to the user

    const auto no_such_file = std::make_error_code(std::errc::no_such_file_or_directory);
    QTest::newRow("permission") << thrown(PermissionError("Accès refusé\u00a0: é.txt")) << ErrorKind::PermissionDenied
                                << "PermissionError"
                                << "Accès refusé\u00a0: é.txt" << EACCES << true;
    QTest::newRow("missing file") << thrown(FileNotFoundError("a.png")) << ErrorKind::FileNotFound
                                  << "FileNotFoundError"
                                  << "a.png" << ENOENT << true;
    QTest::newRow("system failure") << thrown(OsError("write", ENOSPC)) << ErrorKind::OperatingSystem << "OsError"
                                    << "write" << ENOSPC << true;
    QTest::newRow("json") << thrown(JsonSyntaxError("ligne 1")) << ErrorKind::JsonSyntax << "JsonSyntaxError"
                          << "ligne 1" << 0 << true;
    QTest::newRow("zip") << thrown(ZipError("crc")) << ErrorKind::DamagedArchive << "ZipError"
                         << "crc" << 0 << true;
    QTest::newRow("image") << thrown(UnreadableImageError("x")) << ErrorKind::UnreadableImage << "UnreadableImageError"
                           << "x" << 0 << true;
    QTest::newRow("memory") << thrown(OutOfMemoryError("x")) << ErrorKind::OutOfMemory << "OutOfMemoryError"
                            << "x" << 0 << true;
    // The kind is Other, so the class name is the only thing that still marks this failure as one
    // of the network.
    QTest::newRow("network") << thrown(NetworkError("x")) << ErrorKind::Other << "NetworkError"
                             << "x" << 0 << true;
    QTest::newRow("value") << thrown(ValueError("Limite")) << ErrorKind::Other << "ValueError"
                           << "Limite" << 0 << true;
    QTest::newRow("document") << thrown(DocumentError("champ")) << ErrorKind::InvalidDocument << "DocumentError"
                              << "champ" << 0 << true;
    QTest::newRow("limit") << thrown(LimitError("5000")) << ErrorKind::LimitReached << "LimitError"
                           << "5000" << 0 << true;
    QTest::newRow("refusal") << thrown(RefusalError("hors limites")) << ErrorKind::Refused << "RefusalError"
                             << "hors limites" << 0 << true;
    // This class is one of the exceptions whose text is not a reason for the user: the message is
    // kept, but the box falls back to the kind line.
    QTest::newRow("stale object") << thrown(StaleObjectError(QString("gone"))) << ErrorKind::Other << "StaleObjectError"
                                  << "gone" << 0 << false;
    QTest::newRow("bad_alloc") << thrown(std::bad_alloc()) << ErrorKind::OutOfMemory << "bad_alloc"
                               << "std::bad_alloc" << 0 << false;
    QTest::newRow("runtime_error") << thrown(std::runtime_error("boom")) << ErrorKind::Other << "runtime_error"
                                   << "boom" << 0 << false;
    // The library builds the final text from the given word and its own description of the code,
    // so the expected message is read back with what_of.
    const auto no_space = thrown(std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"));
    QTest::newRow("system_error no space")
        << no_space << ErrorKind::OperatingSystem << "system_error" << what_of(no_space) << ENOSPC << false;
    // The code decides the kind: the same exception class gives PermissionDenied here,
    // OperatingSystem for a full disk and FileNotFound in the next row. The type name stays that
    // of the class caught.
    const auto refused = thrown(std::system_error(std::make_error_code(std::errc::permission_denied), "open"));
    QTest::newRow("system_error refused")
        << refused << ErrorKind::PermissionDenied << "system_error" << what_of(refused) << EACCES << false;
    const auto system_category = thrown(std::system_error(std::error_code(ENOENT, std::system_category()), "stat"));
    QTest::newRow("system category") << system_category << ErrorKind::FileNotFound << "system_error"
                                     << what_of(system_category) << ENOENT << false;
    // filesystem_error derives from system_error, so the conversion has to recognise the derived
    // class first to report this type name.
    const auto filesystem
        = thrown(std::filesystem::filesystem_error("copy", std::filesystem::path("a.png"), no_such_file));
    QTest::newRow("filesystem_error") << filesystem << ErrorKind::FileNotFound << "filesystem_error"
                                      << what_of(filesystem) << ENOENT << false;
    const auto parse = json_parse_failure();
    QTest::newRow("json parser") << parse << ErrorKind::JsonSyntax << "parse_error" << what_of(parse) << 0 << false;
    // Something thrown that is no std::exception has no text to read, so a fixed type name and
    // message stand in. The empty pointer in the next row gives the same result.
    QTest::newRow("not a std::exception") << std::make_exception_ptr(42) << ErrorKind::Other << "UnknownError"
                                          << "Erreur inconnue" << 0 << false;
    QTest::newRow("nothing thrown") << std::exception_ptr() << ErrorKind::Other << "UnknownError"
                                    << "Erreur inconnue" << 0 << false;
}

void TestUserErrors::from_exception()
{
    QFETCH(std::exception_ptr, exception);
    QFETCH(ErrorKind, kind);
    QFETCH(QString, type_name);
    QFETCH(QString, message);
    QFETCH(int, system_error);
    QFETCH(bool, message_is_reason);

    // The title and advice are not listed and stay empty. The reason is either the message itself
    // or empty, never a third text.
    const UserError expected { kind, type_name, message, system_error, message_is_reason ? message : QString() };
    QCOMPARE(UserError::from_exception_ptr(exception), expected);
    // The second half repeats the conversion from inside a handler, which must give the same
    // result as the pointer did. A null pointer may not be rethrown, so that row calls
    // from_current_exception with no exception in flight and expects the unknown error.
    try {
        if (exception)
            std::rethrow_exception(exception);
        QCOMPARE(UserError::from_current_exception().type_name, QString("UnknownError"));
    } catch (...) {
        QCOMPARE(UserError::from_current_exception(), expected);
    }
}

// Follows failures from their real sources, an error code and a file that could not be opened,
// through to the title the user sees. This ties the conversions to the classification that the
// tables above test separately.
void TestUserErrors::system_failures_reach_their_case()
{
    const UserError full = UserError::from_error_code(std::make_error_code(std::errc::no_space_on_device), "écriture");
    QCOMPARE(full.kind, ErrorKind::OperatingSystem);
    QVERIFY(full.message.startsWith("écriture : "));
    QCOMPARE(
        get_user_friendly_error_message(full, "la sauvegarde du projet").title, QString("Espace disque insuffisant"));
    // The phrase is empty here, so the fourth solution must come from the system number and not
    // from the saving phrase.
    QCOMPARE(get_user_friendly_error_message(full, "").text.count("\n• "), 4);

    // Without a context text the kind still comes from the code, and the type name is the one
    // PermissionError would give.
    const UserError refused = UserError::from_error_code(std::make_error_code(std::errc::permission_denied));
    QCOMPARE(refused.kind, ErrorKind::PermissionDenied);
    QCOMPARE(refused.type_name, QString("PermissionError"));
    QCOMPARE(get_user_friendly_error_message(refused, "la sauvegarde du projet").title,
        QString("Impossible de sauvegarder"));

    // A fresh folder guarantees that the file does not exist. The attempt to open it must come
    // before from_file, since the failed open is what leaves the error in the QFile object.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile missing(folder.filePath("absent.qvproj"));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    const UserError unread = UserError::from_file(missing);
    QVERIFY(unread.is_os_error());
    // fileName() of a QFile is the path it was given, so the message must end with the full path
    // and not only with the last part.
    QVERIFY(unread.message.endsWith(missing.fileName()));
    QCOMPARE(get_user_friendly_error_message(unread, "l'ouverture du projet").title, QString("Fichier introuvable"));
}

// Builds the dialog directly, without a box or provider, and reads what it shows. The failure is
// made from a kind and a text, so the expected class name at the end is the one from_message
// assigns to that kind.
void TestUserErrors::help_dialog_content()
{
    const UserError error = failure(ErrorKind::FileNotFound, "Image absente\u00a0: photo.png");
    ErrorHelpDialog dialog(error, "le chargement de l'image");

    QCOMPARE(dialog.windowTitle(), QString("Aide - Résolution du problème"));
    QVERIFY(dialog.parent() == nullptr);
    QVERIFY(dialog.isModal());
    QVERIFY(dialog.minimumWidth() >= 500 && dialog.minimumHeight() >= 400);
    QVERIFY(dialog.details_view()->isReadOnly());
    QCOMPARE(dialog.close_button()->text(), QString("Fermer"));

    // Its plain text gives the no-break spaces of French typography as plain ones.
    const QString shown = dialog.details_view()->toPlainText();
    // French labels; the class name, kept for the support, comes last with the technical part.
    const QStringList in_order { "Détails de l'erreur", "Type : Fichier introuvable\n",
        "Contexte : le chargement de l'image", "Message : Image absente : photo.png", "Solutions possibles",
        "• Vérifiez que le fichier existe toujours à cet emplacement", "• Vérifiez le chemin du fichier",
        "Informations techniques", "Pour plus d'aide, consultez le fichier de log de l'application.",
        "Nom technique : FileNotFoundError" };
    // Each part is searched from the end of the previous one, so the loop checks the order as well
    // as the presence. Text between two parts is allowed, and a part that appears only earlier
    // counts as missing.
    qsizetype from = 0;
    for (const QString &part : in_order) {
        const qsizetype at = shown.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(part));
        from = at + part.size();
    }
    // Plain text drops the formatting, so the HTML is needed to see that some of the text carries
    // a font weight.
    QVERIFY(dialog.details_view()->toHtml().contains("font-weight"));

    // show() returns at once where exec() would wait for the dialog to close, so the test can
    // click the button itself. The click must hide the dialog and leave Accepted as its result.
    dialog.show();
    dialog.close_button()->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Puts markup into the type name, the message and the phrase, which all reach the rich text view.
// Tags taken as markup would vanish from the plain text, so finding them literally shows that they
// were escaped. The "Type" line shows the label of the kind and must not pick up the type name.
void TestUserErrors::help_dialog_escapes_markup()
{
    const UserError error { ErrorKind::Other, "<i>Kind</i>", "<b>x</b> & <img src=y>", 0, QString() };
    ErrorHelpDialog dialog(error, "<u>l'op</u>");
    const QString shown = dialog.details_view()->toPlainText();
    QVERIFY2(shown.contains("Type : Erreur\n"), qPrintable(shown));
    QVERIFY2(shown.contains("Nom technique : <i>Kind</i>"), qPrintable(shown));
    QVERIFY(shown.contains("Contexte : <u>l'op</u>"));
    QVERIFY(shown.contains("Message : <b>x</b> & <img src=y>"));
}

void TestUserErrors::box_with_ok_runs_no_help()
{
    // The provider must outlive the scope that refers to it. Locals are destroyed in reverse
    // order, so it has to be declared first, and the answer must be set before the call that asks
    // for it.
    ScriptedMessageBoxProvider scripted;
    ScopedMessageBoxProvider scope(scripted);
    scripted.answer("OK");
    QWidget parent;

    // Passes an exception object instead of a UserError. The text compared below is built from a
    // kind and a message, so both ways must lead to the same box.
    show_user_friendly_error(&parent, FileNotFoundError("photo.jpg"), "le chargement de l'image");

    QCOMPARE(scripted.requests().size(), 1);
    const MessageBoxRequest &request = scripted.requests().first();
    QCOMPARE(request.parent.data(), &parent);
    QCOMPARE(request.icon, QMessageBox::Critical);
    QCOMPARE(request.title, QString("Image introuvable"));
    QCOMPARE(request.text,
        compose_error_box(failure(ErrorKind::FileNotFound, "photo.jpg"), "le chargement de l'image").text);
    QCOMPARE(request.buttons.size(), 2);
    QCOMPARE(request.buttons.at(0).text, QString("OK"));
    QCOMPARE(request.buttons.at(1).text, QString("Plus d'aide"));
    QCOMPARE(request.buttons.at(1).role, QMessageBox::HelpRole);
    // escape_button is an index into the buttons, so closing the box with Escape must count as OK
    // and not open the help.
    QCOMPARE(request.buttons.at(request.escape_button).text, QString("OK"));
    QVERIFY(scripted.dialog_titles().isEmpty());
}

// Answers with the help button and inspects the dialog that follows. The text and parent are
// copied out while the dialog is shown, so the checks after the call do not need it to exist any
// more.
void TestUserErrors::help_button_opens_help_dialog()
{
    ScriptedMessageBoxProvider scripted;
    ScopedMessageBoxProvider scope(scripted);
    scripted.answer("Plus d'aide");
    QString help_text;
    QWidget *help_parent = nullptr;
    scripted.on_dialog = [&](QDialog &dialog) {
        auto *help = qobject_cast<ErrorHelpDialog *>(&dialog);
        // Inside the lambda a failed check returns from the lambda only, and the test goes on. The
        // two variables then keep their initial values, so the checks on them below fail as well.
        QVERIFY(help);
        help_text = help->details_view()->toPlainText();
        help_parent = help->parentWidget();
    };
    QWidget parent;

    show_user_friendly_error(&parent, UserError::from_message("Accès refusé\u00a0: plan.qvproj", ErrorKind::Other),
        "la sauvegarde du projet", "Erreur de Sauvegarde");

    QCOMPARE(scripted.requests().first().title, QString("Erreur de Sauvegarde"));
    QCOMPARE(scripted.dialog_titles(), QStringList { "Aide - Résolution du problème" });
    QVERIFY(help_text.contains("Message : Accès refusé : plan.qvproj"));
    QVERIFY(help_text.contains("Contexte : la sauvegarde du projet"));
    // Over the window of the box, whose look it takes.
    QCOMPARE(help_parent, &parent);
}

// A limit reached must be told as such: the caller's title, the general sentence, then the limit
// in its own words. The class name and kind stay out, and so does advice to try again, since a new
// attempt would meet the same limit.
void TestUserErrors::item_limit_refusal_names_the_limit()
{
    ScriptedMessageBoxProvider scripted;
    ScopedMessageBoxProvider scope(scripted);
    const QString limit = "Limite de 5000 items atteinte";

    show_user_friendly_error(nullptr, LimitError(limit), "l'ajout d'items", "Limite d'items atteinte");

    const MessageBoxRequest &request = scripted.requests().first();
    QCOMPARE(request.title, QString("Limite d'items atteinte"));
    QVERIFY2(request.text.startsWith("Cette opération dépasserait une limite du programme.\n\n" + limit + "\n\n"),
        qPrintable(request.text));
    QVERIFY(!request.text.contains("Type d'erreur"));
    QVERIFY(!request.text.contains("Réessayez"));
}

// Uses the real message box, with no scripted provider. show_user_friendly_error blocks until the
// box closes, so the code that examines and closes it has to be registered before the call. The
// findings go into locals and are checked once the box is gone.
void TestUserErrors::real_box_shows_markup_literally_and_help_closes()
{
    bool plain = false;
    QString box_title;
    QStringList buttons;
    QString help_text;
    when_modal_shows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // Qt gives the text label of a message box this object name. The plain text format is what
        // counts: by default a label guesses from the content whether it is rich text, and the
        // tags would then be taken as formatting.
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        plain = label && label->textFormat() == Qt::PlainText
            && label->text().startsWith("Une erreur s'est produite lors de <b>x</b>.\n\n<i>y</i>\n\n");
        box_title = box->windowTitle();
        buttons = button_texts(box);
        // The click below opens the help and does not return until it closes, so its handler must
        // be registered first. The second function limits the handler to the help dialog, because
        // the box itself is still open at that moment; this is also what makes the static_cast
        // valid.
        when_modal_shows(
            [&](QWidget *dialog) {
                auto *help = static_cast<ErrorHelpDialog *>(dialog);
                help_text = help->details_view()->toPlainText();
                help->close_button()->click();
            },
            [](QWidget *widget) { return qobject_cast<ErrorHelpDialog *>(widget) != nullptr; });
        button_with_text(box, "Plus d'aide")->click();
    });

    show_user_friendly_error(nullptr, UserError::from_message("<i>y</i>"), "<b>x</b>", "<b>x</b>");

    QVERIFY(plain);
    QCOMPARE(box_title, QString("<b>x</b>"));
    // The order of the buttons in a box follows the platform's layout, so they are sorted before
    // the comparison.
    buttons.sort();
    QCOMPARE(buttons, QStringList({ "OK", "Plus d'aide" }));
    QVERIFY(help_text.contains("Contexte : <b>x</b>"));
    QVERIFY(help_text.contains("Message : <i>y</i>"));
}

QUORVIN_TEST_MAIN(TestUserErrors)
#include "test_user_errors.moc"
