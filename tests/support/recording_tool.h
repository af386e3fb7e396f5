#pragma once

#include "editor/tools/base_tool.h"
#include "editor/tools/tool_owner.h"

#include <QGraphicsView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStringList>

#include <functional>

// A tool that writes every call it gets into a shared log as "<name>.<operation>", so a test
// can read the order of calls across tools. Mouse calls also note the button.
class RecordingTool : public BaseTool
{
public:
    RecordingTool(ToolOwner *owner, QString name, QStringList &log)
        : BaseTool(owner)
        , name_(std::move(name))
        , log_(log)
    { }

    void on_press(QMouseEvent *event) override { note(QStringLiteral("press"), event); }
    void on_move(QMouseEvent *event) override { note(QStringLiteral("move"), event); }
    void on_release(QMouseEvent *event) override { note(QStringLiteral("release"), event); }
    void on_double_click(QMouseEvent *event) override { note(QStringLiteral("double_click"), event); }
    void on_key_press(QKeyEvent *) override { log_ << name_ + QStringLiteral(".key"); }
    void activate() override
    {
        log_ << name_ + QStringLiteral(".activate");
        if (on_activate)
            on_activate();
    }
    void deactivate() override
    {
        log_ << name_ + QStringLiteral(".deactivate");
        if (on_deactivate)
            on_deactivate();
    }
    void finalize_drawing() override { log_ << name_ + QStringLiteral(".finalize"); }

    std::function<void()> on_activate;
    std::function<void()> on_deactivate;

private:
    void note(const QString &operation, const QMouseEvent *event)
    {
        QString entry = name_ + QLatin1Char('.') + operation;
        if (event->button() == Qt::RightButton)
            entry += QStringLiteral(":right");
        else if (event->button() == Qt::MiddleButton)
            entry += QStringLiteral(":middle");
        log_ << entry;
    }

    QString name_;
    QStringList &log_;
};

// A bare window that owns tools: its own status bar and canvas, no context.
class BareToolWindow : public QMainWindow, public ToolOwner
{
public:
    QWidget *tool_owner_widget() override { return this; }
    QStatusBar *tool_status_bar() override { return statusBar(); }
    QGraphicsView *tool_canvas_view() override { return canvas; }

    QGraphicsView *canvas = nullptr;
};
