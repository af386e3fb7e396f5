#pragma once

#include <QFrame>
#include <QString>

class AppContext;
class QLabel;
class QVBoxLayout;

// The spacing of a card; the regular one is the card as designed, tighter ones serve a short canvas.
struct WelcomeCardMetrics
{
    int side_margin = 20;
    int vertical_margin = 18;
    int spacing = 12;
    int glyph_px = 44;
    int min_height = 160;
};

// One action card of the welcome screen: glyph, title and description; a left press is a click.
class WelcomeCard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int MIN_WIDTH = 200;

    // An empty glyph leaves the glyph label out. Without a context the "dark" colours serve.
    WelcomeCard(const QString &title, const QString &description, const QString &glyph, AppContext *context,
        QWidget *parent = nullptr);

    QLabel *glyph_label = nullptr;
    QLabel *title_label = nullptr;
    QLabel *description_label = nullptr;

    void set_metrics(const WelcomeCardMetrics &metrics);
    // Never narrower than 200 px nor than its labels on their lines.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString glyph_colour_;
    QVBoxLayout *layout_ = nullptr;
    WelcomeCardMetrics metrics_;
};
