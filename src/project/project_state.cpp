#include "project/project_state.h"

// The batch stays open until the function returns, so the paths and the background are already
// cleared when it closes.
void ProjectState::reset_content()
{
    RecordDocument::Batch batch(records);
    records.reset_annotations({});
    records.reset_plan_objects({});
    records.reset_layers({});
    current_project_path.clear();
    current_image_path.clear();
    upright_photo_path.clear();
    drop_background();
}

void ProjectState::drop_background()
{
    _original_pil_image_cache = QImage();
    background_file = PhotoFile();
    background_turn = PictureTurn();
    background_redrawn = false;
}
