#pragma once

#include <QDialog>
#include <QTest>
#include <QWindow>

// The window that opens a dialog, placed away from the middle of the screen,
// so a dialog centred on the screen is told apart from one centred over it.
struct OwnerWindow : QWidget {
    OwnerWindow() { setGeometry(150, 100, 650, 500); }
};

// Shows the dialog and checks that it belongs to its owner: centred over it,
// kept above it and without a taskbar entry of its own (a transient dialog).
inline void verifyOpensOverOwner(QDialog& dialog, OwnerWindow& owner)
{
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.parentWidget(), &owner);
    QCOMPARE(dialog.windowType(), Qt::Dialog);
    QCOMPARE(dialog.windowHandle()->transientParent(), owner.windowHandle());
    const QPoint offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1 px, %2 px off the owner's centre").arg(offset.x()).arg(offset.y())));
}
