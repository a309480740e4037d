// The main window's place and size on the screen.
#include "gui/mainwindow/FrmMain.h"

#include "gui/mainwindow/StartStop.h"
#include "gui/widgets/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>

void FrmMain::centreOnScreen()
{
    StartStop::centre(*this);
    m_centreWhenFramed = true;
    centreIfFramed();
}

void FrmMain::centreIfFramed()
{
    if (m_centreWhenFramed && frameGeometry().size() != size()) {
        m_centreWhenFramed = false;
        fitToScreen();
        StartStop::centre(*this);
    }
}

void FrmMain::fitToScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the window system has framed the window, a title bar of the style's height stands for the frame.
    QSize frame = frameGeometry().size() - size();
    if (frame.height() <= 0)
        frame = QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    fitInto(screen->availableGeometry(), frame);
}

void FrmMain::fitInto(const QRect& area, const QSize& frame)
{
    const QSize full(Twips::toPixels(ClientWidth), Twips::toPixels(ClientHeight));
    const QSize room = area.size() - frame;
    QSize client = full.boundedTo(room);
    // A surface that scrolls up and down is wider by its scroll bar, where the screen has room for it.
    if (client.height() < full.height())
        client.setWidth(std::min(full.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent), room.width()));
    if (client == size())
        return;
    QWidget* strip = m_controls.PicBakgrunn;
    if (!m_scroll) {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("scrSurface"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidget(m_controls.surface);
        m_scroll->show();
    }
    setFixedSize(client);
    m_scroll->setGeometry(0, 0, client.width(), client.height() - strip->height());
    strip->setGeometry(0, client.height() - strip->height(), client.width(), strip->height());
}

void FrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    centreIfFramed();
}

void FrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager's frame arrives after the window is shown, and moves it.
    centreIfFramed();
}
