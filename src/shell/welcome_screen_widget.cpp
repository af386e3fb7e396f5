/*
 * Builds the start screen (title, four action cards, recent projects) and fits it to the room its
 * parent gives. The constructor creates the widgets, connects them, fills the recent rows and only
 * then arranges the cards, because the fit is measured on the complete content. Arranging picks
 * one row or two for the cards, then tries densities from roomy to tight until the placed
 * rectangle holds the size hint. Resizes come back to the same arrangement through a short timer.
 * Presses on recent rows arrive through an event filter, which opens the project or drops an entry
 * whose file is missing.
 */
#include "shell/welcome_screen_widget.h"

#include "annotator/view_manager.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/user_errors.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/main_action_handler.h"
#include "shell/ui_main_window.h"
#include "shell/welcome_card.h"
#include "shell/welcome_style.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Carries a row's project path from _fill_recent_projects to eventFilter, which also uses its
// presence to tell a recent row from other watched objects.
const char *const WELCOME_RECENT_PATH_PROPERTY = "recent_project_path";

// `style` must end with a semicolon, as more declarations are appended straight after it.
QLabel *welcome_plain_label(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style + QStringLiteral(" background: transparent; padding: 0px; margin: 0px;"));
    return label;
}

// The sizes that change with the density. welcome_screen_metrics fills the fields by position, so
// a field added or moved here needs the same change in each of its lists.
struct WelcomeScreenMetrics
{
    int side_margin;
    int vertical_margin;
    int header_spacing;
    int gap_above_separator;
    int gap_below_separator;
    int cards_spacing;
    int recent_spacing;
    int recent_row_spacing;
    int recent_row_vertical_padding;
    WelcomeCardMetrics card;
};

// Compact tightens margins and gaps but leaves the card's glyph at 44 px and its least height at
// 160; Tight also cuts these, to 32 and 120. Regular leaves the switch and takes the card's
// default metrics.
WelcomeScreenMetrics welcome_screen_metrics(WelcomeDensity density)
{
    switch (density) {
    case WelcomeDensity::Compact:
        return { 24, 16, 6, 16, 16, 16, 4, 2, 2, { 14, 10, 6, 44, 160 } };
    case WelcomeDensity::Tight:
        return { 16, 12, 4, 12, 12, 12, 4, 2, 2, { 12, 8, 4, 32, 120 } };
    case WelcomeDensity::Regular:
        break;
    }
    return { 32, 28, 10, 28, 24, 24, 8, 6, 4, WelcomeCardMetrics {} };
}

QString welcome_recent_row_style(const QString &colour, int vertical_padding)
{
    return QStringLiteral("font-size: 12px; color: %1; background: transparent; padding: %2px 8px; "
                          "border-radius: 4px;")
        .arg(colour)
        .arg(vertical_padding);
}

} // namespace

// `app_context` and its settings manager must both exist: the recent list is bound to the manager
// before the body runs.
WelcomeScreenWidget::WelcomeScreenWidget(AppContext *app_context, QWidget *parent)
    : QWidget(parent)
    , context(app_context)
    , recent_manager(*app_context->settings_manager)
{
    setObjectName(QStringLiteral("WelcomeScreenWidget"));
    _build();
    _connect_cards();
    _fill_recent_projects();
    _arrange_cards();
}

