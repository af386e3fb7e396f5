#pragma once

// What the benchmarks that drive a real main window share: the application on the offscreen
// platform (unless one is chosen) with a private per-user folder, at most two pool threads, a
// shown window whose questions are answered by script, and waiting for the interface.

#include "bench_photo.h"

#include "foundation/message_box_provider.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The application, telling `after_paint` of each paint once the widget has dealt with it (the
// frame is then drawn).
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    std::function<void(QObject *receiver)> after_paint;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (paint && after_paint)
            after_paint(receiver);
        return result;
    }
};

struct WindowBench
{
    // The environment is set between the folder and the application object, which reads it.
    WindowBench(int &argc, char **argv)
        : app((use_private_user_folder(home), argc), argv)
    {
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        window = std::make_unique<MainWindow>();
        window->resize(1600, 1000);
        window->show();
    }
    ~WindowBench() { window.reset(); }

    // A photo-like JPEG (quality 90) in the private folder; empty when it cannot be written.
    QString write_photo(const QString &name, int width, int height)
    {
        const QString path = home.filePath(name);
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        return writer.write(make_bench_photo(width, height)) ? path : QString();
    }

    // The window's new-project flow on the photo, until its background shows.
    bool new_project_on(const QString &photo)
    {
        boxes.answer_file(photo);
        context().project_manager->new_project();
        return wait_until([this] { return bool(context().background_image_item); });
    }

    AppContext &context() { return *window->context; }

    // Runs the events until `done` or `timeout_ms` (a minute) has passed; whether `done` came.
    static bool wait_until(const std::function<bool()> &done, int timeout_ms = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < timeout_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    QTemporaryDir home;
    BenchApplication app;
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope { boxes };
    std::unique_ptr<MainWindow> window;

private:
    // Settings, logs and autosave in `folder`, away from the user's own; set before the
    // application object exists.
    static void use_private_user_folder(const QTemporaryDir &folder)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUORVIN_TESTING", "true");
        qputenv("APPDATA", QFile::encodeName(folder.filePath(QStringLiteral("appdata"))));
        qputenv("HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
    }
};
