/*
 * Qt Test cases that build the About box from made-up version details and check its texts, links,
 * logo and keys. Apart from the screenshot, the tests take those details from version(), so the
 * expected strings must change together with it. Each box is also handed m_desktop, which records
 * the addresses a click would open, and m_owner, the window it opens over. Both belong to the test
 * object and outlive the single test, so what one test leaves in them is still there for the next.
 */
#include "OwnerWindow.h"
#include "gui/dialogs/AboutTexts.h"
#include "gui/dialogs/LinkLabel.h"
#include "gui/dialogs/frmAbout.h"
#include "support/FakeDesktop.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class tst_frmAbout : public QObject {
    Q_OBJECT

private slots:
    void showsTheVersionInformation();
    void linksOpenThroughTheDesktop();
    void linksTakeTheThemesLinkColour();
    void logoSwapsWhilePressed_data();
    void logoSwapsWhilePressed();
    void enterAndEscapeClose_data();
    void enterAndEscapeClose();
    void everyControlFitsTheWindow();
    void opensOverTheWindowThatOpensIt();
    void screenshot();

private:
    static VersionInfo version();
    FakeDesktop m_desktop;
    OwnerWindow m_owner;
};

VersionInfo tst_frmAbout::version()
{
    VersionInfo info;
    info.productName = QStringLiteral("Tavlo");
    info.major = 5;
    info.revision = 203;
    info.copyright = QStringLiteral("Copyright (c) 2026 Grenholt\\nAll rights reserved. (C)");
    info.comments = QStringLiteral("Copies <folders> & files.");
    info.mailAddress = QStringLiteral("tavlo@grenholt.example");
    info.homePage = QStringLiteral("https://grenholt.example/tavlo");
    return info;
}