// Creates the widgets with the sizes of the current density. They have to match it from the start,
// because _apply_density returns at once when the density asked for is the one already set.
void WelcomeScreenWidget::_build()
{
    const ThemePalette palette = welcome_palette(context);
    const QString text_main = palette.value(QStringLiteral("text_main"));
    const QString text_dim = palette.value(QStringLiteral("text_dim"));

    const WelcomeScreenMetrics metrics = welcome_screen_metrics(density);
    auto *column = new QVBoxLayout(this);
    column_layout_ = column;
    column->setContentsMargins(
        metrics.side_margin, metrics.vertical_margin, metrics.side_margin, metrics.vertical_margin);
    // No spacing of its own: the gaps around the separator come from the two spacers alone, which
    // _apply_density can resize.
    column->setSpacing(0);
    column->setAlignment(Qt::AlignCenter);

    auto *header = new QVBoxLayout();
    header_layout_ = header;
    header->setSpacing(metrics.header_spacing);
    header->setAlignment(Qt::AlignCenter);
    title_label = welcome_plain_label(QStringLiteral("Quorvin"),
        QStringLiteral("font-size: 34px; font-weight: 700; color: %1;").arg(text_main), this);
    title_label->setAlignment(Qt::AlignCenter);
    QFont title_font = title_label->font();
    title_font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    title_label->setFont(title_font);
    subtitle_label
        = welcome_plain_label(QStringLiteral("Version %1 • Prêt à créer").arg(QString::fromLatin1(CURRENT_VERSION)),
            QStringLiteral("font-size: 14px; color: %1;").arg(text_dim), this);
    subtitle_label->setAlignment(Qt::AlignCenter);
    header->addWidget(title_label);
    header->addWidget(subtitle_label);
    column->addLayout(header);

    // Kept in a member because a spacer is no widget and could not be found again by name when the
    // density changes.
    gap_above_separator_ = new QSpacerItem(0, metrics.gap_above_separator, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(gap_above_separator_);
    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("WelcomeSeparator"));
    separator->setFixedHeight(1);
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(separator);
    gap_below_separator_ = new QSpacerItem(0, metrics.gap_below_separator, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(gap_below_separator_);

    auto *cards_container = new QWidget(this);
    cards_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The window's sheet paints plain widgets; the cards sit on the screen's own background.
    cards_container->setObjectName(QStringLiteral("WelcomeCardsContainer"));
    cards_container->setStyleSheet(QStringLiteral("#WelcomeCardsContainer { background: transparent; }"));
    cards_layout = new QGridLayout(cards_container);
    cards_layout->setSpacing(metrics.cards_spacing);
    cards_layout->setContentsMargins(0, 0, 0, 0);
    // The cards are children of the container from here on, but they get their place in the grid
    // only in _arrange_cards.
    new_card = new WelcomeCard(QStringLiteral("Charger une Image"),
        QStringLiteral("Ouvrir une image depuis un fichier"), QStringLiteral("+"), context, cards_container);
    open_card = new WelcomeCard(QStringLiteral("Ouvrir Projet"), QStringLiteral("Charger un projet existant"),
        QStringLiteral("\u25A1"), context, cards_container);
    paste_card = new WelcomeCard(QStringLiteral("Coller Image"), QStringLiteral("Importer depuis le presse-papiers"),
        QStringLiteral("\u25A4"), context, cards_container);
    guide_card = new WelcomeCard(QStringLiteral("Guide"), QStringLiteral("Découvrir les fonctionnalités"),
        QStringLiteral("?"), context, cards_container);
    column->addWidget(cards_container, 0, Qt::AlignHCenter);

    recent_section = new QFrame(this);
    recent_section->setObjectName(QStringLiteral("RecentProjectsSection"));
    recent_section->setMaximumHeight(100);
    auto *recent_layout = new QVBoxLayout(recent_section);
    recent_layout_ = recent_layout;
    recent_layout->setContentsMargins(0, 0, 0, 0);
    recent_layout->setSpacing(metrics.recent_spacing);
    recent_layout->addWidget(welcome_plain_label(QStringLiteral("Projets récents"),
        QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(text_main), recent_section));
    recent_list_layout = new QVBoxLayout();
    recent_list_layout->setSpacing(metrics.recent_row_spacing);
    recent_list_layout->setContentsMargins(0, 0, 0, 0);
    recent_layout->addLayout(recent_list_layout);
    column->addWidget(recent_section);
    column->addStretch();
}

// The handlers look up the context's members at the moment of the click, so a window or action
// handler set after this screen was built is still found. Those two may be null and the click then
// does nothing; the project manager is used without a test and must be there by then. With `this`
// as receiver, the connections end with the screen.
void WelcomeScreenWidget::_connect_cards()
{
    AppContext *app = context;
    connect(new_card, &WelcomeCard::clicked, this, [app] { app->project_manager->new_project(); });
    connect(open_card, &WelcomeCard::clicked, this, [app] { app->project_manager->open_project(); });
    connect(paste_card, &WelcomeCard::clicked, this, [app] {
        if (app->main_win)
            app->main_win->on_import_clipboard_shortcut();
    });
    connect(guide_card, &WelcomeCard::clicked, this, [app] {
        if (app->main_action_handler)
            app->main_action_handler->show_readme_dialog();
    });
}

// Lets the code that places the screen ask for a fresh arrangement at once, without the delay that
// resizes go through. Does nothing while the cards or their grid do not exist.
void WelcomeScreenWidget::arrange_for_placement()
{
    if (new_card && cards_layout)
        _arrange_cards();
}

// Takes the cards out of the grid, puts them back in one row of four or two rows of two, then lets
// _choose_density fit the result. Safe to repeat: it starts from an emptied grid each time.
void WelcomeScreenWidget::_arrange_cards()
{
    if (!cards_layout)
        return;
    for (WelcomeCard *card : { new_card, open_card, paste_card, guide_card })
        cards_layout->removeWidget(card);
    // A grid keeps its column count when its cards leave. Without this reset, going from four
    // columns to two would leave the third and fourth with their old minimum width, as
    // _equalise_columns then sets only the first two.
    for (int column = 0; column < cards_layout->columnCount(); ++column) {
        cards_layout->setColumnStretch(column, 0);
        cards_layout->setColumnMinimumWidth(column, 0);
    }

    // The width to fill: the parent's less the side allowance, else the screen's own, else 800
    // when neither has a width yet, as can happen during construction.
    int available = 800;
    if (parentWidget() && parentWidget()->width() > 0)
        available = parentWidget()->width() - CARDS_SIDE_ALLOWANCE;
    else if (width() > 0)
        available = width();

    if (available < ONE_ROW_MIN_WIDTH) {
        cards_layout->addWidget(new_card, 0, 0);
        cards_layout->addWidget(open_card, 0, 1);
        cards_layout->addWidget(paste_card, 1, 0);
        cards_layout->addWidget(guide_card, 1, 1);
    } else {
        cards_layout->addWidget(new_card, 0, 0);
        cards_layout->addWidget(open_card, 0, 1);
        cards_layout->addWidget(paste_card, 0, 2);
        cards_layout->addWidget(guide_card, 0, 3);
    }
    for (int column = 0; column < cards_layout->columnCount(); ++column)
        cards_layout->setColumnStretch(column, 1);
    // Must come after the cards are placed, since _equalise_columns reads the number of columns
    // from the grid.
    _choose_density();
}

// Applies each density for real and measures it, stopping at the first that fits. If Regular wants
// 900 by 610 and the placement grants 900 by 560, the height falls short and Compact is tried
// next. Without a parent of known size there is nothing to measure against, so Regular is used.
void WelcomeScreenWidget::_choose_density()
{
    QWidget *parent = parentWidget();
    if (!parent || parent->width() <= 0 || parent->height() <= 0) {
        _apply_density(WelcomeDensity::Regular);
        _equalise_columns();
        return;
    }
    // The placement's own rule tells the room the parent gives; the tightest density is kept
    // even when it does not fit either, as it cuts the least.
    for (const WelcomeDensity candidate : { WelcomeDensity::Regular, WelcomeDensity::Compact, WelcomeDensity::Tight }) {
        // The order matters: the density changes what the cards need, the columns follow the
        // cards, and the cached hints must be dropped before sizeHint() is read.
        _apply_density(candidate);
        _equalise_columns();
        _refresh_size_hints();
        const QSize wanted = sizeHint();
        const QRect placed = ViewManager::welcome_screen_geometry(parent->size(), wanted);
        if (placed.width() >= wanted.width() && placed.height() >= wanted.height())
            return;
    }
}

void WelcomeScreenWidget::_equalise_columns()
{
    // Equal columns, each as wide as the widest card needs.
    int widest = 0;
    // With card needs of 200, 200, 236 and 200, each used column gets 236; four of them with the
    // regular spacing of 24 take 4 × 236 + 3 × 24 = 1016 px.
    for (WelcomeCard *card : { new_card, open_card, paste_card, guide_card })
        widest = std::max(widest, card->minimumSizeHint().width());
    // Only the one-row arrangement puts a card at row 0, column 2, so an empty cell there means
    // two columns.
    const int used_columns = cards_layout->itemAtPosition(0, 2) ? 4 : 2;
    for (int column = 0; column < used_columns; ++column)
        cards_layout->setColumnMinimumWidth(column, widest);
}

void WelcomeScreenWidget::_refresh_size_hints()
{
    // A layout tells its parent of a change only at the next event loop pass; the parents keep
    // the hints of their children until then, so the screen's hint would be stale.
    for (WelcomeCard *card : { new_card, open_card, paste_card, guide_card })
        card->updateGeometry();
    // After the cards comes the container they share, and then the recent section: both are items
    // of the screen's column, whose total would otherwise rest on their earlier hints.
    new_card->parentWidget()->updateGeometry();
    recent_section->updateGeometry();
}

// Brings the existing widgets to the sizes of a density without rebuilding them. A size added to
// _build from the metrics must be set here too, or it would stay at the first density's value.
void WelcomeScreenWidget::_apply_density(WelcomeDensity new_density)
{
    if (new_density == density)
        return;
    density = new_density;
    const WelcomeScreenMetrics metrics = welcome_screen_metrics(density);
    column_layout_->setContentsMargins(
        metrics.side_margin, metrics.vertical_margin, metrics.side_margin, metrics.vertical_margin);
    header_layout_->setSpacing(metrics.header_spacing);
    gap_above_separator_->changeSize(0, metrics.gap_above_separator, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gap_below_separator_->changeSize(0, metrics.gap_below_separator, QSizePolicy::Minimum, QSizePolicy::Fixed);
    cards_layout->setSpacing(metrics.cards_spacing);
    for (WelcomeCard *card : { new_card, open_card, paste_card, guide_card })
        card->set_metrics(metrics.card);
    recent_layout_->setSpacing(metrics.recent_spacing);
    recent_list_layout->setSpacing(metrics.recent_row_spacing);
    // The padding is part of the row's style sheet, so the whole sheet is written again, with the
    // colour remembered by _fill_recent_projects.
    for (QLabel *row : std::as_const(recent_rows_))
        row->setStyleSheet(welcome_recent_row_style(recent_row_colour_, metrics.recent_row_vertical_padding));
    // Changing a spacer's size does not tell its layout; without this the column would go on using
    // the old gaps.
    column_layout_->invalidate();
}

// Arranging on each step of a window drag would restyle and measure over and over. Each resize
// restarts the single-shot timer instead, so a burst of them ends in one arrangement,
// REARRANGE_DELAY_MS after the last.
void WelcomeScreenWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!rearrange_timer) {
        // Owned by the screen: a pending re-arrangement dies with it.
        rearrange_timer = new QTimer(this);
        rearrange_timer->setSingleShot(true);
        rearrange_timer->setInterval(REARRANGE_DELAY_MS);
        connect(rearrange_timer, &QTimer::timeout, this, &WelcomeScreenWidget::_arrange_cards);
    }
    rearrange_timer->start();
}

