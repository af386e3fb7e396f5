#pragma once

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>

class QNetworkReply;
class QNetworkRequest;
class QSslConfiguration;
class QUrl;

// The update service's description of the latest version.
struct UpdateManifest
{
    QString version;
    QString changelog;
    QString url; // the archive's address; may be empty or insecure, checked before use
    QString sha256; // as published; checked against the archive after the download
    Json document; // the whole manifest, for the log
};

// Largest manifest accepted, in bytes, and its deepest nesting.
inline constexpr qint64 MAX_UPDATE_MANIFEST_SIZE = 1024 * 1024;
inline constexpr int MAX_UPDATE_MANIFEST_DEPTH = 16;

// The version's parts when it is whole numbers separated by dots ("2.3.3"); none otherwise
// ("2.x", "", "2..3", "-1"). Parts keep their digits, leading zeros removed, so numbers of
// any length compare without overflow.
std::optional<QStringList> parse_version(const QString &version);

// Whether `latest` is strictly newer than `current`: both padded with zeros to three parts,
// compared part by part as numbers; with all shared parts equal the longer list is newer
// ("2.3.3.0" is newer than "2.3.3"). None when either is not a version.
std::optional<bool> version_greater_than(const QString &latest, const QString &current);

// The manifest from a response body, or none with the French reason in `error`.
std::optional<UpdateManifest> parse_update_manifest(const QByteArray &body, QString *error);

// True for an absolute https address with a host: the only kind the update fetches.
bool is_secure_update_url(const QString &address);

// 64 hexadecimal digits, any case.
bool is_sha256_hex(const QString &digest);

// A request of the update service: given time-out, given trust, redirects left to the caller.
// Qt's own following (6.4) cuts the link that frees its per-request helpers when its network
// thread ends, so a helper whose last message was still queued when the manager went was
// never freed; a redirect is a new request of the caller instead.
QNetworkRequest update_request(const QUrl &address, int timeout_ms, const QSslConfiguration &tls);

// True for a redirect target the update may follow: https with a host.
bool is_secure_redirect(const QUrl &target);

// Where a finished reply sends its caller: the target of a 301, 302, 303, 307 or 308 that
// names one, resolved against the reply's address; none for any other reply.
std::optional<QUrl> redirect_target(const QNetworkReply &reply);

// A finished reply that still points elsewhere: a redirect left unfollowed (the caller's limit
// reached, or no target) or another 3xx status ("304 Not Modified"). The French failure text
// then, none for any other reply. `redirects_followed` counts the redirects before this reply.
// Callers check it before reading the body, which is no manifest and no archive.
std::optional<QString> unfinished_redirect_failure(const QNetworkReply &reply, int redirects_followed);
