#pragma once

#include <QObject>

// Installed on the application: Enter (and the keypad's Enter) on a focused
// push button presses it, as Space does, in every window. Qt leaves Enter
// to a dialog's default button and ignores it elsewhere.
class EnterPressesButtons final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
