#pragma once

#include "editor/property_panel.h"

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>

class CustomSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The content field of the text panel: a plain multi-line field that reports its text on every
// loss of focus and leaves on Escape or Ctrl+Return (the canvas then takes the focus); a plain
// Return starts a new line.
class TextContentEdit : public QPlainTextEdit
{
public:
    explicit TextContentEdit(QWidget *parent = nullptr);

    // Called with the plain text on every loss of focus and on Ctrl+Return; unset, nothing is
    // reported.
    std::function<void(const QString &)> report;

    // Shows a text as the one the object holds; the cursor stays where it is when the text
    // shown is that text already.
    void show_text(const QString &text);
    // Reports the text when it differs from the one shown or last reported; true when it did.
    bool report_typed();
    // Takes the text as it stands for the one shown: what was typed is no longer reported as new.
    void forget_typed() { shown_text_ = toPlainText(); }

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _leave();
    void _report();

    QString shown_text_;
};

// The properties page of one free text or lead letter, and, with nothing selected under the text
// or lead-letter tool, of the style the next object takes (the annotation tab's next text or
// lead-letter style). It never changes a record: each edit leaves as one property_value_changed;
// the three colours are chosen by the annotation tab on request.
class TextPropertiesPanel : public QWidget, public PropertyPanel
{
    Q_OBJECT

public:
    // The size shown for a style that holds none (a text record's default).
    static constexpr int BLANK_FONT_SIZE = 32;
    static constexpr int SWATCH_WIDTH = 26;
    static constexpr int SWATCH_HEIGHT = 22;
    static constexpr int CONTENT_HEIGHT = 80;

    // The theme (swatch borders) and the main window (canvas focus) are found the way every
    // panel finds them: the registered settings and the parent chain.
    explicit TextPropertiesPanel(QWidget *parent = nullptr);
    ~TextPropertiesPanel() override;

    bool offers(Operation operation) const override;
    // Record mode for a TextModel or PlombModel; other kinds are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // Tool mode: the style's values over the blank style (null shows the blank style), the
    // content field cleared and disabled. Emits nothing.
    void update_display_for_tool(const StyleMap *style) override;
    // The fields whose shown value differs from the record; colours never. Empty without a
    // record of a text kind.
    PropertyChanges get_changes(const Record *record) override;
    void set_compact_mode(bool compact) override;
    void focus_first_field() override;
    void update_font_list(const QStringList &families) override;

    bool _compact_mode = false;

    QLabel *title_label = nullptr;
    TextContentEdit *content_edit = nullptr;
    QComboBox *font_family_combo = nullptr;
    CustomSpinBox *font_size_spin = nullptr;
    QCheckBox *bold_check = nullptr;
    QCheckBox *italic_check = nullptr;
    QPushButton *color_button = nullptr;
    QCheckBox *bg_check = nullptr;
    QPushButton *bgcolor_button = nullptr;
    QCheckBox *border_check = nullptr;
    QPushButton *bordercolor_button = nullptr;
    // "Police" and "Taille" with their labels, in order.
    QList<std::pair<QLabel *, QWidget *>> font_fields;

signals:
    void property_value_changed(const QString &key, const QVariant &value);
    // Right after every property_value_changed.
    void property_changed();
    // The text colour button.
    void color_requested();
    // A swatch: "background" or "border".
    void extra_color_requested(const QString &kind);

private:
    struct Shown
    {
        QString text;
        QString font_family;
        int font_size = BLANK_FONT_SIZE;
        bool is_bold = false;
        bool is_italic = false;
        bool has_background = false;
        QString background_color;
        bool has_border = false;
        QString border_color;
    };

    void _build();
    void _connect_fields();
    void _show(const Shown &values);
    void _emit_property_change(const QString &key, const QVariant &value);

    // The font last shown or reported, so re-choosing it is no edit.
    QString font_shown_;
};
