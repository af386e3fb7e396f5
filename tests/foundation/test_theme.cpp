/*
 * Checks the theme palettes, the colour arithmetic, the stylesheet built from them and the icons
 * tinted or drawn in the application blue. Colour tests compare exact hex strings; stylesheet
 * tests split the sheet into rules and look up declarations by selector, then show real widgets to
 * see that Qt accepts and applies them. Icon tests read pixels back, with small tolerances where
 * rounding or font metrics come in. The tint cache is shared by the whole process, so the slot
 * that fills it depends on what ran before and leaves it full for what follows.
 */
#include "foundation/theme.h"
#include "foundation/tool_icons.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFrame>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Selector list -> declarations, as the sheet lists them.
struct Rule
{
    // Stored with whitespace collapsed, so that lookups can compare whole selectors.
    QStringList selectors;
    QString body;
};

// Splits a sheet into rules by their braces. For example "QMenu, QMenu::item { color: red; }"
// gives the selectors "QMenu" and "QMenu::item" and the body "color: red;".
QList<Rule> parse_rules(const QString &sheet)
{
    // Neither part may contain a brace, so nested blocks are not understood. Text that a font name
    // manages to slip in as an extra block shows up as an extra rule, which
    // font_family_cannot_break_the_sheet relies on.
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    QList<Rule> rules;
    for (const QRegularExpressionMatch &match : rule.globalMatch(sheet)) {
        Rule parsed;
        for (const QString &selector : match.captured(1).split(QLatin1Char(',')))
            parsed.selectors << selector.simplified();
        parsed.body = match.captured(2).simplified();
        rules << parsed;
    }
    return rules;
}

// Declarations of every rule naming the selector, in sheet order.
QStringList declarations_for(const QString &sheet, const QString &selector)
{
    // The selector must equal a listed one in full: "QMenu::item" does not find the rules of
    // "QMenu::item:selected". Declarations from several matching rules are joined, so an
    // overridden one stays in the list beside its replacement.
    QStringList declarations;
    for (const Rule &rule : parse_rules(sheet))
        if (rule.selectors.contains(selector))
            for (const QString &declaration : rule.body.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                declarations << declaration.simplified();
    return declarations;
}

// Collects what Qt says while it lives.
class MessageCapture
{
public:
    // Keeps the handler that was installed before and empties the shared list, so messages from an
    // earlier capture do not leak into this one.
    MessageCapture()
        : previous_(qInstallMessageHandler(&MessageCapture::record))
    {
        messages().clear();
    }
    // Puts the earlier handler back even when a failed QVERIFY leaves the scope early.
    ~MessageCapture() { qInstallMessageHandler(previous_); }
    // Qt takes a plain function as handler, with no place for an instance, so the list is static
    // and shared. Captures must not be nested: the inner one would clear what the outer one has
    // gathered.
    static QStringList &messages()
    {
        static QStringList captured;
        return captured;
    }

private:
    // Stores the text without forwarding it, so messages are not printed while a capture lives.
    static void record(QtMsgType, const QMessageLogContext &, const QString &message) { messages() << message; }
    QtMessageHandler previous_;
};

// Left half opaque, right half at alpha 100, to test both kinds of pixel in one picture. An odd
// width gives the extra column to the right half: 5 splits into 2 and 3.
QPixmap two_tone_pixmap(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, QColor(200, 30, 40, 255));
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(20, 200, 40, 100));
    // The painter must let go of the image before it is converted.
    painter.end();
    // Each call yields a new pixmap with its own cache key, even when the pixels equal those of an
    // earlier one; the cache test builds on that.
    return QPixmap::fromImage(image);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void palettes_hold_their_colours_data();
    void palettes_hold_their_colours();
    void both_palettes_have_the_same_eighteen_names();
    void unknown_theme_reads_as_dark();
    void colour_arithmetic_data();
    void colour_arithmetic();
    void derived_colours_data();
    void derived_colours();
    void derived_colour_needs_its_source();
    void stylesheet_rules_data();
    void stylesheet_rules();
    void stylesheet_leaves_no_placeholder();
    void arrow_images_exist_for_each_theme();
    void font_family_cannot_break_the_sheet();
    void touch_rules_only_in_touch_mode();
    void sheet_is_accepted_by_qt_data();
    void sheet_is_accepted_by_qt();
    void object_names_get_their_look();

    void colorize_keeps_alpha_and_takes_the_colour();
    void colorize_null_pixmap_is_returned_as_is();
    void tint_cache_stops_growing_at_its_limit();
    void plomb_icon_font_size_data();
    void plomb_icon_font_size();
    void plomb_icon_draws_centred_blue_text();
};

