/*
 * Checks how the content of a folder box decides where the folder picker opens, and how the picked
 * folder comes back. Data rows feed SpecialFolderPath, BrowseStartFolder and BrowseForFolder; the
 * last runs against a FakeDesktop, which records the title and start folder of each picker call
 * and answers with a folder set beforehand. Expected standard folders come from QStandardPaths
 * through one helper, so its test mode has to be on before the data functions run.
 */
#include "gui/mainwindow/BrowseFolders.h"
#include "support/FakeDesktop.h"

#include <QStandardPaths>
#include <QTest>

using OptionalFolder = std::optional<FolderRef>;
// Lets optional values travel through QTest's data columns, where a missing folder must stay
// distinct from an empty text.
Q_DECLARE_METATYPE(OptionalFolder)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_BrowseFolders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void specialFolders_data();
    void specialFolders();
    void startFolder_data();
    void startFolder();
    void resultIsReturnedAsChosen_data();
    void resultIsReturnedAsChosen();
    void eachBrowseStartsFromItsOwnBox();
};

namespace {

QString standard(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

} // namespace

void tst_BrowseFolders::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // An empty documents path would look the same as the empty result expected for an unknown id,
    // and the rows for id 5 would prove nothing.
    QVERIFY(!standard(QStandardPaths::DocumentsLocation).isEmpty());
}

void tst_BrowseFolders::specialFolders_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("folder");

    QTest::newRow("0 desktop") << 0 << standard(QStandardPaths::DesktopLocation);
    QTest::newRow("5 documents") << 5 << standard(QStandardPaths::DocumentsLocation);
    QTest::newRow("13 music") << 13 << standard(QStandardPaths::MusicLocation);
    QTest::newRow("14 videos") << 14 << standard(QStandardPaths::MoviesLocation);
    QTest::newRow("16 desktop folder") << 16 << standard(QStandardPaths::DesktopLocation);
    QTest::newRow("17 computer") << 17 << "/";
    QTest::newRow("39 pictures") << 39 << standard(QStandardPaths::PicturesLocation);
    QTest::newRow("40 home") << 40 << standard(QStandardPaths::HomeLocation);
    // An id without a folder gives no value, which specialFolders() turns into the empty string
    // through value_or().
    QTest::newRow("unknown") << 36 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void tst_BrowseFolders::specialFolders()
{
    QFETCH(int, id);
    QFETCH(QString, folder);
    QCOMPARE(SpecialFolderPath(id).value_or(QString()), folder);
}

void tst_BrowseFolders::startFolder_data()
{
    QTest::addColumn<OptionalFolder>("start");
    QTest::addColumn<OptionalFolder>("root");
    QTest::addColumn<QString>("opensAt");

    const QString documents = standard(QStandardPaths::DocumentsLocation);
    const OptionalFolder none;
    QTest::newRow("path") << OptionalFolder("/data/photos") << none << "/data/photos";
    QTest::newRow("one trailing slash removed") << OptionalFolder("/data/") << none << "/data";
    // Exactly one slash goes: "/data//" becomes "/data/", not "/data".
    QTest::newRow("only one trailing slash removed") << OptionalFolder("/data//") << none << "/data/";
    QTest::newRow("root stays") << OptionalFolder("/") << none << "/";
    QTest::newRow("missing path passed on") << OptionalFolder("/no/such/folder") << none << "/no/such/folder";
    // An empty text is still a given start, so root id 40 is not consulted; only a missing start
    // falls back to the root.
    QTest::newRow("empty text: no preselection") << OptionalFolder("") << OptionalFolder(40) << "";
    QTest::newRow("blank text is a path") << OptionalFolder(" ") << none << " ";
    QTest::newRow("number") << OptionalFolder(5) << none << documents;
    QTest::newRow("text that reads as a number") << OptionalFolder("5") << none << documents;
    QTest::newRow("number text with blanks") << OptionalFolder(" 5 ") << none << documents;
    // "2024" reads as a number and is therefore taken as an id, not as a folder name; no folder
    // has that id, so nothing is preselected.
    QTest::newRow("unknown id: no preselection") << OptionalFolder("2024") << none << "";
    QTest::newRow("missing start: the desktop") << none << none << standard(QStandardPaths::DesktopLocation);
    QTest::newRow("missing start: root id") << none << OptionalFolder(40) << standard(QStandardPaths::HomeLocation);
    QTest::newRow("missing start: root path") << none << OptionalFolder("/srv/share/") << "/srv/share";
    QTest::newRow("missing start: root number text") << none << OptionalFolder("5") << documents;
    QTest::newRow("missing start: unknown root") << none << OptionalFolder(999) << "";
}

void tst_BrowseFolders::startFolder()
{
    QFETCH(OptionalFolder, start);
    QFETCH(OptionalFolder, root);
    QFETCH(QString, opensAt);

    // The start folder is checked twice: as computed, and as it reaches the picker through
    // BrowseForFolder.
    QCOMPARE(BrowseStartFolder(start, root), opensAt);

    FakeDesktop desktop;
    BrowseForFolder(desktop, BrowseTitle, start, root);
    QCOMPARE(desktop.pickerCalls.size(), 1);
    QCOMPARE(desktop.pickerCalls[0].first, QStringLiteral("Select an Folder"));
    QCOMPARE(desktop.pickerCalls[0].second, opensAt);
}

void tst_BrowseFolders::resultIsReturnedAsChosen_data()
{
    QTest::addColumn<std::optional<QString>>("chosen");
    QTest::addColumn<QString>("result");
    QTest::newRow("folder") << std::optional<QString>("/home/ann/Photos") << "/home/ann/Photos";
    QTest::newRow("root") << std::optional<QString>("/") << "/";
    QTest::newRow("name with spaces and non-ASCII")
        << std::optional<QString>("/mnt/Bilder 2024/Ærø") << "/mnt/Bilder 2024/Ærø";
    // A picker closed without a choice gives no value, which comes back as an empty string.
    QTest::newRow("cancelled") << std::optional<QString>() << "";
}

void tst_BrowseFolders::resultIsReturnedAsChosen()
{
    QFETCH(std::optional<QString>, chosen);
    QFETCH(QString, result);
    FakeDesktop desktop;
    desktop.setNextFolder(chosen);
    // The trailing slash is taken off the start folder only; the chosen folder must come back
    // unchanged.
    QCOMPARE(BrowseForFolder(desktop, BrowseTitle, FolderRef("/tmp/")), result);
}

void tst_BrowseFolders::eachBrowseStartsFromItsOwnBox()
{
    FakeDesktop desktop;
    desktop.setNextFolder(QStringLiteral("/data/from"));
    QCOMPARE(BrowseForFolder(desktop, BrowseTitle, FolderRef("/data/from/")), "/data/from");
    // The box is empty this time, so the picker must get an empty start and not the folder chosen
    // just before.
    BrowseForFolder(desktop, BrowseTitle, FolderRef(QString()));
    QCOMPARE(desktop.pickerCalls.size(), 2);
    QCOMPARE(desktop.pickerCalls[1].second, QString());
}

// No widgets are created, as the picker is a fake, so a core application is enough.
QTEST_GUILESS_MAIN(tst_BrowseFolders)
#include "tst_BrowseFolders.moc"
