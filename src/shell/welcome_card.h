#pragma once

#include <QFrame>
#include <QString>

class AppContext;
class QLabel;

// One action card of the welcome screen: glyph, title and description; a left press is a click.
class WelcomeCard : public QFrame
{
    Q_OBJECT

public:
    // An empty glyph leaves the glyph label out. Without a context the "dark" colours serve.
    WelcomeCard(const QString &title, const QString &description, const QString &glyph, AppContext *context,
        QWidget *parent = nullptr);

    QLabel *glyph_label = nullptr;
    QLabel *title_label = nullptr;
    QLabel *description_label = nullptr;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
