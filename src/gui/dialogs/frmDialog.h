#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QPushButton;

// The progress dialog of a copy run: an animation, the run's counts and the
// folder being walked, and a Cancel button. It has no close box and Esc does
// not close it; only the run closes it.
class frmDialog final : public QDialog {
    Q_OBJECT

public:
    frmDialog(const QString& appFolder, QWidget* owner);

    // Plays the animation once from its first frame and stops there.
    void stopAtFirstFrame();

    // The counts line, and the folder elided in the middle to fit its line.
    void showProgress(const QString& counts, const QString& folder);

    QLabel* Ani() const { return m_animation; }
    QLabel* lblCounts() const { return m_counts; }
    QLabel* lblFolder() const { return m_folder; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_animation = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_folder = nullptr;
    QPushButton* m_cancel = nullptr;
    QMovie* m_movie = nullptr;
};