void TestTheme::palettes_hold_their_colours_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("dark");
    QTest::addColumn<QString>("light");
    // Columns are the name, the dark value and the light value.
    const char *rows[][3] = {
        { "bg_main", "#2E2E2E", "#F5F5F7" },
        { "bg_panel", "#383838", "#FFFFFF" },
        { "bg_canvas", "#4A4A4A", "#EBEBEB" },
        { "border", "#4F4F4F", "#DCDCDC" },
        { "text_main", "#F0F0F0", "#1E1E1E" },
        { "text_dim", "#A0A0A0", "#5E5E5E" },
        { "accent", "#0A84FF", "#007AFF" },
        { "accent_hover", "#007AFF", "#005ECC" },
        { "accent_light", "#409CFF", "#409CFF" },
        { "panel_section_bg", "#373A40", "#F7F9FB" },
        { "panel_section_border", "#4B5058", "#DDE4EC" },
        { "panel_title_color", "#F5F7FB", "#1C2D3C" },
        { "panel_subtitle_color", "#B4CBFF", "#4A5E74" },
        { "scroll_track", "#2C2F34", "#E6EBF3" },
        { "scroll_handle", "#5A6E82", "#9DACBF" },
        { "status_bg", "#1F2023", "#E8EDF3" },
        { "status_text", "#DADCE0", "#42566B" },
        { "status_text_dim", "#A5A8AD", "#6F8092" },
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << row[0] << row[1] << row[2];
}

void TestTheme::palettes_hold_their_colours()
{
    QFETCH(QString, key);
    QFETCH(QString, dark);
    QFETCH(QString, light);
    QCOMPARE(THEMES.value("dark").value(key), dark);
    QCOMPARE(THEMES.value("light").value(key), light);
}

void TestTheme::both_palettes_have_the_same_eighteen_names()
{
    // The list comparison also fixes the order of the names and rules out a third theme.
    QCOMPARE(THEMES.keys(), (QStringList { "dark", "light" }));
    QCOMPARE(THEMES["dark"].size(), 18);
    // With equal name sets, a lookup that works in one theme works in the other.
    QCOMPARE(THEMES["dark"].keys(), THEMES["light"].keys());
}

void TestTheme::unknown_theme_reads_as_dark()
{
    QVERIFY(THEMES.contains("dark"));
    QVERIFY(!THEMES.contains("solarized"));
    QVERIFY(!THEMES.contains("Dark"));
    // value() falls back to the dark palette while contains() stays false, so contains() is what
    // tells a real theme from a fallback. Names are case sensitive: "Dark" is unknown too.
    QCOMPARE(THEMES.value("solarized"), THEMES.value("dark"));
    QCOMPARE(THEMES.value(""), THEMES.value("dark"));
}

