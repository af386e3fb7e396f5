#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

// A compact progress indicator for the status bar: a short text and a percentage bar. The main
// window adds it hidden; a long task may show it with its progress.
class StatusProgressWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BAR_WIDTH = 120;
    static constexpr int BAR_HEIGHT = 14;

    explicit StatusProgressWidget(QWidget *parent = nullptr);

    // The text and the per cent (kept within 0 ... 100).
    void set_progress(const QString &text, int percent);

    QLabel *label = nullptr;
    QProgressBar *progress_bar = nullptr;
};
