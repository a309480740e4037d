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
    bool animates() const { return m_movie != nullptr; }

    // The counts line, and the folder elided in the middle to fit its line.
    void showProgress(const QString& counts, const QString& folder);

    QLabel* Ani = nullptr;
    QLabel* lblCounts = nullptr;
    QLabel* lblFolder = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    QMovie* m_movie = nullptr;
};