void TestTheme::colour_arithmetic_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("color");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("expected");
    // Each channel moves toward 255 by the ratio and the fraction is dropped: 0x3A is 58, plus
    // 0.08 of the remaining 197 gives 73.76, stored as 73, or 0x49. Rounding to nearest would give
    // 0x4A and fail.
    QTest::newRow("lighten section") << "lighten"
                                     << "#373A40" << 0.08 << "#47494F";
    // Darkening scales toward zero: 0x5A is 90, times 0.85 is 76.5, kept as 76, or 0x4C.
    QTest::newRow("darken handle") << "darken"
                                   << "#5A6E82" << 0.15 << "#4C5D6E";
    QTest::newRow("white stays white") << "lighten"
                                       << "#FFF" << 0.15 << "#FFFFFF";
    // A ratio of zero leaves the colour alone, so the row shows just the expansion of three digits
    // to six and the upper-case output.
    QTest::newRow("short form doubles digits") << "lighten"
                                               << "#0AF" << 0.0 << "#00AAFF";
    QTest::newRow("lower case in, upper case out") << "darken"
                                                   << "#abcdef" << 0.0 << "#ABCDEF";
    QTest::newRow("full ratio reaches target") << "darken"
                                               << "#123456" << 1.0 << "#000000";
    // 128 plus three times 127 is 509, which is held at 255.
    QTest::newRow("ratio above one is clamped") << "lighten"
                                                << "#808080" << 3.0 << "#FFFFFF";
    // Here the channel is limited, not the ratio: 240 times (1 + 2) is 720, held at 255. Limiting
    // the ratio to zero would have returned #F0F0F0.
    QTest::newRow("negative ratio is clamped") << "darken"
                                               << "#F0F0F0" << -2.0 << "#FFFFFF";
    // Input that is not a valid colour comes back unchanged, and so do the three rows after it.
    QTest::newRow("not a colour") << "lighten"
                                  << "bleu" << 0.5 << "bleu";
    QTest::newRow("bad digits") << "lighten"
                                << "#12345G" << 0.5 << "#12345G";
    QTest::newRow("wrong length") << "darken"
                                  << "#1234" << 0.5 << "#1234";
    QTest::newRow("empty") << "darken"
                           << "" << 0.5 << "";
}

void TestTheme::colour_arithmetic()
{
    QFETCH(QString, operation);
    QFETCH(QString, color);
    QFETCH(double, ratio);
    QFETCH(QString, expected);
    QCOMPARE(operation == "lighten" ? lighten(color, ratio) : darken(color, ratio), expected);
}

void TestTheme::derived_colours_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The dark values fit a lightening of the base colour, the light ones a blend toward the
    // accent. For the handle hover, dark 0x5A goes 18% of the way to 255 and gives 0x77, while
    // light 0x9D goes 25% of the way to the accent's 0x00 and gives 0x75.
    const char *rows[][3] = {
        { "dark", "panel_section_hover_bg", "#47494F" },
        { "dark", "scroll_handle_hover", "#778898" },
        { "dark", "scroll_handle_pressed", "#8E9CAA" },
        { "dark", "scroll_handle_border", "#4C5D6E" },
        { "dark", "status_border", "#1C2C3D" },
        { "light", "panel_section_hover_bg", "#E3EEFB" },
        { "light", "scroll_handle_hover", "#759FCF" },
        { "light", "scroll_handle_pressed", "#5695DB" },
        { "light", "scroll_handle_border", "#8592A2" },
        { "light", "status_border", "#CCDFF4" },
        // Disabled text: the dim text faded toward the panels.
        { "dark", "text_disabled", "#767676" },
        { "light", "text_disabled", "#9E9E9E" },
        // A name the table lacks: dark colours, derived by the rules of the other looks.
        { "sepia", "panel_section_hover_bg", "#333F4F" },
        { "sepia", "scroll_handle_hover", "#4673A1" },
        { "sepia", "scroll_handle_pressed", "#3677BA" },
        { "sepia", "scroll_handle_border", "#4C5D6E" },
        { "sepia", "status_border", "#1C2C3D" },
    };
    // The row name joins theme and key, because the same key appears under several themes.
    for (const auto &row : rows)
        QTest::addRow("%s %s", row[0], row[1]) << row[0] << row[1] << row[2];
}

