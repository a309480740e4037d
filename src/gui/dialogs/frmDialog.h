#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;

// The progress dialog of a copy run: an animation, the run's counts, how far
// it is through the whole with a bar, its time, the folder being walked (or
// the large file being copied), and a Cancel button. It has no close box and Esc does
// not close it; only the run closes it.
class frmDialog final : public QDialog {
    Q_OBJECT

public:
    frmDialog(const QString& appFolder, QWidget* owner);

    // Plays the animation once from its first frame and stops there.
    void stopAtFirstFrame();

    struct Progress {
        QString counts;
        // The whole's line, and the bar at percent (moving to and fro while
        // the whole is not known yet).
        QString whole;
        std::optional<int> percent;
        QString time;
        // Elided in the middle to fit its line.
        QString folder;
    };
    void showProgress(const Progress& progress);

    QLabel* Ani() const { return m_animation; }
    QLabel* lblCounts() const { return m_counts; }
    QLabel* lblWhole() const { return m_whole; }
    QLabel* lblTime() const { return m_time; }
    QProgressBar* barWhole() const { return m_bar; }
    QLabel* lblFolder() const { return m_folder; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_animation = nullptr;
    QLabel* m_counts = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_whole = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_folder = nullptr;
    QPushButton* m_cancel = nullptr;
    QMovie* m_movie = nullptr;
};
