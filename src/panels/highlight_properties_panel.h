#pragma once

#include "annotator/tools/create_highlight_tool.h"
#include "panels/filled_area_properties_panel.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class AnnotatorTab;
class QRadioButton;

// The properties page of one highlight, and with nothing selected under the highlight tool, of
// the style the next highlight takes: the tool reads get_values live. That style is the tool's
// own, whatever the dock shows meanwhile (another object's page): "#FF0000" at 80 after every
// tool display, then the colour and opacity last chosen here or shown here while the highlight
// tool is active (each highlight it draws is shown next). A highlight shown under another tool
// leaves it alone. The shape radios choose what the tool draws and never change an existing
// highlight.
class HighlightPropertiesPanel : public FilledAreaPropertiesPanel
{
    Q_OBJECT

public:
    static constexpr const char TOOL_COLOR[] = "#FF0000";
    static constexpr int TOOL_ALPHA = 80;

    // The tab (whose highlight_shape_mode the tool display shows) may be null.
    explicit HighlightPropertiesPanel(AnnotatorTab *annotator_tab = nullptr, QWidget *parent = nullptr);
    ~HighlightPropertiesPanel() override;

    bool offers(Operation operation) const override;
    // A HighlightModel; other kinds are ignored. Emits nothing.
    void update_display(const Record &record) override;
    // Back to TOOL_COLOR and TOOL_ALPHA with the tab's shape mode; the style map is not read.
    void update_for_tool(const StyleMap *style = nullptr) override;
    PropertyChanges get_changes(const Record *record) override;
    void focus_first_field() override;
    void set_compact_mode(bool compact) override;

    // What the highlight tool draws with: the tool display's values, or those last chosen here.
    HighlightStyle get_values() const { return tool_style_; }

    QPointer<AnnotatorTab> annotator_tab;
    QRadioButton *poly_rb = nullptr;
    QRadioButton *rect_rb = nullptr;
    QRadioButton *ellipse_rb = nullptr;

signals:
    void shape_mode_changed(const QString &mode);

protected:
    // A choice made here is also the style of the next highlight drawn.
    void note_choice(const QString &key, const QVariant &value) override;

private:
    void _build();
    void _connect_fields();
    void _show(const QString &color, int alpha, const QString &shape_mode);
    bool _drawing_highlights() const;

    HighlightStyle tool_style_ { QString::fromLatin1(TOOL_COLOR), TOOL_ALPHA };
};
