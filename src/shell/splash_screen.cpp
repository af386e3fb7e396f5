/*
 * Draws a frameless splash window with title bar, logo or initials, version, message and progress
 * bar over a slowly shifting background. The constructor builds the widgets before it sets up the
 * background animation and the logo, which use them. Progress arrives through set_progress or
 * update_message, which feed the same labels and bar. Two looping animations drive the glow and
 * the background through properties whose setters repaint. fade_and_close ends with the splash
 * deleting itself, while force_close closes at once; both stop the loops first.
 */
#include "shell/splash_screen.h"

#include "foundation/constants.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The style sheets below spell the same blue as #0A84FF (0A is 10, 84 is 132, FF is 255), so a
// change here has to be made there too.
const QColor ACCENT(10, 132, 255);

// Initials shown in place of the logo: the first letter of each word of the name.
QString application_initials()
{
    QString initials;
    // Dropping empty parts keeps front() off an empty word, for which it is undefined, when the
    // name has two spaces in a row.
    for (const QString &word : QString::fromUtf8(APP_TITLE).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        initials += word.front().toUpper();
    return initials;
}

QPushButton *make_title_button(const QString &text, QWidget *parent, bool is_close)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumWidth(32);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    const QString hover = is_close ? QStringLiteral("#E81123") : QStringLiteral("rgba(255, 255, 255, 0.1)");
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #FFFFFF;"
                                         " font-size: 12px; font-weight: 600; padding: 4px 12px; }"
                                         "QPushButton:hover { background: %1; }"
                                         "QPushButton:pressed { background: rgba(255, 255, 255, 0.2); }")
                              .arg(hover));
    return button;
}

} // namespace

// --- PremiumProgressBar ------------------------------------------------------------

PremiumProgressBar::PremiumProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(6);
    _setup_animations();
}

// Starts at once and loops without end (-1), so it needs an explicit stop through
// glow_animation(). The property is named by a string the compiler does not check: renaming
// glow_offset means changing it here too.
void PremiumProgressBar::_setup_animations()
{
    _glow_anim = new QPropertyAnimation(this, "glow_offset", this);
    _glow_anim->setStartValue(0.0);
    _glow_anim->setEndValue(1.0);
    _glow_anim->setDuration(2000);
    _glow_anim->setEasingCurve(QEasingCurve::Linear);
    _glow_anim->setLoopCount(-1);
    _glow_anim->start();
}

void PremiumProgressBar::set_glow_offset(qreal offset)
{
    _glow_offset = offset;
    update();
}

// Clamps against the maximum in force, so a larger range needs setMaximum first: with a maximum of
// 100, 150 becomes 100 and stays there when the maximum grows.
void PremiumProgressBar::setValue(int value)
{
    _value = std::clamp(value, 0, _max_value);
    update();
}

// A maximum of at least 1 keeps paintEvent from dividing by zero and gives setValue a valid clamp
// range. The value follows downwards: 80 becomes 50 when the maximum drops to 50.
void PremiumProgressBar::setMaximum(int maximum)
{
    _max_value = std::max(1, maximum);
    _value = std::min(_value, _max_value);
    update();
}

void PremiumProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    // Divided as double, since an integer division would give 0 until the bar is full. A quarter
    // of 410 pixels is 102.5, cut to 102.
    const int filled = int(double(_value) / double(_max_value) * w);

    QLinearGradient track(0, 0, 0, h);
    track.setColorAt(0, QColor(40, 42, 50));
    track.setColorAt(1, QColor(30, 32, 40));
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, 0, w, h), 3, 3);

    if (filled <= 0)
        return;

    // The gradient spans the height, not the width: as the offset goes from 0 to 1, the brightest
    // line moves from the top of the bar to the bottom.
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, QColor(ACCENT.red(), ACCENT.green(), ACCENT.blue(), 200));
    fill.setColorAt(1, QColor(ACCENT.red(), ACCENT.green(), ACCENT.blue(), 200));
    // Set last so that a glow at either end replaces the end colour there.
    fill.setColorAt(std::clamp(_glow_offset, 0.0, 1.0), QColor(ACCENT.red(), ACCENT.green(), ACCENT.blue(), 255));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, filled, h), 3, 3);

    // A spot that ends at the edge of the fill. With 100 pixels filled it spans 80 to 100, its
    // centre at 90 and its radius 10, so the alpha falls from 180 to 0 on both sides. The widget's
    // bounds cut off the 2 pixels above and below, and the left part while fewer than 20 pixels
    // are filled.
    const QRectF glow_rect(filled - 20, -2, 20, h + 4);
    QRadialGradient glow(glow_rect.center(), 10);
    glow.setColorAt(0, QColor(ACCENT.red(), ACCENT.green(), ACCENT.blue(), 180));
    glow.setColorAt(1, QColor(ACCENT.red(), ACCENT.green(), ACCENT.blue(), 0));
    painter.setBrush(glow);
    painter.drawRoundedRect(glow_rect, 3, 3);
}

