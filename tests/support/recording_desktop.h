#pragma once

#include "foundation/desktop_services.h"

#include <QString>
#include <QStringList>

// The mail client and web browser of the tests: links are noted, and opening them succeeds
// unless the test says otherwise.
class RecordingOpener : public UrlOpener
{
public:
    bool open_link(const QString &encoded_link) override
    {
        links << encoded_link;
        return succeed;
    }
    QStringList links;
    bool succeed = true;
};

// A clipboard that notes every text put on it.
class RecordingClipboard : public TextClipboard
{
public:
    void set_text(const QString &text) override { texts << text; }
    QStringList texts;
};
