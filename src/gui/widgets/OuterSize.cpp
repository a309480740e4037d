#include "gui/widgets/OuterSize.h"

#include <QRect>
#include <QWidget>

void OuterSize::setMinimum(const QSize& outer)
{
    m_minimum = outer;
    m_window.setMinimumSize((outer - m_frame).expandedTo(QSize(0, 0)));
}

void OuterSize::resize(const QSize& outer)
{
    if (m_frame.isNull())
        m_pending = outer;
    // resize() raises a size below the minimum to the minimum.
    m_window.resize((outer - m_frame).expandedTo(QSize(1, 1)));
}

QSize OuterSize::size() const
{
    return m_window.size() + m_frame;
}

void OuterSize::frameMayHaveChanged()
{
    // A window not shown, or not framed yet, tells nothing of its frame; a
    // maximised one may lose its borders, and keeps the size it was given.
    if (!m_window.isVisible() || m_window.windowState() != Qt::WindowNoState)
        return;
    const QSize frame = m_window.frameGeometry().size() - m_window.size();
    if (!frame.isNull() && frame.isValid())
        setFrame(frame);
}

void OuterSize::setFrame(const QSize& frame)
{
    if (frame == m_frame)
        return;
    const QSize outer = m_pending.value_or(size());
    // A window placed by its centre (over its owner) stays centred there.
    const QPoint centre = m_window.frameGeometry().center();
    m_frame = frame;
    m_pending.reset();
    setMinimum(m_minimum);
    resize(outer);
    if (m_window.isVisible()) {
        QRect placed(m_window.frameGeometry().topLeft(), size());
        placed.moveCenter(centre);
        m_window.move(placed.topLeft());
    }
}
