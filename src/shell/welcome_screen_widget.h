#pragma once

#include "annotator/welcome_screen.h"
#include "project/recent_projects_manager.h"

#include <QPointer>
#include <QWidget>

class AppContext;
class QFrame;
class QGridLayout;
class QLabel;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class WelcomeCard;

// How tightly the screen is laid out. The regular density is the screen as designed; the tighter
// ones serve a canvas too short or too narrow for it, so that nothing is cut or overlaps.
enum class WelcomeDensity { Regular, Compact, Tight };

// The start page laid over the empty annotation canvas: title and version, four action cards
// and up to three recent projects that open with one press. A child of the canvas's viewport,
// built, styled, placed and destroyed by the view manager; it reads the recent list when built,
// and again when a press finds a project's file gone.
class WelcomeScreenWidget : public QWidget, public WelcomeScreen
{
    Q_OBJECT

public:
    static constexpr int MAX_RECENT_ROWS = 3;
    // Below this available width the cards form a 2 x 2 grid.
    static constexpr int ONE_ROW_MIN_WIDTH = 860;
    static constexpr int REARRANGE_DELAY_MS = 150;
    // The part of the parent's width the cards cannot use.
    static constexpr int CARDS_SIDE_ALLOWANCE = 120;

    WelcomeScreenWidget(AppContext *context, QWidget *parent);

    // Lays the four cards out for the width available now (the parent's, else its own), then takes
    // the loosest density whose contents fit the size the placement gives in the parent.
    void _arrange_cards();
    // Before the view manager places the screen: the cards, once they exist.
    void arrange_for_placement() override;

    AppContext *context;
    RecentProjectsManager recent_manager;
    QLabel *title_label = nullptr;
    QLabel *subtitle_label = nullptr;
    QGridLayout *cards_layout = nullptr;
    WelcomeCard *new_card = nullptr;
    WelcomeCard *open_card = nullptr;
    WelcomeCard *paste_card = nullptr;
    WelcomeCard *guide_card = nullptr;
    QFrame *recent_section = nullptr;
    QVBoxLayout *recent_list_layout = nullptr;
    QPointer<QTimer> rearrange_timer;
    WelcomeDensity density = WelcomeDensity::Regular;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build();
    void _connect_cards();
    void _fill_recent_projects();
    // A recent project whose file has gone: told, and dropped from the list and the screen.
    void _forget_missing_project(const QString &path);
    void _choose_density();
    void _apply_density(WelcomeDensity new_density);
    void _refresh_size_hints();
    void _equalise_columns();

    QVBoxLayout *column_layout_ = nullptr;
    QVBoxLayout *header_layout_ = nullptr;
    QVBoxLayout *recent_layout_ = nullptr;
    QSpacerItem *gap_above_separator_ = nullptr;
    QSpacerItem *gap_below_separator_ = nullptr;
    QList<QLabel *> recent_rows_;
    QString recent_row_colour_;
};
