#pragma once

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QtTest>

// Top-level windows for widget tests, deleted together; and a lookup of the labels they hold.
class TestWindows
{
public:
    explicit TestWindows(QSize default_size)
        : default_size_(default_size)
    { }
    ~TestWindows() { clear(); }
    TestWindows(const TestWindows &) = delete;
    TestWindows &operator=(const TestWindows &) = delete;

    // A new window, shown and exposed, of the default size unless one is given.
    QWidget *make(QSize size = {})
    {
        auto *window = new QWidget;
        window->resize(size.isValid() ? size : default_size_);
        window->show();
        keep(window);
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("window not exposed");
        return window;
    }
    // Takes a window the test made itself, to delete it with the others.
    void keep(QWidget *window) { windows_ << window; }
    // Deletes every window still alive; a test may have deleted some already.
    void clear()
    {
        for (const auto &window : std::as_const(windows_))
            delete window.data();
        windows_.clear();
    }

private:
    QSize default_size_;
    QList<QPointer<QWidget>> windows_;
};

// The first label below `parent` that shows exactly `text`, or null.
inline QLabel *label_with_text(const QWidget *parent, const QString &text)
{
    for (QLabel *label : parent->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Shows the window and makes it the active one, as the user's click would; keys then reach it.
inline void show_and_activate(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
}