void TestTheme::derived_colours()
{
    QFETCH(QString, theme);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // For "sepia" this is the dark palette, while the name passed on stays "sepia". That is why
    // its expected values mix dark colours with the blending rule.
    const ThemePalette source = THEMES.value(theme);
    const ThemePalette enriched = enrich_palette(theme, source);
    QCOMPARE(enriched.value(key), expected);
    // Shows that the value checked above was derived and not already in the table.
    QVERIFY(!source.contains(key));
    // The other argument order, as some callers write it, gives the same.
    QCOMPARE(enrich_palette(source, theme), enriched);
    // Everything the palette had is kept.
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        QCOMPARE(enriched.value(it.key()), it.value());
}

// A missing source colour means the derived name is left out, not filled with a guess. The palette
// here has no section or status colours, so their derived names are absent, yet the handle hover
// needs just the two colours present: 0x5A moved 25% toward the accent's 0x0A is 70, or 0x46.
void TestTheme::derived_colour_needs_its_source()
{
    const ThemePalette partial { { "accent", "#0A84FF" }, { "scroll_handle", "#5A6E82" } };
    const ThemePalette enriched = enrich_palette("light", partial);
    QVERIFY(!enriched.contains("panel_section_hover_bg"));
    QVERIFY(!enriched.contains("status_border"));
    QCOMPARE(enriched.value("scroll_handle_hover"), QString("#4673A1"));
}

// Rows pair a selector with one declaration written exactly as the sheet gives it after whitespace
// is collapsed. Changing a palette colour therefore means changing its rows here as well as in the
// palette table.
void TestTheme::stylesheet_rules_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("declaration");
    QTest::newRow("title colour") << "dark"
                                  << "QLabel#panelTitle"
                                  << "color: #F5F7FB";
    QTest::newRow("title size") << "light"
                                << "QLabel#panelTitle"
                                << "font-size: 14px";
    QTest::newRow("subtitle colour") << "light"
                                     << "QLabel#panelSubtitle"
                                     << "color: #4A5E74";
    QTest::newRow("field label dim") << "dark"
                                     << "QLabel#panelFieldLabel"
                                     << "color: #A0A0A0";
    QTest::newRow("field label upper case") << "dark"
                                            << "QLabel#panelFieldLabel"
                                            << "text-transform: uppercase";
    QTest::newRow("context bar") << "dark"
                                 << "QLabel#panelContextLabel"
                                 << "border-left: 3px solid #409CFF";
    QTest::newRow("context size") << "light"
                                  << "QLabel#panelContextLabel"
                                  << "font-size: 10pt";
    QTest::newRow("section fill") << "dark"
                                  << "QFrame#panelSection"
                                  << "background-color: #373A40";
    QTest::newRow("section border") << "light"
                                    << "QFrame#panelSection"
                                    << "border: 1px solid #DDE4EC";
    QTest::newRow("section hover dark") << "dark"
                                        << "QFrame#panelSection:hover"
                                        << "background-color: #47494F";
    QTest::newRow("section hover light") << "light"
                                         << "QFrame#panelSection:hover"
                                         << "background-color: #E3EEFB";
    // The same base as the dark row but blended toward the accent instead of lightened: 0x37 is
    // 55, moved 8% toward 10 gives 51.4, stored as 0x33, where the dark theme reaches 0x47.
    QTest::newRow("section hover unknown") << "sepia"
                                           << "QFrame#panelSection:hover"
                                           << "background-color: #333F4F";
    QTest::newRow("unknown takes dark colours") << "sepia"
                                                << "QFrame#panelSection"
                                                << "background-color: #373A40";
    QTest::newRow("tools dock content") << "dark"
                                        << "QDockWidget#ToolsDock QScrollArea"
                                        << "background-color: #383838";
    QTest::newRow("properties dock content") << "light"
                                             << "QDockWidget#PropertiesDock QScrollArea"
                                             << "background-color: #FFFFFF";
    QTest::newRow("canvas") << "light"
                            << "QGraphicsView"
                            << "background-color: #EBEBEB";
    QTest::newRow("status border") << "dark"
                                   << "QStatusBar"
                                   << "border-top: 1px solid #1C2C3D";
    QTest::newRow("status labels") << "light"
                                   << "QStatusBar QLabel"
                                   << "color: #42566B";
    QTest::newRow("scroll handle") << "dark"
                                   << "QScrollBar::handle:vertical"
                                   << "border: 1px solid #4C5D6E";
    QTest::newRow("scroll hover") << "light"
                                  << "QScrollBar::handle:vertical:hover"
                                  << "background: #759FCF";
    QTest::newRow("tool hover") << "dark"
                                << "QToolButton:hover"
                                << "background-color: #47494F";
    QTest::newRow("base text") << "light"
                               << "QWidget"
                               << "color: #1E1E1E";
    // The requested family is quoted and comes first; the generic names behind it are the fallback
    // when it is not installed.
    QTest::newRow("base font") << "dark"
                               << "QWidget"
                               << "font-family: \"Lexend\", Arial, sans-serif";
}

