/*
 * Exercises the tools that place texts, lead letters, shapes and logos, from the question they ask
 * to the record, the item and the undo history they leave. Most tests fetch a tool from the
 * window's table with table_tool, queue the answers in f.boxes, call place_at and read the newest
 * record of a kind with last_of; others send mouse events through the real canvas. Style tests
 * write the remembered styles first, directly or through the properties page, since a tool reads
 * them at placement. Refusals are recognised by an unchanged record count and by toasts counted
 * against an earlier number.
 */
#include "annotator/annotator_tab.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/items/annotator_plomb_item.h"
#include "annotator/items/annotator_shape_item.h"
#include "annotator/items/annotator_text_item.h"
#include "annotator/tools/create_logo_tool.h"
#include "annotator/tools/create_plomb_tool.h"
#include "annotator/tools/create_shape_tool.h"
#include "annotator/tools/create_text_tool.h"
#include "editor/canvas_view.h"
#include "editor/custom_spin_box.h"
#include "editor/tools/tool_manager.h"
#include "foundation/amiante_logo.h"
#include "foundation/info_logo.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "panels/logo_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/text_properties_panel.h"
#include "project/annotation_models.h"
#include "support/canvas_input.h"
#include "support/log_capture.h"
#include "support/main_window_fixture.h"
#include "support/modal_helpers.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include "annotator/view_manager.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// A background that reports any size without holding its pixels.
class SizedBackground : public QGraphicsPixmapItem
{
public:
    explicit SizedBackground(QSizeF size)
        : size_(size)
    { }
    // Reports the given size from the origin, so a 10500 x 7000 background costs no image memory.
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size_); }

private:
    QSizeF size_;
    LiveItemToken token_ { this };
};

// An unknown id and a tool of another class both give a null cast and end the run through qFatal,
// so callers use the result without checking it.
template <class Tool> Tool *table_tool(MainWindowFixture &f, const char *id)
{
    auto *tool = dynamic_cast<Tool *>(f.context.tool_manager->tool(QString::fromLatin1(id)));
    if (!tool)
        qFatal("tool %s missing from the table", id);
    return tool;
}

// Searches from the back, so it returns the most recently added record of that kind even when
// other kinds follow it. The kind is compared before the static cast, which checks nothing itself.
// Gives null when there is none.
template <class Kind> std::shared_ptr<Kind> last_of(ProjectManager &pm)
{
    for (auto it = pm.annotations().rbegin(); it != pm.annotations().rend(); ++it) {
        if ((*it)->kind() == Kind::KIND)
            return std::static_pointer_cast<Kind>(*it);
    }
    return nullptr;
}

// Makes a record to be added straight to the project, without the tool: "A" gets the id
// "existing-A", which keeps the ids distinct as long as the letters are.
std::shared_ptr<PlombModel> plomb(const QString &letter)
{
    auto record = std::make_shared<PlombModel>();
    record->id = QStringLiteral("existing-%1").arg(letter);
    record->text = letter;
    return record;
}

QString write_png(const QTemporaryDir &dir, const char *name, QSize size)
{
    // A format with alpha and a translucent fill, so the file has an alpha channel for the tests
    // that look for one after loading.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(10, 120, 200, 200));
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", name);
    return path;
}

// A PNG that announces a picture of this size but holds no pixels: the decoder must refuse
// it for its size before allocating anything.
QString write_huge_png_header(const QTemporaryDir &dir, quint32 width, quint32 height)
{
    // The checksum a PNG chunk carries, computed bit by bit. When the lowest bit is set, 0u - 1u
    // is all ones and the polynomial is applied; when it is clear, the mask is zero and the value
    // is just shifted.
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores its numbers with the highest byte first: 60000 is 0x0000EA60 and becomes 00 00 EA
    // 60.
    const auto big_endian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
        return bytes;
    };
    // The length counts the data alone, while the checksum covers the type and the data. Mixing
    // the two up would make the file fail as damaged and not for its size.
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return big_endian(quint32(data.size())) + type + data + big_endian(crc32(type + data));
    };
    QByteArray header = big_endian(width) + big_endian(height);
    // Two sizes of four bytes plus these five make the 13 bytes an IHDR chunk must have.
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGBA
    // The explicit length is needed for the IDAT data, which contains zero bytes: without it the
    // text would be cut at the first one.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
        + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", {});
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    // Closed, and so written out, when the function returns; the tool opens the path after that.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(png);
    return path;
}

// Text that doesn't decode to a PNG gives a null image, whose size then fails the caller's
// comparison.
QImage decode_b64(const QString &text)
{
    return QImage::fromData(QByteArray::fromBase64(text.toLatin1()), "PNG");
}

// The manager is shared by all the tests of the run, so callers take this count beforehand and
// compare the difference.
int toast_count()
{
    return int(ToastManager::get_instance().toasts().size());
}

// Null when there is no toast; callers look at the count first or know that an earlier step raised
// one.
ToastNotification *last_toast()
{
    const QList<ToastNotification *> toasts = ToastManager::get_instance().toasts();
    return toasts.isEmpty() ? nullptr : toasts.last();
}

} // namespace

