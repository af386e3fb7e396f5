#pragma once

#include <QString>

// The two desktop services the help dialogs hand work to: the system's URL opener (mail client,
// web browser) and the clipboard. The real ones talk to the desktop; tests install stand-ins so
// that no mail window opens and the user's clipboard is left alone.

// Opens an already encoded link ("mailto:...", "https://...") with the desktop's handler.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // True when the desktop accepted the link. Interface thread only; must not throw.
    virtual bool open_link(const QString &encoded_link) = 0;
};

// Puts plain text on the system clipboard and reads it back.
class TextClipboard
{
public:
    virtual ~TextClipboard() = default;
    // Interface thread only; must not throw.
    virtual void set_text(const QString &text) = 0;
    // The clipboard's plain text, empty when it holds none. Stand-ins that only record what
    // was written keep this empty answer. Interface thread only; must not throw.
    virtual QString text() const { return {}; }
};

// QDesktopServices::openUrl.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open_link(const QString &encoded_link) override;
};

// QGuiApplication::clipboard.
class SystemTextClipboard : public TextClipboard
{
public:
    void set_text(const QString &text) override;
    QString text() const override;
};

// The services in use: the ones installed, else the desktop's.
UrlOpener &url_opener();
TextClipboard &text_clipboard();
// Installs a service the caller keeps alive; nullptr restores the desktop's.
void set_url_opener(UrlOpener *opener);
void set_text_clipboard(TextClipboard *clipboard);

// Installs stand-ins for the life of the scope and restores the previous services afterwards.
class ScopedDesktopServices
{
public:
    ScopedDesktopServices(UrlOpener &opener, TextClipboard &clipboard);
    ~ScopedDesktopServices();
    ScopedDesktopServices(const ScopedDesktopServices &) = delete;
    ScopedDesktopServices &operator=(const ScopedDesktopServices &) = delete;

private:
    UrlOpener *previous_opener_;
    TextClipboard *previous_clipboard_;
};