void TestTheme::stylesheet_rules()
{
    QFETCH(QString, theme);
    QFETCH(QString, selector);
    QFETCH(QString, declaration);
    // Whole declarations are compared, so "color: #1E1E1E" is not satisfied by a background-color
    // of the same value. On failure the message lists what the selector did get.
    const QStringList declarations = declarations_for(get_stylesheet(theme, "Lexend"), selector);
    QVERIFY2(declarations.contains(declaration), qPrintable(declarations.join(QStringLiteral("; "))));
}

// Qt reports a missing stylesheet image poorly, if at all, so each path is taken from the sheet
// and loaded directly.
void TestTheme::arrow_images_exist_for_each_theme()
{
    static const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    for (const char *theme : { "dark", "light", "sepia" }) {
        const QString sheet = get_stylesheet(theme, "Lexend");
        QStringList images;
        for (const QRegularExpressionMatch &match : url.globalMatch(sheet))
            images << match.captured(1);
        // Without a minimum, a sheet that named no images would pass the loop below untested.
        QVERIFY2(images.size() >= 8, theme);
        // Unknown themes take the dark arrows, in line with the palette fallback.
        const QString set = QLatin1String(theme) == QLatin1String("light") ? "light" : "dark";
        for (const QString &image : images) {
            // An arrow must come from the folder of the theme in use; the check mark and the dot
            // are shared by both. An arrow from the other folder fails even though it would load.
            const bool themed = image.startsWith(QStringLiteral(":/resources/arrows/%1/").arg(set));
            const bool shared = image == QLatin1String(":/resources/arrows/check.png")
                || image == QLatin1String(":/resources/arrows/dot.png");
            QVERIFY2(themed || shared, qPrintable(image));
            // A null image means that the resource is absent or cannot be decoded.
            QVERIFY2(!QImage(image).isNull(), qPrintable(image));
        }
    }
}

void TestTheme::stylesheet_leaves_no_placeholder()
{
    for (const char *theme : { "dark", "light", "sepia" }) {
        for (bool touch : { false, true }) {
            const QString sheet = get_stylesheet(theme, "Lexend", touch);
            // A leftover "${" is a template name that no palette entry replaced.
            QVERIFY2(!sheet.contains("${"), theme);
            // Unequal braces would make Qt lose the rules that follow.
            QCOMPARE(sheet.count('{'), sheet.count('}'));
        }
    }
}

void TestTheme::font_family_cannot_break_the_sheet()
{
    // The name tries to close the string, the declaration and the rule, then open a rule of its
    // own.
    const QString sheet = get_stylesheet("dark", "Evil\"; } QWidget { color: red; ");
    QVERIFY(!declarations_for(sheet, "QWidget").contains("color: red"));
    // The rule count must match that of an ordinary family name, which catches an injected block
    // under any selector, not just QWidget.
    QCOMPARE(parse_rules(sheet).size(), parse_rules(get_stylesheet("dark", "Lexend")).size());
    // An empty family is left out entirely, so the list starts at Arial with no empty quotes
    // before it.
    QVERIFY(declarations_for(get_stylesheet("dark", ""), "QWidget").contains("font-family: Arial, sans-serif"));
}

