#pragma once

#include <QSize>

#include <optional>

class QWidget;

// A top-level window's outer size, title bar and borders included, which is
// what its stored size and its minimum size mean. Qt sizes the client area;
// the window manager's frame around it is known only once the window is
// shown, and the client size follows it then.
class OuterSize {
public:
    explicit OuterSize(QWidget& window)
        : m_window(window)
    {}

    // The smallest outer size; a drag cannot go below it.
    void setMinimum(const QSize& outer);
    // Gives the window this outer size (at least the minimum), now and once
    // more when the frame becomes known.
    void resize(const QSize& outer);
    // The window's outer size now.
    QSize size() const;

    // The window's show, move and resize events call this: it reads the
    // frame the window manager has drawn, if any.
    void frameMayHaveChanged();
    // The frame's width and height around the client area.
    void setFrame(const QSize& frame);
    QSize frame() const { return m_frame; }

private:
    QWidget& m_window;
    QSize m_minimum{0, 0};
    QSize m_frame{0, 0};
    // Asked for before the frame was known.
    std::optional<QSize> m_pending;
};
