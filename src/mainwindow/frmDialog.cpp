/*
 * Shows a small fixed-size window with an optional animation while copying goes on. The
 * constructor places everything from twips and leaves m_movie set only when the clip is usable,
 * which stopAtFirstFrame() relies on. Close events are refused, so the owning code has to hide or
 * delete the dialog.
 */
#include "frmDialog.h"

#include "Twips.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

frmDialog::frmDialog(const QString& appFolder, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Copying..."));
    setFixedSize(Twips::toPixels(4365), Twips::toPixels(1575));
    setFocusPolicy(Qt::NoFocus);

    Ani = new QLabel(this);
    Ani->setGeometry(Twips::toPixels(0, 120, 4335, 855));
    Ani->setAlignment(Qt::AlignCenter);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(Twips::toPixels(1560, 1080, 1215, 375));
    // Otherwise Enter in the dialog could press Cancel, as push buttons in a QDialog are
    // auto-default.
    CancelButton->setAutoDefault(false);

    // A missing or unreadable clip leaves a dialog without animation.
    const QString clip = appFolder + QStringLiteral("/Progress.mpn");
    if (QFile::exists(clip)) {
        auto* movie = new QMovie(clip, QByteArray(), this);
        if (movie->isValid()) {
            m_movie = movie;
            Ani->setMovie(m_movie);
            m_movie->start();
        } else {
            // An invalid movie is deleted at once, so m_movie stays unset.
            delete movie;
        }
    }
    // Centred on the main window.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void frmDialog::stopAtFirstFrame()
{
    if (!m_movie)
        return;
    m_movie->stop();
    m_movie->jumpToFrame(0);
}

void frmDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