void TestTheme::touch_rules_only_in_touch_mode()
{
    const QString plain = get_stylesheet("light", "Lexend");
    const QString touch = get_stylesheet("light", "Lexend", true);
    // The touch rules are appended after the unchanged plain sheet. The order matters: between
    // selectors of equal weight the later rule wins, so placing them first would let the plain
    // rules override them.
    QVERIFY(touch.startsWith(plain));
    QVERIFY(!declarations_for(plain, "QMenu::item").contains("min-height: 40px"));
    const QStringList item = declarations_for(touch, "QMenu::item");
    QVERIFY(item.contains("min-height: 40px"));
    QVERIFY(item.contains("padding: 10px 20px"));
    QVERIFY(item.contains("font-size: 12pt"));
    QVERIFY(declarations_for(touch, "QMenu::item:selected").contains("background-color: #007AFF"));
    QVERIFY(declarations_for(touch, "QMenu::separator").contains("height: 2px"));
}

void TestTheme::sheet_is_accepted_by_qt_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
    // Not a theme name: the test turns this row into the light theme with touch mode on.
    QTest::newRow("touch") << "touch";
}

void TestTheme::sheet_is_accepted_by_qt()
{
    QFETCH(QString, theme);
    // Declared outside the block so the messages can be checked once the capture is gone and
    // failures print normally again.
    QStringList messages;
    {
        // Created before the window, so it is in place when the sheet is set and when the widgets
        // are styled.
        MessageCapture capture;
        QMainWindow window;
        window.setStyleSheet(get_stylesheet(theme == "touch" ? "light" : theme, "Lexend", theme == "touch"));
        auto *central = new QFrame;
        central->setObjectName("panelSection");
        auto *layout = new QVBoxLayout(central);
        // These names are the ones the sheet selects by "#", so their rules are applied to a real
        // widget.
        for (const char *name : { "panelTitle", "panelSubtitle", "panelFieldLabel", "panelContextLabel" }) {
            auto *label = new QLabel(name);
            label->setObjectName(name);
            layout->addWidget(label);
        }
        layout->addWidget(new QSpinBox);
        layout->addWidget(new QDoubleSpinBox);
        layout->addWidget(new QComboBox);
        layout->addWidget(new QFontComboBox);
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QCheckBox("Fond"));
        layout->addWidget(new QPushButton("OK"));
        auto *tool = new QToolButton;
        tool->setCheckable(true);
        // Makes the checked state of the button get drawn, not just the plain one.
        tool->setChecked(true);
        layout->addWidget(tool);
        auto *tabs = new QTabWidget;
        tabs->addTab(new QGraphicsView, "1. Dessin de Plan");
        tabs->addTab(new QTableWidget(2, 2), "2. Annotation sur Image");
        auto *splitter = new QSplitter;
        splitter->addWidget(tabs);
        splitter->addWidget(new QScrollBar(Qt::Vertical));
        layout->addWidget(splitter);
        window.setCentralWidget(central);
        auto *dock = new QDockWidget("Outils");
        dock->setObjectName("ToolsDock");
        auto *scroll = new QScrollArea;
        scroll->setWidget(new QLabel("Éditer"));
        dock->setWidget(scroll);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        QMenu *menu = window.menuBar()->addMenu("Fichier");
        menu->addAction("Ouvrir");
        menu->addSeparator();
        // A disabled entry brings the menu's disabled look into the drawing below.
        menu->addAction("Enregistrer")->setEnabled(false);
        window.statusBar()->showMessage("Prêt");
        window.resize(300, 200);
        window.show();
        // Style rules are resolved when widgets are polished, which happens on showing; without a
        // shown window some faults in the sheet would go unreported.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab();
        // The menu is a popup and not part of the window's picture, so it is drawn on its own.
        menu->grab();
        // Copied before the block ends, so messages from tearing the window down are not included.
        messages = MessageCapture::messages();
    }
    for (const QString &message : std::as_const(messages)) {
        // Other messages are tolerated, such as remarks from the platform plugin; just complaints
        // about the sheet fail the test.
        QVERIFY2(!message.contains("Unknown property"), qPrintable(message));
        QVERIFY2(!message.contains("parse"), qPrintable(message));
    }
}

