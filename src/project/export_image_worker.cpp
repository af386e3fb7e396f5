/*
 * Writes a picture to a PNG file on a thread of its own and reports progress and outcome by
 * signals. run() calls write_png(), which encodes through a QSaveFile, so the target is replaced
 * only once everything has been written. Failures come back as a UserError built from the path,
 * the reason and errno, which is why errno is cleared before the calls that may set it. A
 * process-wide hook can make the writes fail for tests.
 */
#include "project/export_image_worker.h"

#include "foundation/logger.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

const QString EXPORT_WRITING_MESSAGE = QStringLiteral("Sauvegarde de l'image...");

// Returned by reference, so that the setter and write_png() share the one object.
ExportImageWorker::WriteFaultHook &export_write_fault_hook()
{
    static ExportImageWorker::WriteFaultHook hook;
    return hook;
}

// The file's writes, failing where the test hook says the disk is full.
class FaultInjectedFile : public QIODevice
{
public:
    // Keeps references only: the file and the hook must outlive this device.
    FaultInjectedFile(QFileDevice &file, const ExportImageWorker::WriteFaultHook &hook)
        : file_(file)
        , hook_(hook)
    {
        // Unbuffered, so a write reaches writeData() at once and its errno is still fresh for the
        // caller.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // The hook gets the file's current position and returns 0 to let the write through, or the
        // errno value to fail with.
        if (const int error = hook_(file_.pos())) {
            setErrorString(QString::fromLocal8Bit(std::strerror(error)));
            // Set last, since building the error text may itself change errno.
            errno = error;
            return -1;
        }
        const qint64 written = file_.write(data, size);
        if (written < 0)
            setErrorString(file_.errorString());
        return written;
    }

private:
    QFileDevice &file_;
    const ExportImageWorker::WriteFaultHook &hook_;
};

// The failure as the export's error box tells it: the file and the reason, and the system's
// error number, which tells a full disk from a refused folder.
UserError export_write_failure(const QString &path, const QString &detail, int system_error)
{
    const QString reason
        = QStringLiteral("Impossible d'écrire le fichier %1\u00a0: %2").arg(QDir::toNativeSeparators(path), detail);
    if (system_error == ENOMEM)
        return UserError::from_message(reason, ErrorKind::OutOfMemory);
    // Zero means that the system gave no number, so there is no error code to build from.
    if (system_error == 0)
        return UserError::from_message(reason, ErrorKind::OperatingSystem);
    return UserError::from_error_code(std::error_code(system_error, std::generic_category()), reason);
}

} // namespace

// An empty hook brings back direct writing to the file.
void ExportImageWorker::set_write_fault_hook(WriteFaultHook hook)
{
    export_write_fault_hook() = std::move(hook);
}

ExportImageWorker::ExportImageWorker(QImage picture, QString path, QObject *parent)
    : QThread(parent)
    , picture_(std::move(picture))
    , path_(std::move(path))
{ }

std::optional<UserError> ExportImageWorker::write_png(
    const QImage &picture, const QString &path, const png_band_writer::Options &options)
{
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: each write reaches the system at once, and its errno is still the one the
    // system gave when the writer reads it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return export_write_failure(path, file.errorString(), errno);

    std::optional<png_band_writer::Failure> failure;
    if (const WriteFaultHook &hook = export_write_fault_hook()) {
        FaultInjectedFile device(file, hook);
        failure = png_band_writer::write(picture, device, options);
    } else {
        failure = png_band_writer::write(picture, file, options);
    }
    if (failure) {
        // Drops the temporary file, so whatever stood at the path before is left as it was.
        file.cancelWriting();
        return export_write_failure(path, failure->reason, failure->system_error);
    }
    // Cleared again, so that a number left over from the writing is not blamed on commit().
    errno = 0;
    if (!file.commit())
        return export_write_failure(path, file.errorString(), errno);
    return std::nullopt;
}

void ExportImageWorker::run()
{
    failure_.reset();
    if (picture_.isNull()) {
        emit export_finished(false, QStringLiteral("Aucune image à sauvegarder."), QImage());
        return;
    }
    emit progress_updated(50, EXPORT_WRITING_MESSAGE);
    png_band_writer::Options options;
    options.compression_level = PNG_COMPRESSION_LEVEL;
    int shown = 50;
    // Maps the bands to 50 to 99 %: 150 of 300 gives 75. Percentages already shown are skipped,
    // and the last band is left out because 100 is announced only after the commit. Capturing
    // shown by reference works because write_png() returns before run() does. 50LL keeps the
    // product from overflowing an int.
    options.band_written = [this, &shown](int written, int total) {
        const int percent = 50 + int(50LL * written / total);
        if (written < total && percent > shown) {
            shown = percent;
            emit progress_updated(percent, EXPORT_WRITING_MESSAGE);
        }
    };
    // An exception leaving run() would end the program, so it becomes an ordinary failure.
    try {
        failure_ = write_png(picture_, path_, options);
    } catch (const std::exception &e) {
        failure_ = UserError::from_exception(e);
    }
    if (failure_) {
        logger().error(QStringLiteral("Erreur lors de l'écriture de l'export"), failure_->message);
        emit export_finished(false, failure_->reason.isEmpty() ? failure_->message : failure_->reason, QImage());
        return;
    }
    emit progress_updated(100, QStringLiteral("Export terminé"));
    // The picture is handed back on success only; the failure paths emit a null image.
    emit export_finished(true, path_, picture_);
}

#include "moc_export_image_worker.cpp"
