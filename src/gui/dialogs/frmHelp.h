#pragma once

#include "gui/widgets/OuterSize.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The help window: the help file "Tavlo.txt" of the program's folder in a
// read-only box, read whole each time the window is made. Made for one
// opening and shown modally with exec(); OK, Cancel, Escape and the close box
// close it.
// It belongs to the window that opens it: it opens centred over that window,
// stays above it and has no taskbar entry of its own.
class frmHelp final : public QDialog {
    Q_OBJECT

public:
    static constexpr int MinWidthTwips = 7700;
    static constexpr int MinHeightTwips = 6300;

    frmHelp(const QString& appFolder, QWidget& parent);

    QPlainTextEdit* Text1() const { return m_text; }
    QPushButton* btnOK() const { return m_ok; }
    QPushButton* btnCancel() const { return m_cancel; }

    // The window's outer size, to which its minimum size applies.
    OuterSize& outerSize() { return m_outerSize; }

    // What the box shows when the help file cannot be read.
    static QString initialText();
    // The help text with its systemd unit's ExecStart naming program, the
    // one running, where the text names the packaged /usr/bin/tavlo.
    static QString withProgram(QString text, const QString& program);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Enter does not close this window; it presses a focused button, as on any button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadHelpFile(const QString& path);

    QPlainTextEdit* m_text = nullptr;
    QWidget* m_strip = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_image = nullptr;
    OuterSize m_outerSize{*this};
};