void TestTheme::object_names_get_their_look()
{
    QWidget window;
    window.setStyleSheet(get_stylesheet("light", "Lexend"));
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel("Titre");
    title->setObjectName("panelTitle");
    auto *field = new QLabel("Largeur");
    field->setObjectName("panelFieldLabel");
    auto *section = new QFrame;
    section->setObjectName("panelSection");
    // An empty frame could shrink to nothing; the minimum size gives it an inside whose centre can
    // be sampled.
    section->setMinimumSize(60, 40);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(section);
    window.resize(200, 200);
    window.show();
    // Colours and fonts from the sheet reach the labels when they are polished, so they are read
    // after showing.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();

    QCOMPARE(title->palette().color(QPalette::WindowText), QColor("#1C2D3C"));
    QCOMPARE(field->palette().color(QPalette::WindowText), QColor("#5E5E5E"));
    // Confirms that Qt turned text-transform into font capitalization; the label's text itself
    // stays "Largeur".
    QCOMPARE(field->font().capitalization(), QFont::AllUppercase);
    // The section is a direct child of the window, so its geometry is already in window
    // coordinates. The grabbed image is in device pixels: at a ratio of 2, the point (100, 150) is
    // read at (200, 300).
    const QPoint centre = section->geometry().center();
    QCOMPARE(QColor(shot.pixel(centre * shot.devicePixelRatio())), QColor("#F7F9FB"));
}

void TestTheme::colorize_keeps_alpha_and_takes_the_colour()
{
    const QPixmap source = two_tone_pixmap(8, 4);
    // Read back from the pixmap and not from the image that built it, so both sides went through
    // the same conversions.
    const QImage before = source.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage after = colorize_icon(source, QColor(10, 132, 255)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(after.size(), before.size());
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            const QColor in = QColor::fromRgba(before.pixel(x, y));
            const QColor out = QColor::fromRgba(after.pixel(x, y));
            // One step of difference is allowed for rounding when colour is stored multiplied by
            // alpha.
            QVERIFY(qAbs(out.alpha() - in.alpha()) <= 1);
            // Opaque pixels keep the colour exactly. At alpha 100 the multiplied red 10 becomes
            // 3.9 and is stored as a whole number, so reading it back is inexact and needs the
            // tolerance.
            if (in.alpha() == 255)
                QCOMPARE(out, QColor(10, 132, 255));
            else if (in.alpha() > 0)
                QVERIFY(qAbs(out.blue() - 255) <= 3 && out.red() < 20);
        }
    }
}

void TestTheme::colorize_null_pixmap_is_returned_as_is()
{
    QVERIFY(colorize_icon(QPixmap(), Qt::red).isNull());
    const int cached = tinted_icon_cache_size();
    // A null pixmap must return before the cache is touched; otherwise it would use up one of the
    // limited places.
    QVERIFY(colorize_icon_blue(QPixmap()).isNull());
    QCOMPARE(tinted_icon_cache_size(), cached);
}