// --- AnimatedBackgroundWidget --------------------------------------------------------

AnimatedBackgroundWidget::AnimatedBackgroundWidget(QWidget *parent, std::function<qreal()> offset_source)
    : QWidget(parent)
    , _offset_source(std::move(offset_source))
{
    setObjectName(QStringLiteral("SplashContent"));
}

// Asks the source for the offset at each paint and keeps no copy; without a source it is 0. The
// middle stop moves from 0.5 to 0.5 + 0.3 = 0.8, so it never reaches the end stop at 1, whose
// colour it would replace.
void AnimatedBackgroundWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal offset = _offset_source ? std::clamp(_offset_source(), 0.0, 1.0) : 0.0;
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(25, 27, 35));
    gradient.setColorAt(0.5 + 0.3 * offset, QColor(22, 24, 32));
    gradient.setColorAt(1, QColor(18, 20, 26));
    painter.fillRect(rect(), gradient);
}

// --- AnimatedSplash ------------------------------------------------------------------

AnimatedSplash::AnimatedSplash(const QString &logo_path)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    setFixedSize(WIDTH, HEIGHT);
    setStyleSheet(QStringLiteral("QWidget { background-color: rgb(18, 20, 26); }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _title_bar = _create_title_bar();
    layout->addWidget(_title_bar);

    // The callback reads the member at paint time, so the setter has only to store the value and
    // repaint. As a child, the widget does not outlive the captured splash.
    _content_widget = new AnimatedBackgroundWidget(this, [this] { return _bg_animation_offset; });
    layout->addWidget(_content_widget, 1);
    auto *content_layout = new QVBoxLayout(_content_widget);
    content_layout->setContentsMargins(40, 30, 40, 40);
    content_layout->setSpacing(20);

    _title_label = new QLabel(QString::fromUtf8(APP_TITLE), _content_widget);
    _title_label->setAlignment(Qt::AlignCenter);
    _title_label->setStyleSheet(
        QStringLiteral("color: #FFFFFF; font-size: 24px; font-weight: 700; margin-bottom: 10px;"));
    QFont title_font = _title_label->font();
    title_font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    _title_label->setFont(title_font);
    content_layout->addWidget(_title_label);

    // The fixed size keeps the rows below in place when set_logo swaps the initials for a picture
    // of another size.
    auto *logo_container = new QWidget(_content_widget);
    logo_container->setFixedSize(280, 280);
    auto *logo_layout = new QVBoxLayout(logo_container);
    logo_layout->setContentsMargins(0, 0, 0, 0);
    logo_layout->setAlignment(Qt::AlignCenter);
    _logo_label = new QLabel(application_initials(), logo_container);
    _logo_label->setAlignment(Qt::AlignCenter);
    _logo_label->setFixedSize(INITIALS_SIZE, INITIALS_SIZE);
    _logo_label->setStyleSheet(QStringLiteral("color: #0A84FF; font-size: 72px; font-weight: 700;"));
    logo_layout->addWidget(_logo_label, 0, Qt::AlignCenter);
    content_layout->addWidget(logo_container, 0, Qt::AlignCenter);

    auto *info_container = new QWidget(_content_widget);
    auto *info_layout = new QVBoxLayout(info_container);
    info_layout->setContentsMargins(0, 0, 0, 0);
    info_layout->setSpacing(8);

    // Upper case and letter spacing are applied here: style sheets have neither.
    _version_label
        = new QLabel(QStringLiteral("Version %1").arg(QString::fromUtf8(CURRENT_VERSION)).toUpper(), info_container);
    _version_label->setAlignment(Qt::AlignCenter);
    _version_label->setStyleSheet(QStringLiteral("color: #0A84FF; font-size: 12px; font-weight: 600;"));
    QFont version_font = _version_label->font();
    version_font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    _version_label->setFont(version_font);
    info_layout->addWidget(_version_label);

    _message_label = new QLabel(QStringLiteral("Initialisation…"), info_container);
    _message_label->setAlignment(Qt::AlignCenter);
    _message_label->setTextFormat(Qt::PlainText);
    _message_label->setStyleSheet(QStringLiteral("color: #B0B0B0; font-size: 14px; font-weight: 400;"));
    info_layout->addWidget(_message_label);

    auto *progress_container = new QWidget(info_container);
    auto *progress_layout = new QVBoxLayout(progress_container);
    progress_layout->setContentsMargins(20, 12, 20, 0);
    progress_layout->setSpacing(6);
    _progress_bar = new PremiumProgressBar(progress_container);
    _progress_bar->setMaximum(100);
    _progress_bar->setValue(0);
    progress_layout->addWidget(_progress_bar);
    _progress_label = new QLabel(QStringLiteral("0%"), progress_container);
    _progress_label->setAlignment(Qt::AlignCenter);
    _progress_label->setStyleSheet(QStringLiteral("color: #0A84FF; font-size: 11px; font-weight: 600;"));
    progress_layout->addWidget(_progress_label);
    info_layout->addWidget(progress_container);

    content_layout->addWidget(info_container);
    content_layout->addStretch(1);

    _setup_premium_animations();
    // An image that cannot be loaded gives a null pixmap, which set_logo refuses, so the initials
    // stay.
    if (!logo_path.isEmpty())
        set_logo(QPixmap(logo_path));
    _center_on_screen();
}

// Stands in for the system's title bar, which a frameless window lacks. A press that no button
// takes passes on to the splash and can drag the window.
QFrame *AnimatedSplash::_create_title_bar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("TitleBar"));
    bar->setFixedHeight(32);
    bar->setStyleSheet(QStringLiteral("QFrame#TitleBar { background-color: rgb(25, 27, 35);"
                                      " border-bottom: 1px solid rgba(255, 255, 255, 0.1); }"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 0, 0);
    layout->setSpacing(0);

    auto *title = new QLabel(QString::fromUtf8(APP_TITLE), bar);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 11px; font-weight: 500; background: transparent;"));
    layout->addWidget(title);
    layout->addStretch(1);

    _min_btn = make_title_button(QStringLiteral("−"), bar, false);
    _max_btn = make_title_button(QStringLiteral("□"), bar, false);
    _close_btn = make_title_button(QStringLiteral("×"), bar, true);
    layout->addWidget(_min_btn);
    layout->addWidget(_max_btn);
    layout->addWidget(_close_btn);
    connect(_min_btn, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(_max_btn, &QPushButton::clicked, this, &AnimatedSplash::_toggle_maximize);
    connect(_close_btn, &QPushButton::clicked, this, &QWidget::close);
    return bar;
}

void AnimatedSplash::_toggle_maximize()
{
    if (isMaximized()) {
        showNormal();
        _max_btn->setText(QStringLiteral("□"));
    } else {
        showMaximized();
        _max_btn->setText(QStringLiteral("❐"));
    }
}

// Records where the window was gripped. A press at (500, 300) on a window at (400, 250) stores
// (100, 50); moving to (520, 310) then places the window at (420, 260).
void AnimatedSplash::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _drag_position = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// buttons() is compared as a whole, so holding a second button stops the dragging. An offset of
// (0, 0) stands for no grip recorded.
void AnimatedSplash::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton && !_drag_position.isNull()) {
        move(event->globalPosition().toPoint() - _drag_position);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void AnimatedSplash::_setup_premium_animations()
{
    _bg_anim = new QPropertyAnimation(this, "bg_animation_offset", this);
    _bg_anim->setStartValue(0.0);
    _bg_anim->setEndValue(1.0);
    _bg_anim->setDuration(5000);
    _bg_anim->setEasingCurve(QEasingCurve::Linear);
    _bg_anim->setLoopCount(-1);
}

// repaint() draws at once, where update() would wait for the event loop.
void AnimatedSplash::set_bg_animation_offset(qreal offset)
{
    _bg_animation_offset = offset;
    if (_content_widget)
        _content_widget->repaint();
}

// Clamps first, so that bar and label agree: 140 shows a full bar and "100%". An empty message
// leaves the last one standing, so a caller can move the bar alone.
void AnimatedSplash::set_progress(int value, const QString &message)
{
    _progress_value = std::clamp(value, 0, 100);
    _progress_bar->setValue(_progress_value);
    _progress_label->setText(QStringLiteral("%1%").arg(_progress_value));
    if (!message.isEmpty())
        _message_label->setText(message);
}

// Leaves the window's visibility and opacity as they are. The timer's call is dropped if the
// splash is destroyed before the delay is over.
void AnimatedSplash::show_with_fade(const QString &message)
{
    update_message(message);
    QTimer::singleShot(BACKGROUND_ANIMATION_DELAY_MS, this, &AnimatedSplash::_start_background_animation);
}

void AnimatedSplash::_start_background_animation()
{
    if (_bg_anim->state() != QAbstractAnimation::Running)
        _bg_anim->start();
}

// Unlike set_progress, it takes an empty message literally and clears the text. Without a progress
// value, bar and percentage stay untouched.
void AnimatedSplash::update_message(const QString &message, std::optional<int> progress)
{
    _message_label->setText(message);
    if (progress)
        set_progress(*progress, message);
}

bool AnimatedSplash::set_logo(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return false;
    // Scales up as well as down: an image twice as wide as high ends at LOGO_MAX_SIZE by half of
    // that.
    const QPixmap scaled = pixmap.scaled(LOGO_MAX_SIZE, LOGO_MAX_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    _logo_label->setText(QString());
    _logo_label->setPixmap(scaled);
    _logo_label->setFixedSize(scaled.size());
    return true;
}

void AnimatedSplash::_center_on_screen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Rounded down, also when the screen is smaller than the splash.
    const auto half_down = [](int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); };
    // For a screen 5 pixels too narrow, half_down gives -((1 + 5) / 2) = -3, where plain -5 / 2
    // gives -2; 7 spare pixels give 3.
    const int x = area.left() + half_down(area.width() - width());
    const int y = area.top() + half_down(area.height() - height());
    move(x, y);
}

