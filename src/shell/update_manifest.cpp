/*
 * Decides what may be accepted from the update server: versions, the manifest's JSON, addresses,
 * digests and redirects. The manifest body passes a size limit, a nesting limit and a version
 * check before it becomes an UpdateManifest, while a missing address or digest is left empty for
 * the later checks to refuse. The request builder turns off automatic redirects, and the redirect
 * functions let the caller examine and follow them one at a time. Apart from logging a parse
 * error, the functions keep no state between calls.
 */
#include "shell/update_manifest.h"

#include "foundation/json_errors.h"
#include "foundation/logger.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>

namespace {

// Own type so that parse_update_manifest can tell its depth limit from a syntax error. Its catch
// clause must stand before the one for std::exception, which would otherwise take it.
struct NestingTooDeep : std::exception
{
    const char *what() const noexcept override { return "imbrication trop profonde"; }
};

// A string gives its content, null gives an empty text and other values give their JSON form, so
// the number 12 becomes "12".
QString text_of(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// Compares two digit runs without leading zeros as numbers.
int compare_number(const QString &a, const QString &b)
{
    // Without leading zeros the longer run is the larger number: "10" beats "9". With equal
    // lengths, text order is numeric order. No conversion to an integer takes place, so a run of
    // any length cannot overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

// Splits a dotted version into digit runs: "1.02.0" gives 1, 2, 0. An empty part or a character
// other than 0 to 9 gives nullopt, so "", "1..2" and "v1.2" are rejected.
std::optional<QStringList> parse_version(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    QStringList numbers;
    for (const QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        qsizetype first = 0;
        // Stops before the last digit so that "000" becomes "0" and not an empty text.
        while (first < part.size() - 1 && part.at(first) == QLatin1Char('0'))
            ++first;
        numbers << part.mid(first);
    }
    return numbers;
}

std::optional<bool> version_greater_than(const QString &latest, const QString &current)
{
    auto a = parse_version(latest);
    auto b = parse_version(current);
    if (!a || !b)
        return std::nullopt;
    // Both sides are padded to three parts, so "1.2" equals "1.2.0". With "1.10" against "1.9.3"
    // the second parts decide, 10 over 9, and the answer is true.
    while (a->size() < 3)
        a->append(QStringLiteral("0"));
    while (b->size() < 3)
        b->append(QStringLiteral("0"));
    const qsizetype shared = std::min(a->size(), b->size());
    for (qsizetype i = 0; i < shared; ++i) {
        const int order = compare_number(a->at(i), b->at(i));
        if (order != 0)
            return order > 0;
    }
    return a->size() > b->size();
}

std::optional<UpdateManifest> parse_update_manifest(const QByteArray &body, QString *error)
{
    if (body.size() > MAX_UPDATE_MANIFEST_SIZE) {
        *error = QStringLiteral("Le manifeste de mise à jour est trop volumineux.");
        return std::nullopt;
    }
    Json document;
    try {
        // The outermost object is reported at depth 0, so exactly the maximum number of levels is
        // accepted and the next opening throws. Throwing ends the parse there, whereas returning
        // false would merely discard the value and read on.
        const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t event, Json &) {
            const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
            if (opens && depth >= MAX_UPDATE_MANIFEST_DEPTH)
                throw NestingTooDeep();
            return true;
        };
        document = Json::parse(body.cbegin(), body.cend(), limit_depth);
    } catch (const NestingTooDeep &) {
        *error = QStringLiteral("Réponse du serveur illisible\u00a0: le manifeste de mise à jour est imbriqué sur plus "
                                "de %1 niveaux.")
                     .arg(MAX_UPDATE_MANIFEST_DEPTH);
        return std::nullopt;
    } catch (const std::exception &e) {
        // The parser's English words are for the log; the user reads where the text breaks.
        logger().warning(QStringLiteral("Manifeste de mise à jour illisible: %1").arg(QString::fromUtf8(e.what())));
        *error
            = QStringLiteral("Réponse du serveur illisible\u00a0: le manifeste de mise à jour n'est pas du JSON valide "
                             "(%1).")
                  .arg(json_syntax_reason(body, e));
        return std::nullopt;
    }
    if (!document.is_object()) {
        *error = QStringLiteral("Le manifeste de mise à jour n'est pas un objet JSON.");
        return std::nullopt;
    }
    const auto version = document.find("version");
    if (version == document.end() || version->is_null()) {
        *error = QStringLiteral("Le manifeste de mise à jour n'indique aucune version.");
        return std::nullopt;
    }
    // The version must be a JSON string: a bare number such as 1.2 is refused even though its text
    // would parse.
    if (!version->is_string() || !parse_version(text_of(*version))) {
        *error = QStringLiteral("Version invalide dans le manifeste de mise à jour\u00a0: %1").arg(text_of(*version));
        return std::nullopt;
    }
    UpdateManifest manifest;
    manifest.version = text_of(*version);
    manifest.changelog = text_of(document.value("changelog", Json()));
    // A value of another type is treated like a missing one and left empty. Parsing still
    // succeeds; is_secure_update_url and is_sha256_hex later turn the empty values down.
    const Json url = document.value("url", Json());
    manifest.url = url.is_string() ? text_of(url) : QString();
    const Json sha = document.value("sha256", Json());
    manifest.sha256 = sha.is_string() ? text_of(sha) : QString();
    // Moved last, because the version iterator and the lookups above still read from the document.
    manifest.document = std::move(document);
    return manifest;
}

bool is_secure_update_url(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool is_sha256_hex(const QString &digest)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(digest).hasMatch();
}

QNetworkRequest update_request(const QUrl &address, int timeout_ms, const QSslConfiguration &tls)
{
    QNetworkRequest request { address };
    // Limits the time without any transferred data, not the whole duration, so a slow download
    // that keeps moving is not cut off.
    request.setTransferTimeout(timeout_ms);
    request.setSslConfiguration(tls);
    // Redirects come back as ordinary replies, which lets the caller test each target with
    // is_secure_redirect before contacting it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

bool is_secure_redirect(const QUrl &target)
{
    return target.isValid() && target.scheme() == QLatin1String("https") && !target.host().isEmpty();
}

std::optional<QUrl> redirect_target(const QNetworkReply &reply)
{
    // Without an HTTP answer the status converts to 0 and falls into the default case, as do other
    // 3xx codes such as 304.
    switch (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        break;
    default:
        return std::nullopt;
    }
    const QByteArray location = reply.rawHeader("Location");
    if (location.isEmpty())
        return std::nullopt;
    // A relative Location is completed from the address of the reply: "/v2/version.json" keeps the
    // scheme and host of the request.
    return reply.url().resolved(QUrl(QString::fromUtf8(location)));
}

std::optional<QString> unfinished_redirect_failure(const QNetworkReply &reply, int redirects_followed)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Meant to be called after the caller has followed what it could. It catches a redirect past
    // the limit, one without a Location and other 3xx codes; a first answer of 302 without a
    // destination is reported as "HTTP 302".
    if (status < 300 || status >= 400)
        return std::nullopt;
    // A chain that followed redirects and still ends on one is a loop, told by its length.
    const QString detail = redirects_followed > 0 ? QStringLiteral("%1 redirections suivies").arg(redirects_followed)
                                                  : QStringLiteral("HTTP %1").arg(status);
    return QStringLiteral("Le serveur de mise à jour renvoie vers une autre adresse sans jamais aboutir (%1)\u00a0: "
                          "redirections en boucle ou sans destination.")
        .arg(detail);
}
