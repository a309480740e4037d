#pragma once

#include <QLabel>

// A label that acts as a link: dark blue, bold and underlined, a hand pointer,
// and clicked() when a left press is released over it.
class LinkLabel final : public QLabel {
    Q_OBJECT

public:
    LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