void AnimatedSplash::fade_and_close(int delay_ms)
{
    if (delay_ms > 0)
        QTimer::singleShot(delay_ms, this, &AnimatedSplash::_fade_out);
    else
        _fade_out();
}

void AnimatedSplash::_stop_looping_animations()
{
    _bg_anim->stop();
    if (auto *glow = _progress_bar->glow_animation())
        glow->stop();
}

// Stopping a fade midway does not emit finished, so the callback of _fade_out, with its close and
// deleteLater, does not run. The window is therefore closed here, and no deletion is scheduled.
void AnimatedSplash::force_close()
{
    if (_current_anim)
        _current_anim->stop();
    _stop_looping_animations();
    close();
}

void AnimatedSplash::_fade_out()
{
    _stop_looping_animations();
    _start_animation(windowOpacity(), 0.0, FADE_DURATION_MS, [this] {
        // Closed while still shown, so that a main window closed during the fade ends the
        // program here: a hidden window's close makes no last-window check.
        close();
        // The splash must live on the heap, and pointers to it end here. A direct delete would
        // destroy the animation inside its own signal.
        deleteLater();
    });
}

void AnimatedSplash::_start_animation(qreal start, qreal end, int duration_ms, std::function<void()> on_end)
{
    if (_current_anim)
        _current_anim->stop();
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setStartValue(start);
    animation->setEndValue(end);
    animation->setDuration(duration_ms);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    if (on_end)
        connect(animation, &QPropertyAnimation::finished, this, std::move(on_end));
    // Stored before start(), as a zero-length animation may finish within that call. The animation
    // deletes itself when stopped, so _current_anim must turn null with it: the tests here and in
    // force_close depend on that.
    _current_anim = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

#include "moc_splash_screen.cpp"