// Adds a row for each recent project up to MAX_RECENT_ROWS, and hides the section when there is
// none. It appends to recent_rows_ without clearing it, so a caller filling the list again must
// empty it first.
void WelcomeScreenWidget::_fill_recent_projects()
{
    QList<RecentProjectEntry> entries;
    // An unreadable list is logged and counts as empty: the screen still opens, just without its
    // recent section.
    try {
        entries = recent_manager.get_recent_projects();
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Projets récents illisibles: %1").arg(QString::fromUtf8(e.what())));
    }
    if (entries.size() > MAX_RECENT_ROWS)
        entries = entries.mid(0, MAX_RECENT_ROWS);
    if (entries.isEmpty()) {
        recent_section->hide();
        return;
    }
    recent_row_colour_ = welcome_palette(context).value(QStringLiteral("accent"));
    // New rows take the padding of the density in force, since _apply_density will not restyle
    // them until the density changes.
    const int row_padding = welcome_screen_metrics(density).recent_row_vertical_padding;
    for (const RecentProjectEntry &entry : std::as_const(entries)) {
        const QString name = entry.name.isEmpty() ? QStringLiteral("Projet sans nom") : entry.name;
        auto *row = new QLabel(QStringLiteral("\u25A6 %1").arg(name), recent_section);
        // Project names come from files: never read as rich text.
        row->setTextFormat(Qt::PlainText);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(welcome_recent_row_style(recent_row_colour_, row_padding));
        row->setProperty(WELCOME_RECENT_PATH_PROPERTY, entry.path);
        // A plain label has no click signal, so the screen watches the row's events itself.
        row->installEventFilter(this);
        recent_list_layout->addWidget(row);
        recent_rows_ << row;
    }
    recent_section->show();
}

