#include "OwnerWindow.h"
#include "gui/dialogs/frmHelp.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class tst_frmHelp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void showsTheHelpFile_data();
    void showsTheHelpFile();
    void unreadableFileKeepsTheInitialText();
    void unitNamesTheProgramRunning_data();
    void unitNamesTheProgramRunning();
    void readAfreshAtEveryOpening();
    void boxIsReadOnlyPaleYellowAndFixed();
    void boxFollowsTheWindowsSize();
    void buttonsCloseBoxAndEscapeClose_data();
    void buttonsCloseBoxAndEscapeClose();
    void opensOverTheWindowThatOpensIt();
    void screenshot();

private:
    void writeHelp(const QByteArray& content);

    std::unique_ptr<QTemporaryDir> m_dir;
    OwnerWindow m_owner;
};

void tst_frmHelp::init()
{
    // Assigning the new folder destroys the previous one and removes its files, so no Tavlo.txt is
    // carried over from an earlier row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_frmHelp::writeHelp(const QByteArray& content)
{
    // The file is closed when this object goes out of scope, so the content is on disk before the
    // caller builds a window. Truncating lets a second call replace the text of the first.
    QFile file(m_dir->filePath(QStringLiteral("Tavlo.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void tst_frmHelp::showsTheHelpFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    // The content is not used in this row, since nothing is written when present is false.
    QTest::newRow("missing: initial text") << false << QByteArray() << frmHelp::initialText();
    // An empty file is a valid one: the box stays empty and does not fall back to the initial
    // text.
    QTest::newRow("empty file: empty box") << true << QByteArray() << "";
    QTest::newRow("CR LF lines") << true << QByteArray("HELP\r\n\r\n/S  subfolders\r\n") << "HELP\n\n/S  subfolders\n";
    QTest::newRow("LF lines") << true << QByteArray("one\ntwo") << "one\ntwo";
    QTest::newRow("UTF-8") << true << QByteArray("Kopi av m\xc3\xa5nedsrapporter \xe2\x80\x94 \xc2\xa9")
                           << QStringLiteral("Kopi av månedsrapporter \u2014 \u00A9");
    QTest::newRow("markup shown as text") << true << QByteArray("<b>not bold</b> & more") << "<b>not bold</b> & more";
}

void tst_frmHelp::showsTheHelpFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    if (present)
        writeHelp(content);
    frmHelp help(m_dir->path(), m_owner);
    QCOMPARE(help.Text1()->toPlainText(), shown);
    QCOMPARE(help.windowTitle(), QStringLiteral("Help"));
}

void tst_frmHelp::unitNamesTheProgramRunning_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("execStart");
    QTest::newRow("the package's") << "/usr/bin/tavlo" << "ExecStart=/usr/bin/tavlo --run Nightly";
    QTest::newRow("a clone's build") << "/home/ann/src/tavlo/build/tavlo"
                                     << "ExecStart=/home/ann/src/tavlo/build/tavlo --run Nightly";
    QTest::newRow("a space, quoted") << "/home/ann/my tools/tavlo" << "ExecStart=\"/home/ann/my tools/tavlo\" --run Nightly";
    QTest::newRow("a specifier's sign, escaped") << "/opt/100%/tavlo" << "ExecStart=/opt/100%%/tavlo --run Nightly";
}

// The help's timer unit names the program that shows it, as systemd reads a command line.
void tst_frmHelp::unitNamesTheProgramRunning()
{
    QFETCH(QString, program);
    QFETCH(QString, execStart);
    const QString text = QStringLiteral("[Service]\n    Type=oneshot\n    ExecStart=/usr/bin/tavlo --run Nightly\n");
    QCOMPARE(frmHelp::withProgram(text, program),
             QStringLiteral("[Service]\n    Type=oneshot\n    ") + execStart + u'\n');
}

void tst_frmHelp::unreadableFileKeepsTheInitialText()
{
    // A folder in the file's place opens but cannot be read.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Tavlo.txt")));
    frmHelp help(m_dir->path(), m_owner);
    // A failed read must not be mistaken for an empty file, which would leave the box blank.
    QCOMPARE(help.Text1()->toPlainText(), frmHelp::initialText());
}

void tst_frmHelp::readAfreshAtEveryOpening()
{
    writeHelp("first");
    // The temporary window lives to the end of the statement, long enough for its box to be read.
    // The next one is a new object, so a text kept from the first opening would show up as a
    // failure below.
    QCOMPARE(frmHelp(m_dir->path(), m_owner).Text1()->toPlainText(), QStringLiteral("first"));
    writeHelp("second");
    QCOMPARE(frmHelp(m_dir->path(), m_owner).Text1()->toPlainText(), QStringLiteral("second"));
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("Tavlo.txt"))));
    QCOMPARE(frmHelp(m_dir->path(), m_owner).Text1()->toPlainText(), frmHelp::initialText());
}

