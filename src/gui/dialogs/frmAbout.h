#pragma once

#include "platform/VersionInfo.h"

#include <QDialog>

class Desktop;
class LinkLabel;
class QFrame;
class QLabel;
class QPushButton;

// The About box: name and version, copyright notice and comments, and links
// to the home page and to a mail to the makers, opened through the desktop.
// Made for one opening and shown modally with exec(); OK, Enter, Escape and
// the close box close it. Pictures come from the program's folder. It belongs
// to the window that opens it: it opens centred over that window, stays above
// it and has no taskbar entry of its own.
class frmAbout final : public QDialog {
    Q_OBJECT

public:
    frmAbout(const VersionInfo& version, const QString& appFolder, Desktop& desktop, QWidget& parent);

    QLabel* lblTitle() const { return m_title; }
    QLabel* lblCopyright() const { return m_copyright; }
    QLabel* lblComments() const { return m_comments; }
    QLabel* picLogo() const { return m_logo; }
    QLabel* picLogo2() const { return m_logoPressed; }
    LinkLabel* lblHomePage() const { return m_homePage; }
    LinkLabel* lblEMail() const { return m_mail; }
    QPushButton* cbOK() const { return m_ok; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPressedLogo(bool pressed);
    void openMail();
    void openHomePage();

    Desktop& m_desktop;
    QString m_mailAddress;
    QLabel* m_logo = nullptr;
    QLabel* m_logoPressed = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_copyright = nullptr;
    QLabel* m_comments = nullptr;
    QLabel* m_icon = nullptr;
    QFrame* m_rule = nullptr;
    QLabel* m_invitation = nullptr;
    LinkLabel* m_homePage = nullptr;
    LinkLabel* m_mail = nullptr;
    QPushButton* m_ok = nullptr;
};