void TestTheme::tint_cache_stops_growing_at_its_limit()
{
    // The cache outlives a single slot, so the test needs at least one free place when it starts.
    QVERIFY(tinted_icon_cache_size() < TINTED_ICON_CACHE_LIMIT);
    QList<QPixmap> icons;
    // Each pass must add an entry or the loop would not end; the pixmaps look alike but count as
    // distinct icons. The list keeps them alive, so no cache key is released while the cache
    // fills.
    while (tinted_icon_cache_size() < TINTED_ICON_CACHE_LIMIT - 1)
        colorize_icon_blue(icons.emplace_back(two_tone_pixmap(4, 4)));

    // The last distinct icon that fits is kept: asking again returns the very same pixmap.
    const QPixmap last_kept = two_tone_pixmap(6, 6);
    const QPixmap first_call = colorize_icon_blue(last_kept);
    QCOMPARE(tinted_icon_cache_size(), TINTED_ICON_CACHE_LIMIT);
    // An equal cache key means the stored pixmap came back, not a fresh one with the same look.
    QCOMPARE(colorize_icon_blue(last_kept).cacheKey(), first_call.cacheKey());

    // One more is tinted anew on every call, and still tinted right.
    const QPixmap overflow = two_tone_pixmap(6, 6);
    // Its pixels equal those of the icon kept above, yet it is treated as new: icons are told
    // apart by identity and not by content.
    const QPixmap once = colorize_icon_blue(overflow);
    const QPixmap twice = colorize_icon_blue(overflow);
    QCOMPARE(tinted_icon_cache_size(), TINTED_ICON_CACHE_LIMIT);
    // Different keys show that nothing was stored for the overflowing icon, and the unchanged size
    // shows that no older entry gave way for it.
    QVERIFY(once.cacheKey() != twice.cacheKey());
    // Pixel (0, 0) lies in the opaque half, so the tint must be exact there.
    QCOMPARE(QColor::fromRgba(twice.toImage().pixel(0, 0)), QColor(10, 132, 255));
}

void TestTheme::plomb_icon_font_size_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("points");
    // The point size is half the icon size in whole numbers, but not below 12: 16 gives 8 and is
    // raised to 12, while 33 gives 16.
    QTest::newRow("16") << 16 << 12;
    QTest::newRow("25 rounds down to the floor") << 25 << 12;
    QTest::newRow("32") << 32 << 16;
    QTest::newRow("33") << 33 << 16;
    QTest::newRow("48") << 48 << 24;
}

void TestTheme::plomb_icon_font_size()
{
    QFETCH(int, size);
    QFETCH(int, points);
    const QFont font = plomb_icon_font(size);
    QCOMPARE(font.pointSize(), points);
    QVERIFY(font.bold());
    // The font has a floor but the pixmap does not: a size of 16 still gives a 16 by 16 icon.
    QCOMPARE(create_plomb_icon(size).size(), QSize(size, size));
}

void TestTheme::plomb_icon_draws_centred_blue_text()
{
    const QImage icon = create_plomb_icon(32).toImage().convertToFormat(QImage::Format_ARGB32);
    // Opposite corners must be clear, so the text has no filled background.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(31, 31)), 0);
    // Grows into the bounding box of the visible text; a null rectangle united with a pixel is
    // that pixel.
    QRect inked;
    bool pure_blue = false;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = QColor::fromRgba(icon.pixel(x, y));
            // Leaves out faint antialiased edges, which would widen the box unevenly.
            if (c.alpha() < 128)
                continue;
            inked |= QRect(x, y, 1, 1);
            // One fully opaque pixel of the exact blue is enough, since edge pixels are blends.
            pure_blue = pure_blue || (c.alpha() == 255 && c.rgb() == QColor(10, 132, 255).rgb());
        }
    }
    QVERIFY(pure_blue);
    // Rules out a stray dot or a single thin stroke passing as text.
    QVERIFY(inked.width() > 8);
    // The middle of a 32-pixel icon is 16. Glyph shapes vary with the installed font, so the ink
    // may be off by 3 across and by 4 down, where ascent and descent add to the shift.
    QVERIFY2(qAbs(inked.center().x() - 16) <= 3, qPrintable(QString::number(inked.center().x())));
    QVERIFY2(qAbs(inked.center().y() - 16) <= 4, qPrintable(QString::number(inked.center().y())));
}

QUORVIN_TEST_MAIN(TestTheme)
#include "test_theme.moc"
