#pragma once

#include "options/LayoutOptions.h"

#include <QString>

#include <array>
#include <iterator>

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;

// The main window's controls, made and placed on its surface. Each has its
// name as its object name, by which tests and accessibility tools find it.
struct MainControls {
    // Makes the controls on window, in the order the Tab key visits them.
    MainControls(QWidget& window, const QString& appFolder);

    QCheckBox* tickBox(bool LayoutValues::*value) const;
    QLineEdit* textBox(QString LayoutValues::*value) const;

    // Everything but the window itself, so the progress dialog it owns stays usable when it is disabled.
    QWidget* surface = nullptr;
    QPushButton* btnCopy = nullptr;
    QToolButton* btnHelp = nullptr;
    QPushButton* btnSwap = nullptr;
    QPushButton* btnLog = nullptr;
    std::array<QToolButton*, 2> btnOpen{};
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QListWidget* lstLayout = nullptr;
    QLineEdit* txtNewTask = nullptr;
    QPushButton* btnAddLayout = nullptr;
    QPushButton* btnUpdateLayout = nullptr;
    QPushButton* btnDelLayout = nullptr;
    QWidget* PicBakgrunn = nullptr;
    QLabel* Lbl_CopyInfo = nullptr;
    QLabel* lblLastRun = nullptr;
    // Opens dlgHistory, which holds the two numbers of /J and /P.
    QPushButton* btnHistory = nullptr;
    QDialog* dlgHistory = nullptr;
    // The box of each of the values, by its row in LayoutOptions: a
    // QCheckBox for a tick, a QLineEdit for a text, a QSpinBox (in dlgHistory) for a number.
    std::array<QWidget*, std::size(LayoutOptions)> optionBoxes{};

private:
    QCheckBox* addTickBox(TickRow row, const char* objectName, QWidget* parent, int left, int top, int width,
                          int height);
    QLineEdit* addTextBox(TextRow row, const char* objectName, QWidget* parent, int left, int top, int width,
                          int height);
    QSpinBox* addNumberBox(NumberRow row, const char* objectName, QWidget* parent);
    QDialog* historyDialog(QWidget& window);
};
