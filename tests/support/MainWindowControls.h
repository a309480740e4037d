/*
 * Finds the main window's controls by type and object name when the struct is built, and keeps
 * plain pointers to them. A test calls ui() with its window and then works the controls directly.
 * The struct owns none of them, so it must not be used once the window is gone.
 */
#pragma once

#include "gui/mainwindow/FrmMain.h"
#include "run/CopyRun.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <array>

// The main window's controls, found by their object names as a user's tools find them.
struct MainWindowControls {
    explicit MainWindowControls(FrmMain& window)
        : m_window(window)
    {}

    // The search covers the window's whole tree of children and needs both name and type to match:
    // a QLabel named "btnCopy" would count as missing here.
    template <typename T> T* find(const char* name) const
    {
        T* control = m_window.findChild<T*>(QLatin1String(name));
        // qFatal ends the test program with the control's name, so a renamed or removed control
        // shows up at the lookup and not later as a null pointer.
        if (!control)
            qFatal("the main window has no %s", name);
        return control;
    }

    // This must stay the first member. Members are initialized in the order of their declaration,
    // and the initializers below call find(), which reads this reference.
    FrmMain& m_window;
    QPushButton* btnCopy = find<QPushButton>("btnCopy");
    QToolButton* btnHelp = find<QToolButton>("btnHelp");
    QPushButton* btnSwap = find<QPushButton>("btnSwap");
    QPushButton* btnLog = find<QPushButton>("btnLog");
    QCheckBox* chkAvslutt = find<QCheckBox>("chkAvslutt");
    QLabel* Label3 = find<QLabel>("Label3");
    QLineEdit* txtPattern = find<QLineEdit>("txtPattern");
    QLabel* Label1 = find<QLabel>("Label1");
    QLineEdit* txtFrom = find<QLineEdit>("txtFrom");
    // The digit at the end of each object name is the button's index in the array.
    std::array<QToolButton*, 2> btnOpen{find<QToolButton>("btnOpen0"), find<QToolButton>("btnOpen1")};
    QLabel* Label2 = find<QLabel>("Label2");
    QLineEdit* txtTo = find<QLineEdit>("txtTo");
    QGroupBox* Frame1 = find<QGroupBox>("Frame1");
    QCheckBox* chkRecourse = find<QCheckBox>("chkRecourse");
    QCheckBox* chkAttributeDont = find<QCheckBox>("chkAttributeDont");
    QCheckBox* chkAttributeTurnOff = find<QCheckBox>("chkAttributeTurnOff");
    QCheckBox* chkDate = find<QCheckBox>("chkDate");
    QLineEdit* Text1 = find<QLineEdit>("Text1");
    QCheckBox* chkHidden = find<QCheckBox>("chkHidden");
    QCheckBox* chkReadOnly = find<QCheckBox>("chkReadOnly");
    QCheckBox* chkCopyifExisting = find<QCheckBox>("chkCopyifExisting");
    QCheckBox* chkExclude = find<QCheckBox>("chkExclude");
    QLineEdit* Text2 = find<QLineEdit>("Text2");
    QCheckBox* chkOverCopy = find<QCheckBox>("chkOverCopy");
    QCheckBox* chkSlashK = find<QCheckBox>("chkSlashK");
    QCheckBox* chkSubDir = find<QCheckBox>("chkSubDir");
    QCheckBox* chkVerify = find<QCheckBox>("chkVerify");
    QCheckBox* chkCopyLinks = find<QCheckBox>("chkCopyLinks");
    QCheckBox* chkOnlyChanged = find<QCheckBox>("chkOnlyChanged");
    QCheckBox* chkKeepHistory = find<QCheckBox>("chkKeepHistory");
    QCheckBox* chkRemoveGone = find<QCheckBox>("chkRemoveGone");
    QGroupBox* Frame3 = find<QGroupBox>("Frame3");
    QListWidget* lstLayout = find<QListWidget>("lstLayout");
    QLineEdit* txtNewTask = find<QLineEdit>("txtNewTask");
    QPushButton* btnAddLayout = find<QPushButton>("btnAddLayout");
    QPushButton* btnUpdateLayout = find<QPushButton>("btnUpdateLayout");
    QPushButton* btnDelLayout = find<QPushButton>("btnDelLayout");
    // Asked for as a plain QWidget, so the lookup holds for whichever widget class carries this
    // name.
    QWidget* PicBakgrunn = find<QWidget>("PicBakgrunn");
    QLabel* Lbl_CopyInfo = find<QLabel>("Lbl_CopyInfo");
    QLabel* lblLastRun = find<QLabel>("lblLastRun");
    // The finish timer, which the run control owns.
    QTimer* Timer1 = m_window.copyRun().finishTimer();
};

// Each call repeats all the lookups and returns a new set of pointers, so controls replaced since
// an earlier call are found again.
inline MainWindowControls ui(FrmMain& window)
{
    return MainWindowControls(window);
}
