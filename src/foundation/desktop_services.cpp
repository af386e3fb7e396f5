/*
 * Routes link opening and clipboard access through two process-wide pointers that can be replaced.
 * While a pointer is null, its accessor falls back to a desktop implementation built on the first
 * call. The scope object saves both pointers, installs its own services and later puts the saved
 * ones back, so nested scopes must end in reverse order.
 */
#include "foundation/desktop_services.h"

#include "foundation/logger.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {

// Returns the pointer by reference, so one function serves both reading and assignment; the
// installed object is not owned here.
UrlOpener *&installed_opener()
{
    static UrlOpener *opener = nullptr;
    return opener;
}

TextClipboard *&installed_clipboard()
{
    static TextClipboard *clipboard = nullptr;
    return clipboard;
}

} // namespace

bool DesktopUrlOpener::open_link(const QString &encoded_link)
{
    // The link is already percent-encoded; parsing it as encoded keeps every escape as written.
    const QUrl url = QUrl::fromEncoded(encoded_link.toUtf8());
    if (!url.isValid()) {
        logger().warning(QStringLiteral("Lien invalide, non ouvert : %1").arg(url.errorString()));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void SystemTextClipboard::set_text(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    else
        logger().warning(QStringLiteral("Presse-papiers indisponible"));
}

QString SystemTextClipboard::text() const
{
    if (const QClipboard *clipboard = QGuiApplication::clipboard())
        return clipboard->text();
    return {};
}

UrlOpener &url_opener()
{
    static DesktopUrlOpener desktop;
    return installed_opener() ? *installed_opener() : desktop;
}

TextClipboard &text_clipboard()
{
    static SystemTextClipboard system;
    return installed_clipboard() ? *installed_clipboard() : system;
}

void set_url_opener(UrlOpener *opener)
{
    installed_opener() = opener;
}

void set_text_clipboard(TextClipboard *clipboard)
{
    installed_clipboard() = clipboard;
}

// The initialisers read the old pointers before the body overwrites them. A saved null is restored
// as null, which brings the desktop service back.
ScopedDesktopServices::ScopedDesktopServices(UrlOpener &opener, TextClipboard &clipboard)
    : previous_opener_(installed_opener())
    , previous_clipboard_(installed_clipboard())
{
    set_url_opener(&opener);
    set_text_clipboard(&clipboard);
}

ScopedDesktopServices::~ScopedDesktopServices()
{
    set_url_opener(previous_opener_);
    set_text_clipboard(previous_clipboard_);
}
