// Enter on a focused push button presses it; elsewhere Enter is left alone.
#include "gui/widgets/EnterPressesButtons.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class EnterPressesButtonsTest : public QObject {
    Q_OBJECT

private slots:
    void enterOnFocusedButton_data();
    void enterOnFocusedButton();
};

void EnterPressesButtonsTest::enterOnFocusedButton_data()
{
    // Key and modifiers travel as plain int and are cast back to the Qt types at the key click.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true;
    QTest::newRow("Space, as before") << int(Qt::Key_Space) << int(Qt::NoModifier) << true << true;
    QTest::newRow("Ctrl+Enter is not Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << false;
    QTest::newRow("disabled button") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << false;
}

void EnterPressesButtonsTest::enterOnFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, enabled);
    QFETCH(bool, pressed);

    EnterPressesButtons filter;
    // On the application object the filter sees the events of every widget. It is declared before
    // the window, so it outlives it, and its destruction at the end of the row uninstalls it.
    qApp->installEventFilter(&filter);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Copy"), &window);
    layout->addWidget(edit);
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy returned(edit, &QLineEdit::returnPressed);

    // Focus comes before setEnabled, since a disabled button cannot take focus.
    button->setFocus();
    button->setEnabled(enabled);
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The retry runs the event loop, so a click that is only signalled later still counts. When 0
    // is expected it passes at once.
    QTRY_COMPARE(clicked.size(), pressed ? 1 : 0);

    // A line edit still gets its own Enter.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(returned.size(), 1);
    // The count is unchanged: Enter in the line edit must not press the button too.
    QCOMPARE(clicked.size(), pressed ? 1 : 0);
}

QTEST_MAIN(EnterPressesButtonsTest)
#include "tst_EnterPressesButtons.moc"
