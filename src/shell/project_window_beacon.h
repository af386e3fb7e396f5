#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

// Lets another window of the program bring this one to the front when the user tries to open
// the project file this one has open: a local server at the address of the window's claim on
// that file (ProjectFileClaim::window_address), listening only while the claim is held.
class ProjectWindowBeacon : public QObject
{
    Q_OBJECT

public:
    ProjectWindowBeacon(QWidget *window, QString app_data_dir);
    ~ProjectWindowBeacon() override;

    // Answers under the claim's key from now on; an empty key answers nothing.
    void follow(const QString &key);
    // Asks the window answering under key, in this process or another, to come to the front.
    // False when none answered within a few seconds.
    static bool ask_to_show(const QString &app_data_dir, const QString &key);

private:
    void bring_window_forward();
    void serve_next();

    QPointer<QWidget> window_;
    QString app_data_dir_;
    QString key_;
    QLocalServer *server_ = nullptr;
};
