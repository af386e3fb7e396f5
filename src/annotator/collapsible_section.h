#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QToolButton;

// A titled, foldable section of a palette: a header button with an arrow over a content
// widget that shows only while the section is expanded.
class CollapsibleSection : public QWidget
{
    Q_OBJECT

public:
    // Takes the content widget as a child.
    CollapsibleSection(const QString &title, QWidget *content, bool expanded = true, QWidget *parent = nullptr);

    // The title as given (the header shows it with "&" escaped).
    QString title() const;
    bool is_expanded() const;
    QToolButton *header() const { return header_; }
    QWidget *content() const { return content_; }

signals:
    // The new expanded flag, after each click on the header.
    void toggled(bool expanded);

private:
    void apply_expanded(bool expanded);

    QToolButton *header_ = nullptr;
    QPointer<QWidget> content_;
};