class TestPlacementTools : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The log goes to a folder of its own, and
    // logo_file_dialog_and_failures reads it back through LogCapture.
    void initTestCase() { LogCapture::enable(log_dir_.path()); }

    void adaptive_sizes_data()
    {
        // The rows tie the sizes to a, here 1.5 % of the shorter side: 1000 gives 15 and 2000
        // gives 30. For 7000 that would be 105, but the row expects 100, so it covers the upper
        // limit. The text is 1.3 a rounded down (15 gives 19), the shape 2 a and the logo 4 a. The
        // line widths match a / 8 rounded down with a floor of 2: 15 gives 2, 30 gives 3, 100
        // gives 12.
        QTest::addColumn<int>("shorter_side"); // 0: no background
        QTest::addColumn<int>("font_size");
        QTest::addColumn<int>("shape_size");
        QTest::addColumn<int>("line_width");
        QTest::addColumn<int>("logo_width");
        QTest::newRow("a = 15") << 1000 << 19 << 30 << 2 << 60;
        QTest::newRow("a = 20, no background") << 0 << 26 << 40 << 2 << 80;
        QTest::newRow("a = 30") << 2000 << 39 << 60 << 3 << 120;
        QTest::newRow("a = 100") << 7000 << 130 << 200 << 12 << 400;
    }
    void adaptive_sizes()
    {
        QFETCH(int, shorter_side);
        QFETCH(int, font_size);
        QFETCH(int, shape_size);
        QFETCH(int, line_width);
        QFETCH(int, logo_width);
        // Logos have no item class of their own here; every record gets the stand-in item.
        ScopedAnnotationItemCreatorOverride items(
            [](const std::shared_ptr<AnnotationRecord> &record, ProjectManager *) -> QGraphicsItem * {
                return new TestAnnotationItem(record);
            });
        MainWindowFixture f;
        std::unique_ptr<SizedBackground> background;
        if (shorter_side > 0) {
            // Half as wide again as it is high, so the height is the shorter side: 1000 gives 1500
            // x 1000. The context gets a plain pointer, and ownership stays with this test.
            background = std::make_unique<SizedBackground>(QSizeF(shorter_side * 1.5, shorter_side));
            f.context.background_image_item = background.get();
        }
        // The remembered shape style's size and width never win over the adaptive ones.
        f.window->annotator_tab_widget->last_used_shape_style["size"] = 50;
        f.window->annotator_tab_widget->last_used_shape_style["line_width"] = 3;

        // Queued before the placement because the text tool asks its question inside place_at; the
        // other three tools place without one.
        f.boxes.answer_text(QStringLiteral("Bonjour"));
        table_tool<CreateTextTool>(f, "tool_text")->place_at(QPointF(10, 20));
        table_tool<CreatePlombTool>(f, "tool_plomb")->place_at(QPointF(30, 40));
        table_tool<CreateShapeTool>(f, "tool_shape")->place_at(QPointF(50, 60));
        table_tool<CreateLogoTool>(f, "tool_amiante")->place_at(QPointF(70, 80));

        QCOMPARE(f.pm.annotations().size(), std::size_t(4));
        const auto text = last_of<TextModel>(f.pm);
        QCOMPARE(text->text, QStringLiteral("Bonjour"));
        QCOMPARE(text->position, QPointF(10, 20));
        QCOMPARE(text->font_size, font_size);
        QCOMPARE(text->layer_id, QStringLiteral("default"));
        QCOMPARE(last_of<PlombModel>(f.pm)->font_size, font_size);
        const auto shape = last_of<ShapeModel>(f.pm);
        QCOMPARE(shape->size, shape_size);
        QCOMPARE(shape->line_width, line_width);
        QCOMPARE(shape->position, QPointF(50, 60));
        const auto logo = last_of<LogoModel>(f.pm);
        QCOMPARE(logo->width, logo_width);
        QCOMPARE(logo->position, QPointF(70, 80));
        // The built-in picture is stored as it is, with no decoding or fitting on the way.
        QCOMPARE(logo->image_b64, QString::fromLatin1(LOGO_AMIANTE_B64));
        // One history entry per placed mark, each with a fresh id.
        QStringList ids;
        for (const auto &record : f.pm.annotations())
            ids << annotation_record_id(*record);
        ids.removeDuplicates();
        QCOMPARE(ids.size(), 4);
        // fromString gives a null id for text that isn't a UUID, so this checks the form of the id
        // as well as its presence.
        QVERIFY(!QUuid::fromString(ids.first()).isNull());
        // The background is declared after the window and destroyed before it, so the context must
        // let go of the pointer first.
        f.context.background_image_item = nullptr;
    }

    void text_question_and_length_data()
    {
        // No value means that the question was cancelled, an empty string that it was confirmed
        // with nothing typed. Both must leave the project as it was.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<bool>("created");
        QTest::addColumn<bool>("refused");
        QTest::newRow("10000 characters") << std::optional(QString(10000, QLatin1Char('x'))) << true << false;
        // Kept in the question with the reason (the user then cancels here).
        QTest::newRow("10001 characters") << std::optional(QString(10001, QLatin1Char('x'))) << false << true;
        QTest::newRow("cancelled") << std::optional<QString>() << false << false;
        QTest::newRow("empty") << std::optional(QString()) << false << false;
    }
    void text_question_and_length()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(bool, created);
        QFETCH(bool, refused);
        const bool warned = false;
        MainWindowFixture f;
        f.boxes.answer_text(answer);
        const int toasts_before = toast_count();
        table_tool<CreateTextTool>(f, "tool_text")->place_at(QPointF(5, 5));
        // One request even for the text that is too long: the refusal belongs to the same question
        // and doesn't open a second one.
        QCOMPARE(f.boxes.text_requests().size(), 1);
        QCOMPARE(f.boxes.text_refusals().size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(f.boxes.text_refusals().front(),
                QStringLiteral("Le texte est trop long (maximum 10000 caractères)\u00a0: il compte 10001 caractères. "
                               "Raccourcissez-le pour l'ajouter."));
        // The same title, label and proposed text are expected for all four answers, since they
        // are fixed before the user replies.
        const TextInputRequest &asked = f.boxes.text_requests().first();
        QCOMPARE(asked.title, QStringLiteral("Ajouter du Texte"));
        QCOMPARE(asked.label, QStringLiteral("Texte\u00a0:"));
        QCOMPARE(asked.text, QStringLiteral("Nouveau Texte"));
        QCOMPARE(f.pm.annotations().size(), std::size_t(created ? 1 : 0));
        // The undo history must agree with the project: one step for a text that was added, none
        // for a refused or cancelled one.
        QCOMPARE(f.context.unified_history_manager->can_undo(), created);
        QCOMPARE(toast_count() - toasts_before, warned ? 1 : 0);
        if (warned)
            QCOMPARE(last_toast()->notification_type(), QStringLiteral("warning"));
        if (created)
            QVERIFY(dynamic_cast<TextItem *>(f.window->annotator_tab_widget->find_item_by_model_id(
                annotation_record_id(*f.pm.annotations().front()))));
    }

    // In the real question: a text too long keeps the question open with all that was typed and
    // says why; shortened, it is added.
    void long_text_stays_in_its_question()
    {
        MainWindowFixture f;
        // Real dialogs take over from the queued answers here, because the point is whether the
        // window stays open after OK. The provider is declared before the object that installs it,
        // so it outlives that use.
        WidgetMessageBoxProvider widgets;
        ScopedMessageBoxProvider real(widgets);
        const QString typed = QString(10005, QLatin1Char('m'));
        bool kept = false;
        QString said;
        // Registered before place_at, which doesn't return until the question closes. The second
        // function picks the window by its title.
        when_modal_shows(
            [&](QWidget *modal) {
                // A QVERIFY inside this function leaves only the function, so what was seen goes
                // out through kept and said and is checked once the question has closed.
                auto *question = qobject_cast<QInputDialog *>(modal);
                QVERIFY(question);
                auto *ok = question->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                question->setTextValue(typed);
                ok->click();
                // True only when OK left the question on screen with all 10005 characters in it; a
                // field that cuts the text to the limit would fail here.
                kept = question->isVisible() && question->textValue() == typed;
                said = question->labelText();
                // Twelve characters are within the limit, so the second OK is accepted and the
                // modal call ends.
                question->setTextValue(typed.left(12));
                ok->click();
            },
            [](QWidget *modal) { return modal->windowTitle() == QStringLiteral("Ajouter du Texte"); });
        table_tool<CreateTextTool>(f, "tool_text")->place_at(QPointF(5, 5));
        QVERIFY(kept);
        QVERIFY2(said.contains(QStringLiteral("trop long")) && said.contains(QStringLiteral("10005 caractères")),
            qPrintable(said));
        // The reason is put in front of the usual label, which must still be there to say what the
        // field is for.
        QVERIFY2(said.endsWith(QStringLiteral("Texte\u00a0:")), qPrintable(said));
        QCOMPARE(f.pm.annotations().size(), std::size_t(1));
        const auto *text = dynamic_cast<const TextModel *>(f.pm.annotations().front().get());
        QVERIFY(text);
        QCOMPARE(text->text, typed.left(12));
    }

    void refused_coordinates_warn()
    {
        MainWindowFixture f;
        const int toasts_before = toast_count();
        // Two million scene units along x is beyond what a mark's position may be. The expected
        // result is no record and exactly one toast.
        table_tool<CreatePlombTool>(f, "tool_plomb")->place_at(QPointF(2e6, 0));
        QCOMPARE(f.pm.annotations().size(), std::size_t(0));
        QCOMPARE(toast_count() - toasts_before, 1);
        QCOMPARE(last_toast()->notification_type(), QStringLiteral("warning"));
    }

    void lead_letters_in_sequence()
    {
        MainWindowFixture f;
        // C is left out on purpose: the tool must continue after the highest letter in use, giving
        // E, and not fill the gap.
        for (const char *letter : { "A", "B", "D" })
            f.pm.add_annotation(plomb(QString::fromLatin1(letter)));
        auto *tool = table_tool<CreatePlombTool>(f, "tool_plomb");
        tool->place_at(QPointF(1, 1));
        QCOMPARE(last_of<PlombModel>(f.pm)->text, QStringLiteral("E"));
        QVERIFY(dynamic_cast<PlombItem *>(
            f.window->annotator_tab_widget->find_item_by_model_id(last_of<PlombModel>(f.pm)->id)));

        // A restarted sequence gives A, B, C even where they exist, whatever the override's case.
        f.window->annotator_tab_widget->next_plomb_letter_override = QStringLiteral("a");
        // The letters are read back after each placement, since the tool moves the override on by
        // one each time it uses it.
        QStringList placed;
        for (int i = 0; i < 3; ++i) {
            tool->place_at(QPointF(1, 1));
            placed << last_of<PlombModel>(f.pm)->text;
        }
        QCOMPARE(placed, QStringList({ "A", "B", "C" }));
        // Left on the letter after the last one placed, in capitals although it was set as "a". D
        // exists in the project too, which doesn't stop the sequence.
        QCOMPARE(f.window->annotator_tab_widget->next_plomb_letter_override, std::optional(QStringLiteral("D")));

        // After ZZ the override ends and letters are computed again.
        f.window->annotator_tab_widget->next_plomb_letter_override = QStringLiteral("ZZ");
        // An override of ZZ is still used for this placement; as nothing follows it, it is then
        // cleared and not moved on.
        tool->place_at(QPointF(1, 1));
        QCOMPARE(last_of<PlombModel>(f.pm)->text, QStringLiteral("ZZ"));
        QCOMPARE(f.window->annotator_tab_widget->next_plomb_letter_override, std::nullopt);

        // ZZ is in use now: the limit is an error toast and nothing is made.
        const std::size_t count = f.pm.annotations().size();
        const int toasts_before = toast_count();
        // With no override, the next letter is worked out from those in use, and there is none
        // after ZZ.
        tool->place_at(QPointF(1, 1));
        QCOMPARE(f.pm.annotations().size(), count);
        QCOMPARE(toast_count() - toasts_before, 1);
        QCOMPARE(last_toast()->notification_type(), QStringLiteral("error"));
    }

    void right_press_on_a_lead_letter_restarts_at_a()
    {
        MainWindowFixture f;
        // The presses below go to the viewport as real mouse events, and mapFromScene depends on
        // the view's size and scroll position, so the window is sized, shown and exposed before
        // any point is computed.
        f.window->resize(1000, 700);
        f.window->show();
        f.window->view_stack->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // With A already in the project the tool places B at (40, 40), and that is the letter the
        // right press is aimed at.
        f.pm.add_annotation(plomb(QStringLiteral("A")));
        auto *tool = table_tool<CreatePlombTool>(f, "tool_plomb");
        tool->place_at(QPointF(40, 40));
        QCOMPARE(last_of<PlombModel>(f.pm)->text, QStringLiteral("B"));
        QWidget *viewport = f.window->canvas_view->viewport();
        // A right press beside the letter is a pan, and changes nothing.
        QTest::mousePress(viewport, Qt::RightButton, {}, f.window->canvas_view->mapFromScene(QPointF(400, 400)));
        QTest::mouseRelease(viewport, Qt::RightButton, {}, f.window->canvas_view->mapFromScene(QPointF(400, 400)));
        QCOMPARE(f.window->annotator_tab_widget->next_plomb_letter_override, std::nullopt);
        // The same point where B was placed, so the press hits that letter. The override becomes A
        // although the pressed letter is B.
        QTest::mousePress(viewport, Qt::RightButton, {}, f.window->canvas_view->mapFromScene(QPointF(40, 40)));
        QTest::mouseRelease(viewport, Qt::RightButton, {}, f.window->canvas_view->mapFromScene(QPointF(40, 40)));
        QCOMPARE(f.window->annotator_tab_widget->next_plomb_letter_override, std::optional(QStringLiteral("A")));
        // Confirms that the restart takes effect at the next placement: a second A appears beside
        // B.
        tool->place_at(QPointF(80, 40));
        QCOMPARE(last_of<PlombModel>(f.pm)->text, QStringLiteral("A"));
    }

    void lead_letter_style_data()
    {
        // A remembered size of null or zero counts as not set and falls back to the adaptive one.
        // Without a background a is 20, and 1.3 x 20 gives the 26 expected; 18 is used as it
        // stands.
        QTest::addColumn<Json>("font_size");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << Json(nullptr) << 26;
        QTest::newRow("zero") << Json(0) << 26;
        QTest::newRow("18") << Json(18) << 18;
    }
    void lead_letter_style()
    {
        QFETCH(Json, font_size);
        QFETCH(int, expected);
        MainWindowFixture f;
        PlombStyle &style = f.window->annotator_tab_widget->last_used_plomb_style;
        style["font_size"] = font_size;
        style["color_hex"] = "#123456";
        style["has_border"] = true;
        // A missing key must behave like a default and not like an error: the record gets Arial.
        style.erase("font_family");
        table_tool<CreatePlombTool>(f, "tool_plomb")->place_at(QPointF(1, 1));
        const auto record = last_of<PlombModel>(f.pm);
        QCOMPARE(record->font_size, expected);
        QCOMPARE(record->color_hex, QStringLiteral("#123456"));
        QVERIFY(record->has_border);
        QCOMPARE(record->font_family, QStringLiteral("Arial"));
    }

    void shape_takes_the_remembered_style()
    {
        MainWindowFixture f;
        ShapeStyle &style = f.window->annotator_tab_widget->last_used_shape_style;
        // A name with an accent, so the way from the style's narrow string to the record's QString
        // is tested for its encoding as well.
        style["shape_type"] = "étoile";
        style["color_hex"] = "#00AA00";
        style["is_filled"] = false;
        table_tool<CreateShapeTool>(f, "tool_shape")->place_at(QPointF(12, 34));
        const auto record = last_of<ShapeModel>(f.pm);
        QCOMPARE(record->shape_type, QStringLiteral("étoile"));
        QCOMPARE(record->color_hex, QStringLiteral("#00AA00"));
        QVERIFY(!record->is_filled);
        QVERIFY(dynamic_cast<ShapeItem *>(f.window->annotator_tab_widget->find_item_by_model_id(record->id)));
    }

    void logo_file_is_fitted_data()
    {
        // The longer side is brought down to 2000 and the other follows in proportion: 4000 x 1000
        // is halved to 2000 x 500, while 1000 x 3000 gives 666.67, rounded down to 666. Pictures
        // already within the limit are not enlarged.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("4000 x 1000 shrinks") << QSize(4000, 1000) << QSize(2000, 500);
        QTest::newRow("1000 x 3000 shrinks") << QSize(1000, 3000) << QSize(666, 2000);
        QTest::newRow("300 x 200 stays") << QSize(300, 200) << QSize(300, 200);
        // The thinnest picture a logo may be keeps at least one pixel across.
        QTest::newRow("11 x 2200 keeps its width") << QSize(11, 2200) << QSize(10, 2000);
        // 2200 to 2000 is a factor of 10 / 11, which turns 11 into exactly 10; the proportion of
        // 200 to 1 is the most a logo may have.
        QTest::newRow("2200 x 11 keeps its height") << QSize(2200, 11) << QSize(2000, 10);
    }
    void logo_file_is_fitted()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, stored);
        QTemporaryDir dir;
        // Called without a window or a tool object: the function takes a path and returns the
        // fitted picture as base64 text.
        const QImage image = decode_b64(CreateLogoTool::load_logo_file(write_png(dir, "logo.png", source)));
        QCOMPARE(image.size(), stored);
        QVERIFY(image.hasAlphaChannel());
        QVERIFY(!QGuiApplication::overrideCursor()); // the wait cursor is gone again
    }

    void logo_file_dialog_and_failures()
    {
        // Placed logos get a plain test item here, so the checks concern the file, the toasts and
        // the record and not the drawing.
        ScopedAnnotationItemCreatorOverride items(
            [](const std::shared_ptr<AnnotationRecord> &record, ProjectManager *) -> QGraphicsItem * {
                return new TestAnnotationItem(record);
            });
        MainWindowFixture f;
        QTemporaryDir dir;
        auto *tool = table_tool<CreateLogoTool>(f, "tool_logo");
        // This tool carries no picture, unlike tool_amiante, so it has to ask for a file at each
        // placement.
        QVERIFY(!tool->preloaded_b64());

        // Cancelled: nothing, silently.
        f.boxes.answer_file(QString());
        const int toasts_before = toast_count();
        tool->place_at(QPointF(1, 1));
        QCOMPARE(f.boxes.open_file_requests().size(), 1);
        QCOMPARE(f.boxes.open_file_requests().first().title, QStringLiteral("Choisir un logo"));
        QCOMPARE(f.boxes.open_file_requests().first().filter, QStringLiteral("Images (*.png)"));
        QCOMPARE(f.pm.annotations().size(), std::size_t(0));
        QCOMPARE(toast_count(), toasts_before);

        // Unreadable: logged as an error, a warning toast, nothing made.
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        // Closed now so that the bytes are on disk before the tool tries to read them.
        file.close();
        f.boxes.answer_file(broken);
        const LogCapture log;
        tool->place_at(QPointF(1, 1));
        QCOMPARE(f.pm.annotations().size(), std::size_t(0));
        QVERIFY(!f.context.unified_history_manager->can_undo());
        // The count dates from before the cancelled attempt, which added nothing, so the one new
        // toast belongs to the unreadable file.
        QCOMPARE(toast_count() - toasts_before, 1);
        QCOMPARE(last_toast()->notification_type(), QStringLiteral("warning"));
        QCOMPARE(last_toast()->message(), QStringLiteral("Impossible de charger le logo\u00a0: image illisible"));
        QVERIFY(log.text().contains(QStringLiteral("ERROR")));
        QVERIFY(log.text().contains(QStringLiteral("Erreur de chargement du logo")));
        QVERIFY(!QGuiApplication::overrideCursor());

        // Too large to decode: the toast says so.
        f.boxes.answer_file(write_huge_png_header(dir, 60000, 60000));
        // The size in the message comes from the header alone, as the file holds no pixels. The
        // cursor check after it makes sure that this early exit restores the cursor too.
        tool->place_at(QPointF(1, 1));
        QCOMPARE(f.pm.annotations().size(), std::size_t(0));
        QCOMPARE(last_toast()->message(),
            QStringLiteral("Impossible de charger le logo\u00a0: image trop grande (60000 x 60000 pixels)"));
        QVERIFY(!QGuiApplication::overrideCursor());

        // A readable file asks again at every release and lands fitted.
        f.boxes.answer_file(write_png(dir, "wide.png", QSize(4000, 1000)));
        tool->place_at(QPointF(1, 1));
        // Four requests for four attempts: cancelled, unreadable, too large and accepted. A failed
        // attempt leaves nothing behind that would spare the next question.
        QCOMPARE(f.boxes.open_file_requests().size(), 4);
        QCOMPARE(decode_b64(last_of<LogoModel>(f.pm)->image_b64).size(), QSize(2000, 500));
    }

    void thin_logo_is_refused_with_its_reason_data()
    {
        // The limit is 200 to 1 in either direction, tested on both sides of the edge: 1 x 201 is
        // refused and 1 x 200 is placed.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<bool>("refused");
        QTest::newRow("1 x 30000") << QSize(1, 30000) << true;
        QTest::newRow("30000 x 1") << QSize(30000, 1) << true;
        QTest::newRow("1 x 201") << QSize(1, 201) << true;
        // As tall as a logo may be for its width: placed, no taller than an image may be.
        QTest::newRow("1 x 200") << QSize(1, 200) << false;
    }
    // A picture too thin to be shown at a useful width is refused as it is picked, with its
    // reason; nothing is placed and the history holds nothing.
    void thin_logo_is_refused_with_its_reason()
    {
        QFETCH(QSize, source);
        QFETCH(bool, refused);
        MainWindowFixture f;
        f.show_annotation_canvas();
        QTemporaryDir dir;
        // Chosen by its button and used through the canvas, so the refusal is tested on the whole
        // path from press to toast, which a direct place_at would skip.
        f.window->annotator_tab_widget->tool_buttons.value(QStringLiteral("tool_logo"))->click();
        f.boxes.answer_file(write_png(dir, "thin.png", source));
        const int toasts_before = toast_count();
        send_canvas_mouse_at(f.window->canvas_view, QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton);
        send_canvas_mouse_at(f.window->canvas_view, QEvent::MouseButtonRelease, QPointF(300, 300), Qt::LeftButton);
        QCOMPARE(f.boxes.open_file_requests().size(), 1);
        if (refused) {
            QCOMPARE(f.pm.annotations().size(), std::size_t(0));
            QVERIFY(!f.context.unified_history_manager->can_undo());
            QCOMPARE(toast_count() - toasts_before, 1);
            QCOMPARE(last_toast()->notification_type(), QStringLiteral("warning"));
            QCOMPARE(last_toast()->message(),
                QStringLiteral("Impossible de charger le logo\u00a0: image trop allongée (%1 x %2 pixels\u00a0; un "
                               "logo mesure au plus 200 fois sa largeur en hauteur, et l'inverse)")
                    .arg(source.width())
                    .arg(source.height()));
            // The checks below need a placed logo; the refused rows end here.
            return;
        }
        const auto logo = last_of<LogoModel>(f.pm);
        QVERIFY(logo);
        auto *item = dynamic_cast<LogoItem *>(find_annotation_item(f.context.scene, logo->id));
        QVERIFY(item);
        // At 200 to 1 the two limits pull against each other: the height is 200 times the width,
        // so the width must reach its minimum while the height stays within the image limit.
        QVERIFY(item->picture_rect().height() <= MAX_IMAGE_HEIGHT);
        QVERIFY(item->picture_rect().width() >= CreateLogoTool::MIN_LOGO_WIDTH);
    }

    void carried_pictures()
    {
        const QImage asbestos = decode_b64(QString::fromLatin1(LOGO_AMIANTE_B64));
        QCOMPARE(asbestos.size(), QSize(800, 800));
        QVERIFY(asbestos.hasAlphaChannel());
        QCOMPARE(asbestos.pixelColor(0, 0).alpha(), 0);
        // The comparison further down is byte for byte with toBase64, which inserts no line
        // breaks, so the constant may not contain any either.
        QVERIFY(!QString::fromLatin1(LOGO_AMIANTE_B64).contains(QLatin1Char('\n')));
        QCOMPARE(decode_b64(QString::fromLatin1(INFO_LOGO_B64)).size(), QSize(192, 174));
        // The resources and the constants are the same pictures.
        const auto resource_b64 = [](const char *path) {
            QFile file(QString::fromLatin1(path));
            // A resource that can't be opened gives an empty array, which then differs from the
            // constant and fails the test.
            return file.open(QIODevice::ReadOnly) ? file.readAll().toBase64() : QByteArray();
        };
        QCOMPARE(resource_b64(":/resources/logos/amiante_logo.png"), QByteArray(LOGO_AMIANTE_B64));
        QCOMPARE(resource_b64(":/resources/logos/info_logo.png"), QByteArray(INFO_LOGO_B64));
    }

    void only_the_left_button_places()
    {
        MainWindowFixture f;
        auto *tool = table_tool<CreateShapeTool>(f, "tool_shape");
        // The fourth argument is the button that was released and the fifth the buttons still
        // held, hence none. The event goes straight to the tool, so no view is involved.
        QMouseEvent right(
            QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        tool->on_release(&right);
        QCOMPARE(f.pm.annotations().size(), std::size_t(0));
        QMouseEvent left(
            QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        tool->on_release(&left);
        QCOMPARE(f.pm.annotations().size(), std::size_t(1));
    }

    // Every mark placed from the table's tools on a generated photo, in the real window; the
    // picture goes to QUORVIN_SCREENSHOT_DIR when it is set, to be looked at.
    void placed_marks_on_the_canvas()
    {
        MainWindowFixture f;
        // The shorter side is 1000, which makes a 15 as in the first row of adaptive_sizes_data,
        // so the marks are drawn at the sizes given there.
        QImage photo(1600, 1000, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient ground(0, 0, 1600, 1000);
        ground.setColorAt(0, QColor(222, 214, 196));
        ground.setColorAt(1, QColor(170, 160, 140));
        painter.fillRect(photo.rect(), ground);
        painter.setPen(QPen(QColor(120, 110, 95), 6));
        for (int x = 0; x < 1600; x += 200)
            painter.drawLine(x, 0, x, 1000);
        // The painter has to let go of the image before the image is handed on as the background.
        painter.end();
        QVERIFY(f.context.view_manager->replace_background_from_image(photo));
        f.window->resize(1400, 900);
        f.window->show();
        f.window->view_stack->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        f.boxes.answer_text(QStringLiteral("Cuisine : plafond"));
        table_tool<CreateTextTool>(f, "tool_text")->place_at(QPointF(800, 80));
        auto *letters = table_tool<CreatePlombTool>(f, "tool_plomb");
        // Set in lower case, the override yields B, C and D, placed 90 apart at x = 1250, 1340 and
        // 1430.
        f.window->annotator_tab_widget->next_plomb_letter_override = QStringLiteral("b");
        for (int i = 0; i < 3; ++i)
            letters->place_at(QPointF(1250 + 90 * i, 80));
        auto *shapes = table_tool<CreateShapeTool>(f, "tool_shape");
        const QStringList names = shape_type_names();
        // Shapes are laid out six to a row: number 7 stands in column 1 of row 1, at (150 + 260,
        // 280 + 230) = (410, 510). Colours alternate, and numbers 2, 5, 8 and so on are drawn
        // hollow, so the picture shows a mix of styles.
        for (int i = 0; i < names.size(); ++i) {
            ShapeStyle &style = f.window->annotator_tab_widget->last_used_shape_style;
            style["shape_type"] = names[i].toStdString();
            style["color_hex"] = i % 2 ? "#D32F2F" : "#1565C0";
            style["is_filled"] = i % 3 != 2;
            // The tool reads the remembered style when it places, so the style must be written
            // before this call on each turn.
            shapes->place_at(QPointF(150 + (i % 6) * 260, 280 + (i / 6) * 230));
        }
        table_tool<CreateLogoTool>(f, "tool_amiante")->place_at(QPointF(1450, 850));
        // One text, three letters and 17 shapes, plus the logo if a record of it exists. The 17 is
        // the number of names shape_type_names returns, so a new shape type means changing it
        // here.
        QCOMPARE(f.pm.annotations().size(), std::size_t(1 + 3 + 17 + (last_of<LogoModel>(f.pm) ? 1 : 0)));
        // One item is selected so that the picture also shows how a selection looks.
        if (auto *item = f.window->annotator_tab_widget->find_item_by_model_id(last_of<ShapeModel>(f.pm)->id))
            item->setSelected(true);
        f.window->canvas_view->fitInView(f.context.scene->itemsBoundingRect(), Qt::KeepAspectRatio);
        // Lets the pending layout and paint events run, so the grab shows the final state.
        QCoreApplication::processEvents();

        const QImage shot = f.window->grab().toImage();
        QVERIFY(!shot.isNull());
        const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
        // With the variable unset the test still requires that the window could be grabbed, but
        // writes nothing.
        if (!dir.isEmpty())
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("placed_marks.png"))));
    }

    // The text tool's page is the style of the next text: with nothing selected, what is set
    // there the next text takes, and the page shows the size the next text gets.
    void text_tool_page_reaches_the_next_text()
    {
        MainWindowFixture f;
        f.show_annotation_canvas();
        AnnotatorTab &tab = *f.window->annotator_tab_widget;
        PropertiesManager &dock = *f.window->properties_manager;
        // Choosing the tool with nothing selected is what brings up its page; the current panel is
        // checked just after.
        tab.tool_buttons.value(QStringLiteral("tool_text"))->click();
        TextPropertiesPanel *page = dock.text_panel;
        QVERIFY(page);
        QCOMPARE(dock.current_panel, page);
        // Nothing chosen yet: the size that a background-less scene gives (a = 20).
        QCOMPARE(page->font_size_spin->value(), 26);
        // There is no text yet whose content could be edited, so that field is off while the style
        // fields can be used.
        QVERIFY(!page->content_edit->isEnabled());

        page->font_size_spin->setValue(40);
        // click() emits clicked() as a user's click does, while setChecked() would emit only
        // toggled().
        for (QCheckBox *check : { page->bold_check, page->italic_check, page->bg_check, page->border_check })
            check->click();
        QString family = page->font_family_combo->currentText();
        // Takes the last family in the list so that it differs from the one shown. On a machine
        // with a single font the current family is kept and still compared. Setting the text in
        // code doesn't emit textActivated, which Qt keeps for the user's own choice, so it is
        // emitted by hand.
        if (page->font_family_combo->count() > 1) {
            family = page->font_family_combo->itemText(page->font_family_combo->count() - 1);
            page->font_family_combo->setCurrentText(family);
            emit page->font_family_combo->textActivated(family);
        }
        // The colour question is answered from what was queued, so each answer is set before the
        // click that asks for it. Three different colours would show up a mix-up between text,
        // background and border.
        f.boxes.answer_color(QColor(QStringLiteral("#123456")));
        page->color_button->click();
        f.boxes.answer_color(QColor(QStringLiteral("#abcdef")));
        page->bgcolor_button->click();
        f.boxes.answer_color(QColor(QStringLiteral("#654321")));
        page->bordercolor_button->click();
        QCOMPARE(f.boxes.color_requests().size(), 3);
        QCOMPARE(f.boxes.color_requests().at(1).title, QStringLiteral("Choisir la couleur de fond"));
        QCOMPARE(f.boxes.color_requests().at(2).title, QStringLiteral("Choisir la couleur de bordure"));
        // A style change is no edit of the project.
        QVERIFY(!f.context.unified_history_manager->can_undo());

        f.boxes.answer_text(QStringLiteral("Bonjour"));
        QGraphicsView *canvas = f.window->canvas_view;
        // Press and release at one point place the text through the tool itself, which takes its
        // style from what was just set on the page.
        send_canvas_mouse_at(canvas, QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton);
        send_canvas_mouse_at(canvas, QEvent::MouseButtonRelease, QPointF(300, 300), Qt::LeftButton);
        const auto text = last_of<TextModel>(f.pm);
        QVERIFY(text);
        QCOMPARE(text->text, QStringLiteral("Bonjour"));
        QCOMPARE(text->font_size, 40);
        QCOMPARE(text->font_family, family);
        QVERIFY(text->is_bold && text->is_italic && text->has_background && text->has_border);
        QCOMPARE(text->color_hex, QStringLiteral("#123456"));
        QCOMPARE(text->background_color, QStringLiteral("#abcdef"));
        QCOMPARE(text->border_color, QStringLiteral("#654321"));

        // The page shows the same style again for the text after, and the lead-letter tool
        // keeps a style of its own.
        f.context.scene->clearSelection();
        // With the selection empty, the page stands for the next text again and not for the one
        // just placed.
        QCOMPARE(dock.current_panel, page);
        QCOMPARE(page->font_size_spin->value(), 40);
        QVERIFY(page->bold_check->isChecked() && page->border_check->isChecked());
        tab.tool_buttons.value(QStringLiteral("tool_plomb"))->click();
        QCOMPARE(dock.current_panel, page);
        // The panel object is the same one for both tools, so it has to be filled again: 26 is the
        // size without a background, not the 40 set for texts.
        QCOMPARE(page->font_size_spin->value(), 26);
        QVERIFY(!page->bold_check->isChecked() && !page->border_check->isChecked());
    }

    // A picture far taller than wide, as a project made before such pictures were refused at
    // pick holds it, is drawn at the width its record and its panel give, with its
    // proportions, not at whatever narrower width fits the image limits.
    void thin_logo_draws_what_its_record_says()
    {
        MainWindowFixture f;
        f.show_annotation_canvas();
        // One pixel by 2000 is ten times beyond the 200 to 1 accepted when a file is picked, so
        // the record is built by hand and placed without the tool.
        QImage thin(1, 2000, QImage::Format_RGB32);
        thin.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(thin.save(&buffer, "PNG"));
        auto stored_logo = std::make_shared<LogoModel>();
        stored_logo->image_b64 = QString::fromLatin1(png.toBase64());
        stored_logo->position = QPointF(500, 500);
        stored_logo->width = 80;
        // Placing must leave the stored picture alone: the size decoded just below is still 1 x
        // 2000.
        f.place(stored_logo);
        const auto logo = last_of<LogoModel>(f.pm);
        QVERIFY(logo);
        const QSize stored = decode_b64(logo->image_b64).size();
        QCOMPARE(stored, QSize(1, 2000));

        // Selected, its panel shows the record's width.
        PropertiesManager &dock = *f.window->properties_manager;
        find_annotation_item(f.context.scene, logo->id)->setSelected(true);
        QCOMPARE(dock.current_panel, dock.logo_panel);
        QCOMPARE(dock.logo_panel->width_spin->value(), logo->width);

        auto *item = dynamic_cast<LogoItem *>(find_annotation_item(f.context.scene, logo->id));
        QVERIFY(item);
        // The width comes from the record and the height from the proportions: 80 x 2000 / 1 gives
        // 160000. The conversion to double keeps the division from rounding for other sizes.
        const QSizeF shown(logo->width, double(logo->width) * stored.height() / stored.width());
        QCOMPARE(item->picture_rect().size(), shown);
        // The record's position is the centre of the picture, not its corner. That is why the band
        // below can be centred on it.
        QCOMPARE(item->mapToScene(item->picture_rect().center()), logo->position);
        // Drawn: a band of the scene across the logo's middle holds red exactly over its width.
        item->setSelected(false);
        // The band is as large in pixels as the part of the scene it shows, 200 x 20, so one
        // column is one scene unit. With the logo's middle at column 100, a width of 80 should
        // colour about columns 60 to 139.
        QImage band(200, 20, QImage::Format_ARGB32_Premultiplied);
        band.fill(Qt::white);
        QPainter painter(&band);
        f.context.scene->render(&painter, QRectF(band.rect()), QRectF(logo->position - QPointF(100, 10), band.size()));
        painter.end();
        int red_columns = 0;
        // One row through the middle is enough, since the logo is far taller than the band and
        // crosses it from top to bottom.
        for (int x = 0; x < band.width(); ++x) {
            const QColor colour = band.pixelColor(x, band.height() / 2);
            red_columns += colour.red() > 200 && colour.green() < 60 ? 1 : 0;
        }
        // Two columns of tolerance allow for edges that are blended with the white ground and miss
        // the colour test.
        QVERIFY2(std::abs(red_columns - logo->width) <= 2, qPrintable(QString::number(red_columns)));

        // A width typed in the panel is the width drawn.
        item->setSelected(true);
        QCOMPARE(dock.current_panel, dock.logo_panel);
        // Goes through the spin box as a typed value would, so the panel, the record and the item
        // are tested together.
        dock.logo_panel->width_spin->setValue(120);
        // The record is fetched again, and the item below as well, so the checks don't depend on
        // the edit having kept the same objects.
        const auto widened = last_of<LogoModel>(f.pm);
        QVERIFY(widened);
        QCOMPARE(widened->width, 120);
        item = dynamic_cast<LogoItem *>(find_annotation_item(f.context.scene, widened->id));
        QVERIFY(item);
        QCOMPARE(item->picture_rect().width(), 120.0);
        QCOMPARE(dock.logo_panel->width_spin->value(), 120);
    }

private:
    // A member and not a local, so the folder lasts through all the tests that write to the log;
    // it is removed with the test object.
    QTemporaryDir log_dir_;
};

QUORVIN_TEST_MAIN(TestPlacementTools)
#include "test_placement_tools.moc"