void tst_frmAbout::showsTheVersionInformation()
{
    frmAbout about(version(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    // The trailing space is part of the expected title, and the product name does not appear in
    // it.
    QCOMPARE(about.windowTitle(), QStringLiteral("About "));
    // Major 5 and revision 203 are joined by a dot after the product name.
    QCOMPARE(about.lblTitle()->text(), QStringLiteral("Tavlo v5.203"));
    QCOMPARE(about.lblCopyright()->text(), QStringLiteral("Copyright \u00A9 2026 Grenholt\nAll rights reserved. (C)"));
    QCOMPARE(about.lblComments()->text(), QStringLiteral("Copies <folders> & files."));
    // As rich text, the word in angle brackets would be taken for a tag and vanish from the label.
    QCOMPARE(about.lblComments()->textFormat(), Qt::PlainText);
    QCOMPARE(about.lblTitle()->font().family(), QStringLiteral("Arial"));
    QVERIFY(about.lblTitle()->font().bold());
    QCOMPARE(about.lblHomePage()->toolTip(), QStringLiteral("https://grenholt.example/tavlo"));
    QCOMPARE(about.lblEMail()->toolTip(), QStringLiteral("tavlo@grenholt.example"));
    QVERIFY(!about.picLogo()->pixmap().isNull());
}

void tst_frmAbout::linksOpenThroughTheDesktop()
{
    frmAbout about(version(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QTest::mouseClick(about.lblEMail(), Qt::LeftButton);
    QTest::mouseClick(about.lblHomePage(), Qt::LeftButton);
    // Another button, or a press dragged off the link, opens nothing.
    QTest::mouseClick(about.lblHomePage(), Qt::RightButton);
    QTest::mousePress(about.lblEMail(), Qt::LeftButton);
    // The point is relative to the label, so (-5, -5) lies above and to the left of it.
    QTest::mouseRelease(about.lblEMail(), Qt::LeftButton, {}, QPoint(-5, -5));

    // Of the four gestures above, just the two left clicks count. The list is not emptied between
    // tests, so a test that runs earlier and opens a link would upset this number.
    QCOMPARE(m_desktop.urls.size(), 2);
    QCOMPARE(m_desktop.urls[0], AboutTexts::mailLink(QStringLiteral("tavlo@grenholt.example"), "Tavlo v5.203"));
    // The space in the subject has to be percent-encoded when the address leaves as bytes.
    QCOMPARE(m_desktop.urls[0].toEncoded(), QByteArray("mailto:tavlo@grenholt.example?subject=Tavlo%20v5.203"));
    QCOMPARE(m_desktop.urls[1], QUrl(QStringLiteral("https://grenholt.example/tavlo")));
    // Following a link leaves the box open.
    QVERIFY(about.isVisible());
}

void tst_frmAbout::linksTakeTheThemesLinkColour()
{
    // A dark theme: a link in its own colour stays readable on the dark window.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    frmAbout about(version(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    // The palette is set after the box is built, so the labels have to follow a later theme
    // change, not just the colours found at construction.
    about.setPalette(dark);
    // The colour is looked up through the role the label paints its text with, so the test holds
    // whichever role that is.
    for (const QLabel* link : {about.lblEMail(), about.lblHomePage()})
        QCOMPARE(link->palette().color(link->foregroundRole()), QColor(0x8a, 0xb4, 0xf8));
}

void tst_frmAbout::logoSwapsWhilePressed_data()
{
    // The value picks the point where the button is let go; the press itself is on the logo in
    // each row.
    QTest::addColumn<QString>("releasedOn");
    QTest::newRow("the logo's place") << "logo";
    QTest::newRow("the title") << "title";
    QTest::newRow("the OK button") << "OK";
    QTest::newRow("outside the box") << "outside";
}

void tst_frmAbout::logoSwapsWhilePressed()
{
    QFETCH(QString, releasedOn);
    frmAbout about(version(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.picLogo()->isVisible());
    QVERIFY(!about.picLogo2()->isVisible());
    // Both pictures share one place, so the swap moves nothing else in the box.
    QCOMPARE(about.picLogo2()->geometry(), about.picLogo()->geometry());

    // Through the window, as the window system delivers them: whichever
    // widget the release reaches, the logo comes back.
    QWindow* window = about.windowHandle();
    // The point is given in window coordinates although geometry() is relative to the parent,
    // which works as long as the logo sits directly in the box. The right button is used here and
    // the left one below, so both must swap the pictures.
    QTest::mousePress(window, Qt::RightButton, {}, about.picLogo()->geometry().center());
    QVERIFY(!about.picLogo()->isVisible());
    QVERIFY(about.picLogo2()->isVisible());

    // The logo is hidden by now, but a hidden widget keeps its geometry.
    QPoint at = about.picLogo()->geometry().center();
    if (releasedOn == "title")
        at = about.lblTitle()->geometry().center();
    else if (releasedOn == "OK")
        at = about.cbOK()->geometry().center();
    else if (releasedOn == "outside")
        at = QPoint(about.width() + 40, -30);
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    QVERIFY(about.picLogo()->isVisible());
    QVERIFY(!about.picLogo2()->isVisible());
    // Letting go over the OK button must not count as a click on it and close the box.
    QVERIFY(about.isVisible());

    // The next press on the logo swaps again.
    QTest::mousePress(window, Qt::LeftButton, {}, about.picLogo()->geometry().center());
    QVERIFY(about.picLogo2()->isVisible());
    QTest::mouseRelease(window, Qt::LeftButton, {}, about.picLogo()->geometry().center());
    QVERIFY(about.picLogo()->isVisible());
}

void tst_frmAbout::enterAndEscapeClose_data()
{
    QTest::addColumn<int>("key");
    // This is the main keyboard's Return key. The keys are stored as int to match the column's
    // type and are cast back to Qt::Key in the test.
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void tst_frmAbout::enterAndEscapeClose()
{
    QFETCH(int, key);
    frmAbout about(version(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.cbOK()->isDefault());
    // The key goes to the box itself and not to the button, so Return has to reach OK by way of
    // its being the default.
    QTest::keyClick(&about, Qt::Key(key));
    QVERIFY(!about.isVisible());
}

void tst_frmAbout::everyControlFitsTheWindow()
{
    frmAbout about(version(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    about.show();
    const QRect client = about.rect();
    for (QWidget* child : about.findChildren<QWidget*>()) {
        // A child that is a window of its own has its geometry in screen coordinates, which cannot
        // be compared with the client area.
        if (child->isWindow() || !child->isVisible())
            continue;
        QVERIFY2(client.contains(child->geometry()), qPrintable(child->metaObject()->className()));
    }
    // The links sit in the sentence's gaps, clear of each other.
    QVERIFY(about.lblHomePage()->geometry().right() < about.lblEMail()->x());
    // The divisions give pixels: 2040 / 15 = 136 and 2760 / 15 = 184, with the mail link at x =
    // 208 on the same height. The home page link may therefore be at most 72 pixels wide.
    QCOMPARE(about.lblHomePage()->pos(), QPoint(2040 / 15, 2760 / 15));
    QCOMPARE(about.lblEMail()->pos(), QPoint(3120 / 15, 2760 / 15));
}

void tst_frmAbout::opensOverTheWindowThatOpensIt()
{
    frmAbout about(version(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    verifyOpensOverOwner(about, m_owner);
}

// With TAVLO_SHOTS set to a folder, leaves a picture of the window there to look at.
void tst_frmAbout::screenshot()
{
    const QString folder = qEnvironmentVariable("TAVLO_SHOTS");
    if (folder.isEmpty())
        QSKIP("TAVLO_SHOTS names no folder");
    // The picture shows the program's real version details in place of the test's made-up ones.
    frmAbout about(VersionInfo::current(), QStringLiteral(TAVLO_RESOURCES), m_desktop, m_owner);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.grab().save(folder + QStringLiteral("/about-box.png")));
    QTest::mousePress(about.picLogo(), Qt::LeftButton);
    QVERIFY(about.grab().save(folder + QStringLiteral("/about-box-logo-pressed.png")));
    // The press has hidden picLogo, so the release goes to the picture now showing.
    QTest::mouseRelease(about.picLogo2(), Qt::LeftButton);
}

QTEST_MAIN(tst_frmAbout)
#include "tst_frmAbout.moc"
