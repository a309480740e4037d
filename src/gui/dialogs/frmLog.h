#pragma once

#include "gui/widgets/OuterSize.h"

#include <QDialog>

class LogStore;
class Registry;
class QLabel;
class QListView;
class QPushButton;
class QWidget;

// The log window: the copy log, its line count, Clear List and OK. It is
// made once, hidden, when the log is loaded, and shown modally with exec();
// OK and the close box hide it again and keep the log. Its size is kept under
// MainKey as LogWidth and LogHeight, in twips of the window's outer size.
class frmLog final : public QDialog {
    Q_OBJECT

public:
    static constexpr int MinWidthTwips = 4695;
    static constexpr int MinHeightTwips = 5145;

    // Restores the stored size at once.
    frmLog(LogStore& store, Registry& registry, QWidget* parent = nullptr);

    QListView* List1() const { return m_list; }
    QPushButton* btnOK() const { return m_ok; }
    QPushButton* btnClear() const { return m_clear; }
    QLabel* Lbl_ListInfo() const { return m_listInfo; }

    // The tooltip for a pointer at height y of the list's viewport: the line
    // there with a space before and after it, or empty when no line is there.
    QString itemTipAt(int y) const;

    // The window's outer size, which it stores.
    OuterSize& outerSize() { return m_outerSize; }

    // Selects the line and scrolls it to the top of the list, now or when the window is next shown.
    void showLine(int line);

    // OK and the close box both store the size and report the Log button's state.
    void accept() override;
    void reject() override;

signals:
    // Whether the main window's Log button is to be enabled: the log holds lines.
    void logButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void restoreSize();
    void storeSize();
    void clearList();
    void scrollToLine();

    LogStore& m_store;
    Registry& m_registry;
    QListView* m_list = nullptr;
    QWidget* m_bottomStrip = nullptr;
    QWidget* m_buttonStrip = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_listInfo = nullptr;
    OuterSize m_outerSize{*this};
    // The line to show once the list has its size; -1 for none.
    int m_lineToShow = -1;
};
