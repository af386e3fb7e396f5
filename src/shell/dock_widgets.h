#pragma once

#include "shell/titled_dock.h"

#include <QPointer>

class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

// What both side docks share: a frameless scroll area whose inner column holds one content
// widget at a time, and a short fade-in when the dock shows as a window of its own.
class ScrollableContentDock : public TitledDock
{
    Q_OBJECT

public:
    static constexpr int FADE_MS = 200;

    ScrollableContentDock(const QString &title, QWidget *parent);

    // Replaces the content. Widgets taken out lose their parent but live on: their owners
    // (the tabs, for the palettes) keep them and hand them back at the next switch.
    void set_content_widget(QWidget *widget);
    // The widget shown now, or null.
    QWidget *content_widget() const;

    QScrollArea *scroll_area = nullptr;
    QVBoxLayout *content_layout = nullptr;
    QPointer<QPropertyAnimation> fade_animation;

protected:
    // When set, the dock never gets narrower than a content it has shown (the palettes'
    // labels must fit beside the vertical bar, under the window's style sheet).
    bool fit_content_width = false;

private:
    void _on_visibility_changed(bool visible);
};

// Dock "Outils": the shown tab's tool palette.
class ToolsDockWidget : public ScrollableContentDock
{
    Q_OBJECT

public:
    ToolsDockWidget(const QString &title, QWidget *parent = nullptr);
};

// Dock "Propriétés": the properties panel of the selection or tool.
class PropertiesDockWidget : public ScrollableContentDock
{
    Q_OBJECT

public:
    PropertiesDockWidget(const QString &title, QWidget *parent = nullptr);

    // The width the dock takes once its window first lays it out on screen. Until then the
    // window's layout gives it a provisional width (the adjustment dock's share, its content's
    // minimum), which nobody chose and which must not be taken for the user's.
    void set_opening_width(int width) { opening_width_ = width; }
    bool opening_width_pending() const { return opening_width_ > 0; }

signals:
    // The docked width after each resize; a floating dock's size is no preference.
    void widthChanged(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int opening_width_ = 0;
};
