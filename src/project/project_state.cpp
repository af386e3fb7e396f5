#include "project/project_state.h"

void ProjectState::reset_content()
{
    annotations.clear();
    plan_objects.clear();
    layers.clear();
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