// Rebuilds the recent list after a press on a row whose file is missing, then tells the user. The
// message comes last, when the rows and the arrangement already match the new list.
void WelcomeScreenWidget::_forget_missing_project(const QString &path)
{
    // Reading the list drops, and writes back, every entry whose file has gone.
    try {
        recent_manager.get_recent_projects();
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Projets récents illisibles: %1").arg(QString::fromUtf8(e.what())));
    }
    logger().warning(QStringLiteral("Projet récent introuvable, retiré de la liste: %1").arg(path));
    // The row pressed is still delivering its event: it goes once that is over.
    for (QLabel *row : std::as_const(recent_rows_)) {
        // Hidden at once so that the old rows no longer count in the size measured by
        // _arrange_cards below, although they still exist until the event loop deletes them.
        row->hide();
        row->deleteLater();
    }
    // Emptied before the arrangement, and before the rows are deleted, so _apply_density never
    // restyles a row that is going away.
    recent_rows_.clear();
    _fill_recent_projects();
    _arrange_cards();
    show_user_friendly_error(window(),
        FileNotFoundError(QStringLiteral("Le fichier «\u00a0%1\u00a0» n'est plus à cet emplacement\u00a0: il est "
                                         "retiré des projets récents.")
                              .arg(QDir::toNativeSeparators(path))),
        QStringLiteral("l'ouverture du projet"), QStringLiteral("Fichier introuvable"));
}

bool WelcomeScreenWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // An object without the property gives an invalid value, and its press goes on to the
        // default handling. A row with an empty path still has a valid one; it names no file and
        // is treated as missing.
        const QVariant path = watched->property(WELCOME_RECENT_PATH_PROPERTY);
        if (path.isValid()) {
            const QString file = path.toString();
            // The open project is replaced as by every other opening, after the same questions.
            if (!QFileInfo(file).isFile())
                _forget_missing_project(file);
            else
                context->project_manager->open_project_file(file);
            // The press has been dealt with and stops here, so the label does not receive it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_welcome_screen_widget.cpp"
