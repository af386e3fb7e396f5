#pragma once

#include <QString>

// The per-user folder "Quorvin_V2" shared by the logs, the autosave, the export
// history and the temporary project files: inside the folder named by APPDATA,
// or inside the home folder when APPDATA is unset or empty. Not created here.
QString app_data_dir();
