#pragma once

#include <QDialog>
#include <QPixmap>
#include <QStringList>

#include <array>

class QLabel;

// Five short sayings shown by the about box's hidden surprise.
inline constexpr std::array<const char *, 5> JOKES {
    "Chaque pièce bien relevée est un rapport qui se rédige tout seul.",
    "Un bon diagnostiqueur ne cherche pas l'amiante\u00a0: c'est l'amiante qui se cache de lui.",
    "Mesurer deux fois, annoter une fois, sauvegarder toujours.",
    "Derrière chaque cloison se cache une découverte. Courage, vous y êtes presque\u00a0!",
    "Un plan clair aujourd'hui, c'est un client serein demain.",
};

// The about box: logo, title and version, credits. Seven presses on the logo show a saying.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int LOGO_MAX_SIZE = 200;
    static constexpr int PRESSES_FOR_SURPRISE = 7;
    static constexpr int CREDITS_YEAR = 2026;

    // A null logo shows none; presses then never count.
    explicit AboutDialog(const QPixmap &logo = QPixmap(), QWidget *parent = nullptr);

    int click_count = 0;
    QLabel *logo_label = nullptr;

protected:
    // Counts presses that fall on the shown logo, then hands the event to QDialog.
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool is_on_logo(const QPointF &global_position) const;
};
