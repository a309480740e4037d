#include "gui/desktop/QtDesktop.h"

#include "gui/desktop/Notification.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon boxIcon(Desktop::Icon icon)
{
    switch (icon) {
    case Desktop::Icon::Information:
        return QMessageBox::Information;
    case Desktop::Icon::Warning:
        return QMessageBox::Warning;
    case Desktop::Icon::Question:
        return QMessageBox::Question;
    case Desktop::Icon::Critical:
        return QMessageBox::Critical;
    case Desktop::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QWidget* owner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// The top of the tree the picker shows: the user's home folder, or the root without one.
QString topFolder()
{
    const QString home = QDir::homePath();
    return QFileInfo(home).isDir() ? home : QDir::rootPath();
}

// Where the picker opens for a box's text: the folder it names, or the
// nearest one above it that exists (a backup's target is often not made
// yet). A relative text, or none, opens at the top, never at the process's
// current folder.
QString openingFolder(const QString& text)
{
    if (!QDir::isAbsolutePath(text))
        return topFolder();
    QString folder = QDir::cleanPath(text);
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return topFolder();
        folder = parent;
    }
    return folder;
}

} // namespace

void QtDesktop::showMessage(const QString& text, const QString& title, Icon icon)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, owner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDesktop::showMessageOffering(const QString& text, const QString& title, Icon icon, const QString& action)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, owner());
    box.setTextFormat(Qt::PlainText);
    QPushButton* offered = box.addButton(action, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == offered;
}

bool QtDesktop::askYesNo(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, owner());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

OverwriteAnswer QtDesktop::askOverwrite(const QString& text, const QString& details, const QString& title,
                                        std::stop_token stop)
{
    QMessageBox box(QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll |
                        QMessageBox::Cancel,
                    owner());
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(details);
    box.button(QMessageBox::YesToAll)->setText(QStringLiteral("Yes to All"));
    box.button(QMessageBox::NoToAll)->setText(QStringLiteral("No to All"));
    box.setDefaultButton(QMessageBox::No);
    // Closing the box without an answer counts as No.
    box.setEscapeButton(QMessageBox::No);
    // A stop (a signal, the window going away) closes the box; the callback may come from any thread.
    const std::stop_callback closeOnStop(stop, [&box] {
        QMetaObject::invokeMethod(
            &box, [&box] { box.done(QMessageBox::No); }, Qt::QueuedConnection);
    });
    switch (box.exec()) {
    case QMessageBox::Yes:
        return OverwriteAnswer::Yes;
    case QMessageBox::YesToAll:
        return OverwriteAnswer::YesToAll;
    case QMessageBox::NoToAll:
        return OverwriteAnswer::NoToAll;
    case QMessageBox::Cancel:
        return OverwriteAnswer::Cancel;
    default:
        return OverwriteAnswer::No;
    }
}

std::optional<QString> QtDesktop::pickFolder(const QString& title, const QString& startFolder)
{
    // With no folder that exists to open at, the dialog would open where it
    // was last, which may be the other box's folder.
    const QString folder =
        QFileDialog::getExistingDirectory(owner(), title, openingFolder(startFolder), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void QtDesktop::playSound(const QString& file)
{
    m_sound.play(file);
}

bool QtDesktop::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void QtDesktop::notify(const QString& title, const QString& text)
{
    Notification::send(title, text);
}
