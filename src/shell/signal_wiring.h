#pragma once

class MainWindow;

// The panels' and tabs' signals to their receivers, made once the whole interface exists.
void connect_all_signals(MainWindow *main_win);
