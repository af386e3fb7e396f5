#pragma once

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>

class QNetworkReply;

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

// A finished reply that still points elsewhere: a redirect loop (more redirects than allowed,
// however Qt ends it), or a final 3xx status (a redirect without a target, "304 Not
// Modified"). The French failure text then, none for any other reply. `redirects_followed`
// counts the redirects the reply went through. Callers check it before reading the body, which
// is no manifest and no archive.
std::optional<QString> unfinished_redirect_failure(const QNetworkReply &reply, int redirects_followed);