void tst_frmHelp::boxIsReadOnlyPaleYellowAndFixed()
{
    writeHelp("text");
    frmHelp help(m_dir->path(), m_owner);
    help.show();
    QVERIFY(help.Text1()->isReadOnly());
    // Read-only must still let the user select text with the mouse, for instance to copy it.
    QVERIFY(help.Text1()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::keyClicks(help.Text1(), QStringLiteral("typed"));
    QCOMPARE(help.Text1()->toPlainText(), QStringLiteral("text"));
    QCOMPARE(help.Text1()->palette().color(QPalette::Base), QColor(255, 255, 192));
    // Fixed pitch by what it means: some faces whose glyphs all have one width
    // do not call themselves fixed pitch.
    const QFontMetrics metrics(help.Text1()->font());
    // Six narrow and six wide letters must take the same room. Repeating them makes a small
    // difference show in whole pixels: 0.2 of a pixel per letter adds up to 1.2.
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiiiii")), metrics.horizontalAdvance(QStringLiteral("WWWWWW")));
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("......")), metrics.horizontalAdvance(QStringLiteral("MMMMMM")));
    QCOMPARE(help.Text1()->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void tst_frmHelp::boxFollowsTheWindowsSize()
{
    frmHelp help(m_dir->path(), m_owner);
    help.show();
    // The minimum is the outer size, frame included.
    const QSize minimum(7700 / 15, 6300 / 15);
    // The frame may arrive some time after show(), so the comparison is retried until the outer
    // size settles.
    QTRY_COMPARE(help.frameGeometry().size(), minimum);
    // What the frame adds around the client area; resize() and size() leave it out.
    const QSize frame = help.frameGeometry().size() - help.size();
    for (const QSize& asked : {QSize(900, 700), QSize(200, 100), QSize(600, 300)}) {
        help.resize(asked);
        const QSize size = help.size();
        // Width and height are raised separately. Without a frame the minimum is 513 by 420, so
        // 200 by 100 becomes 513 by 420, while 600 by 300 keeps its width and becomes 600 by 420.
        QCOMPARE(size, asked.expandedTo(minimum - frame));
        // The buttons keep a strip of 88 pixels at the right: a client width of 600 leaves 512 for
        // the box.
        QCOMPARE(help.Text1()->geometry(), QRect(0, 0, size.width() - 88, size.height()));
        QVERIFY(help.btnOK()->mapTo(&help, QPoint(0, 0)).x() > help.Text1()->geometry().right());
    }
    help.showMaximized();
    // Maximizing is up to the window system and can take a while, hence the retries here and for
    // the width.
    QTRY_VERIFY(help.isMaximized());
    QTRY_COMPARE(help.Text1()->width(), help.width() - 88);
}

void tst_frmHelp::buttonsCloseBoxAndEscapeClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("Cancel") << "Cancel" << true;
    QTest::newRow("close box") << "close" << true;
    QTest::newRow("Escape") << "Escape" << true;
    // Return pressed in the text box leaves the window open, unlike on a focused button.
    QTest::newRow("Enter") << "Enter" << false;
    QTest::newRow("Enter on OK") << "Enter on OK" << true;
    QTest::newRow("Enter on Cancel") << "Enter on Cancel" << true;
    QTest::newRow("keypad Enter on OK") << "keypad Enter on OK" << true;
    QTest::newRow("Space on Cancel") << "Space on Cancel" << true;
    QTest::newRow("Escape on OK") << "Escape on OK" << true;
}

void tst_frmHelp::buttonsCloseBoxAndEscapeClose()
{
    QFETCH(QString, how);
    QFETCH(bool, closes);
    frmHelp help(m_dir->path(), m_owner);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    if (how == "OK")
        QTest::mouseClick(help.btnOK(), Qt::LeftButton);
    else if (how == "Cancel")
        QTest::mouseClick(help.btnCancel(), Qt::LeftButton);
    else if (how == "close")
        help.close();
    else if (how == "Escape" || how == "Enter")
        QTest::keyClick(help.Text1(), how == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
    else {
        // The remaining rows read as a key followed by a button: the end of the text picks the
        // button and its start picks the key. A new row has to keep to this pattern.
        QPushButton* button = how.endsWith("OK") ? help.btnOK() : help.btnCancel();
        button->setFocus();
        // Confirms that the focus has moved before the key is sent.
        QCOMPARE(help.focusWidget(), button);
        const Qt::Key key = how.startsWith("Enter")    ? Qt::Key_Return
                            : how.startsWith("keypad") ? Qt::Key_Enter
                            : how.startsWith("Space")  ? Qt::Key_Space
                                                       : Qt::Key_Escape;
        // The keypad's Enter has a key code of its own and carries the keypad modifier, so it is
        // tested apart from Return.
        QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(help.isVisible(), !closes);
}

void tst_frmHelp::opensOverTheWindowThatOpensIt()
{
    frmHelp help(m_dir->path(), m_owner);
    verifyOpensOverOwner(help, m_owner);
}

// With TAVLO_SHOTS set to a folder, leaves a picture of the window there to look at.
void tst_frmHelp::screenshot()
{
    const QString folder = qEnvironmentVariable("TAVLO_SHOTS");
    if (folder.isEmpty())
        QSKIP("TAVLO_SHOTS names no folder");
    // The window reads from the temporary folder, so the real files are copied there first.
    // QFile::copy does not overwrite, which is no obstacle in a folder that init() has just made.
    for (const QString& name : {QStringLiteral("Tavlo.txt"), QStringLiteral("Help24.png")})
        QVERIFY(QFile::copy(QStringLiteral(TAVLO_RESOURCES "/") + name, m_dir->filePath(name)));
    frmHelp help(m_dir->path(), m_owner);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QVERIFY(help.grab().save(folder + QStringLiteral("/help-window.png")));
}

QTEST_MAIN(tst_frmHelp)
#include "tst_frmHelp.moc"
