#include "project/project_io.h"

#include "foundation/error_classification.h"
#include "foundation/logger.h"
#include "project/project_manager.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace project_io {

namespace {

int entry_count(const Json &document, const char *key)
{
    if (!document.is_object())
        return 0;
    const auto it = document.find(key);
    return it != document.end() && it->is_array() ? int(it->size()) : 0;
}

} // namespace

LoadProgress::LoadProgress(ProjectManager &pm, const Json &document)
    : total_(entry_count(document, "plan_objects") + entry_count(document, "annotations"))
{
    if (total_ <= 50)
        return;
    auto *dialog
        = new QProgressDialog(QStringLiteral("Chargement du projet..."), QString(), 0, total_ + 3, pm.dialog_parent());
    dialog->setCancelButton(nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->show();
    dialog_ = dialog;
    QCoreApplication::processEvents();
}

LoadProgress::~LoadProgress()
{
    if (dialog_) {
        dialog_->close();
        delete dialog_.data();
    }
}

void LoadProgress::step(int value, const QString &label)
{
    if (!dialog_)
        return;
    // A modal dialog repaints and runs the event loop at every value; sixty times a second
    // is smooth enough and keeps a large project's load from paying for thousands of paints.
    if (label.isNull() && since_paint_.isValid() && since_paint_.elapsed() < 16)
        return;
    since_paint_.start();
    dialog_->setValue(value);
    if (!label.isNull())
        dialog_->setLabelText(label);
    QCoreApplication::processEvents();
}

project_document::ProgressCallback LoadProgress::callback()
{
    if (!dialog_)
        return {};
    return [this](int value, const QString &label) { step(value, label); };
}

void apply_loaded_project(ProjectManager &pm, project_document::LoadedProject &&loaded, const QString &project_path,
    const QString &image_path, LoadProgress *progress)
{
    using project_document::LoadError;
    ProjectSignals &signals_ = *pm.project_signals;
    ProjectState &state = pm.state;

    // The lists are replaced in place, so whoever holds them sees the new project.
    state.annotations.clear();
    state.plan_objects.clear();
    state.layers.clear();
    emit signals_.history_needs_clear();
    pm.cleanup_image_cache();
    state.current_image_path = image_path;
    state.current_project_path = project_path;

    state.plan_objects = std::move(loaded.plan_objects);
    emit signals_.plan_tab_needs_sync({});
    state.image_adjustment_settings = loaded.image_adjustments;
    emit signals_.image_adjustments_changed(loaded.image_adjustments);
    state.layers = std::move(loaded.layers);
    state.annotations = std::move(loaded.annotations);

    const int entries = loaded.plan_entry_count + loaded.annotation_entry_count;
    if (progress)
        progress->step(entries + 1, QStringLiteral("Finalisation..."));

    if (!loaded.errors.empty()) {
        const QString summary = project_document::load_error_summary(loaded);
        emit signals_.request_error_display(UserError::from_message(summary, ErrorKind::Other),
            QStringLiteral("le chargement du projet"), QStringLiteral("Erreurs de chargement"));
        emit signals_.toast_warning(project_document::load_error_toast(loaded));
        QStringList details;
        for (std::size_t i = 0; i < loaded.errors.size() && i < 3; ++i)
            details << project_document::load_error_line(loaded.errors[i]);
        logger().warning(QStringLiteral("%1 élément(s) n'ont pas pu être chargé(s). Détails: %2")
                             .arg(loaded.errors.size())
                             .arg(details.join(QStringLiteral("; "))));
    }

    if (!image_path.isEmpty())
        emit signals_.background_image_needs_display(ImageSource(image_path));
    if (progress)
        progress->step(entries + 2, QStringLiteral("Reconstruction de la scène..."));

    emit signals_.scene_needs_rebuild();
    state.work_is_saved = true;
    emit signals_.project_state_changed(true);
    emit signals_.autosave_needs_mark_clean();
    emit signals_.window_title_needs_update();
    emit signals_.welcome_message_needs_update();
    emit signals_.layer_manager_needs_populate();
    emit signals_.scene_visibility_needs_update();
    emit signals_.project_loaded(project_path, image_path.isEmpty() ? ImageSource() : ImageSource(image_path));

    if (progress)
        progress->step(entries + 3, QStringLiteral("Chargement terminé !"));
}

void _load_project_data(ProjectManager &pm, const Json &document, const QString &image_path)
{
    LoadProgress progress(pm, document);
    project_document::LoadedProject loaded = project_document::build_loaded_project(document, progress.callback());
    apply_loaded_project(pm, std::move(loaded), pm.current_project_path(), image_path, &progress);
}

} // namespace project_io
