#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <vector>

class ProjectManager;

// The files behind backgrounds that came from memory (pasted, dropped, or made by a whole-image
// edit): each picture is written as "pasted_image_<8 hex>.png" in the project's temporary folder
// on a worker, and its path becomes the project's image path once the file is complete and the
// picture is still the project's. Interface thread only; the destructor waits for the workers.
class TemporaryPictureStore : public QObject
{
    Q_OBJECT

public:
    explicit TemporaryPictureStore(ProjectManager *project, QObject *parent = nullptr);
    ~TemporaryPictureStore() override;

    // Starts writing the picture. A picture made from a JPEG photo is not written: the save
    // stores it as a JPEG made from that photo.
    void write(const QImage &picture);
    // Blocks until every write has ended and its path is taken (the close and the tests).
    void wait();

private:
    void on_written(qint64 image_key, const QString &path, const QString &failure);

    ProjectManager *project_;
    std::vector<QFuture<void>> pending_;
};
