// What an unlucky or hostile world does to "tavlo --run": a user's set-user-ID
// program copied by root, empty and relative folders, a target folder or link
// planted by another user in a shared folder, a store made new, a layout
// without stored values, a target its owner cannot read, two names that
// differ in letter case, a user's file named like a temporary file. Each case
// says what the target and the log hold afterwards.
#include "LayoutProgram.h"
#include "cli/StoredLayoutView.h"
#include "platform/TemporaryFile.h"
#include "settings/Layouts.h"
#include "support/FakeDesktop.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t OtherUser = LayoutProgram::OtherUser;

enum class Setup {
    Plain,
    // The source is a set-user-ID and set-group-ID program of another user.
    SetuidSource,
    // In a sticky folder that everyone can write, another user made the
    // target folder (mode 777), or a link in its place, before the run.
    PlantedFolder,
    PlantedLink,
    // The same folder, planted above the target folder that the run would make.
    PlantedParent,
    // The runner's own target folder in that shared folder.
    OwnFolderInShared,
    // The store was damaged: the first run refused, this is the next one.
    StoreMadeNew,
    // "List.txt" names the layout; the store has no key for it.
    MissingKey,
    // The target a.txt exists with mode 000, owned by whoever runs.
    UnreadableTarget,
    // "List.txt" holds "Alpha" and "alpha"; "alpha" was deleted in the window.
    NamesInCase,
    // The source holds a file named like a temporary file; a run copied it before.
    UserTemporaryName,
};

struct HarmFixture : LayoutProgram {
    HarmFixture() { TestFiles::writeFile(QFile::encodeName(source + QStringLiteral("/a.txt")), "NEW"); }

    QString shared = dir.path() + QStringLiteral("/shared");
};

} // namespace

class HarmCasesTest : public QObject {
    Q_OBJECT

private slots:
    void harmCases_data();
    void harmCases();
};

void HarmCasesTest::harmCases_data()
{
    QTest::addColumn<Setup>("setup");
    // Layout values stored before the run: "Name=text" for texts, "Name=0" or "Name=1" for ticks.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<QStringList>("arguments");
    // Run by an unprivileged user (65534 when the test runs as root).
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorHas");
    // A file below the test's folder, and what it holds afterwards ("" absent).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logHas");
    QTest::addColumn<QString>("logLacks");

    const QStringList run = {QStringLiteral("--run"), QStringLiteral("Nightly")};
    const QStringList dryRun = run + QStringList{QStringLiteral("--dry-run")};
    const QStringList answerYes = run + QStringList{QStringLiteral("--answer"), QStringLiteral("yes")};
    const QString fileLine = QStringLiteral("/src/a.txt  -->  ");

    QTest::newRow("a user's setuid program, root runs")
        << Setup::SetuidSource << QStringList() << QStringList() << run << false << 0 << QString() << "dst/a.txt"
        << QByteArray("NEW") << fileLine << QString();

    QTest::newRow("empty To") << Setup::Plain << QStringList{"ToPath="} << QStringList() << run << false << 2
                              << "No To folder entered."
                              << "dst/a.txt" << QByteArray() << QString() << fileLine;
    QTest::newRow("blank From") << Setup::Plain << QStringList{"FromPath=   "} << QStringList() << run << false << 2
                                << "No From folder entered."
                                << "dst/a.txt" << QByteArray() << QString() << fileLine;
    QTest::newRow("relative To") << Setup::Plain << QStringList{"ToPath=dst"} << QStringList() << run << false << 2
                                 << "The To folder must be a full path, beginning with /: dst"
                                 << "dst/a.txt" << QByteArray() << QString() << fileLine;
    QTest::newRow("relative From, dry run") << Setup::Plain << QStringList{"FromPath=~/src"} << QStringList() << dryRun
                                            << false << 2 << "The From folder must be a full path"
                                            << "dst/a.txt" << QByteArray() << QString() << fileLine;

    QTest::newRow("planted folder in a sticky folder")
        << Setup::PlantedFolder << QStringList() << QStringList() << run << false << 1 << QString()
        << "shared/dst/a.txt" << QByteArray() << "belongs to user" << fileLine;
    QTest::newRow("planted link in a sticky folder")
        << Setup::PlantedLink << QStringList() << QStringList() << run << false << 1 << QString() << "elsewhere/a.txt"
        << QByteArray() << "is a symbolic link of user" << fileLine;
    QTest::newRow("planted folder above the target")
        << Setup::PlantedParent << QStringList() << QStringList() << run << false << 1 << QString() << "shared/dst/made"
        << QByteArray() << "belongs to user" << fileLine;
    QTest::newRow("own folder in a sticky folder")
        << Setup::OwnFolderInShared << QStringList() << QStringList() << run << false << 0 << QString()
        << "shared/dst/a.txt" << QByteArray("NEW") << fileLine << "Folder skipped";

    QTest::newRow("store made new after damage")
        << Setup::StoreMadeNew << QStringList() << QStringList() << run << false << 2
        << "The layout Nightly has no stored values; open it in the window and press Update first."
        << "home/TestDestination/a.txt" << QByteArray() << QString() << fileLine;
    QTest::newRow("a name without a key")
        << Setup::MissingKey << QStringList() << QStringList() << run << false << 2 << "has no stored values"
        << "home/TestDestination/a.txt" << QByteArray() << QString() << fileLine;

    // A target its owner cannot read is a target: asked about, and read-only.
    QTest::newRow("unreadable target, asked, answered no")
        << Setup::UnreadableTarget << QStringList() << QStringList{"OverCopy=0", "ReadOnly=1"} << run << true << 0
        << QString() << "dst/a.txt" << QByteArray("PRECIOUS") << QString() << fileLine;
    QTest::newRow("unreadable target, answered yes, no /R")
        << Setup::UnreadableTarget << QStringList() << QStringList{"OverCopy=0"} << answerYes << true << 0 << QString()
        << "dst/a.txt" << QByteArray("PRECIOUS") << QString() << fileLine;
    QTest::newRow("unreadable target, /Y, no /R")
        << Setup::UnreadableTarget << QStringList() << QStringList{"OverCopy=1"} << run << true << 0 << QString()
        << "dst/a.txt" << QByteArray("PRECIOUS") << QString() << fileLine;
    QTest::newRow("unreadable target, /Y and /R")
        << Setup::UnreadableTarget << QStringList() << QStringList{"OverCopy=1", "ReadOnly=1"} << run << true << 0
        << QString() << "dst/a.txt" << QByteArray("NEW") << fileLine << QString();
    QTest::newRow("unreadable target, answered yes, /R")
        << Setup::UnreadableTarget << QStringList() << QStringList{"OverCopy=0", "ReadOnly=1"} << answerYes << true << 0
        << QString() << "dst/a.txt" << QByteArray("NEW") << fileLine << QString();
    QTest::newRow("unreadable target, /U /Y /R")
        << Setup::UnreadableTarget << QStringList() << QStringList{"CopyifExisting=1", "OverCopy=1", "ReadOnly=1"}
        << run << true << 0 << QString() << "dst/a.txt" << QByteArray("NEW") << fileLine << QString();

    QTest::newRow("names differing in case, one deleted")
        << Setup::NamesInCase << QStringList() << QStringList()
        << QStringList{QStringLiteral("--run"), QStringLiteral("Alpha")} << false << 0 << QString() << "dst/a.txt"
        << QByteArray("NEW") << fileLine << QString();

    QTest::newRow("a user's file named like a temporary file")
        << Setup::UserTemporaryName << QStringList() << QStringList{"Hidden=1"} << run << false << 0 << QString()
        << "dst/.tavlo~abc123" << QByteArray("USER") << QString() << "Leftover removed";
}

void HarmCasesTest::harmCases()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ticks);
    QFETCH(QStringList, arguments);
    QFETCH(bool, unprivileged);
    QFETCH(int, exitCode);
    QFETCH(QString, errorHas);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, logHas);
    QFETCH(QString, logLacks);

    const bool root = ::geteuid() == 0;
    HarmFixture f;
    for (const QString& text : texts)
        f.setText(text.section(u'=', 0, 0), text.section(u'=', 1));
    for (const QString& tick : ticks)
        f.setNumber(tick.section(u'=', 0, 0), tick.section(u'=', 1).toInt());

    switch (setup) {
    case Setup::Plain:
        break;
    case Setup::SetuidSource: {
        if (!root)
            QSKIP("only root can give the source to another user");
        const QByteArray source = f.path("src/a.txt");
        QCOMPARE(::chown(source.constData(), OtherUser, OtherUser), 0);
        QCOMPARE(::chmod(source.constData(), 06755), 0);
        break;
    }
    case Setup::PlantedFolder:
    case Setup::PlantedLink:
    case Setup::PlantedParent:
    case Setup::OwnFolderInShared: {
        QDir().mkpath(f.shared);
        QCOMPARE(::chmod(QFile::encodeName(f.shared).constData(), 01777), 0);
        f.setText(QStringLiteral("ToPath"),
                  f.shared + (setup == Setup::PlantedParent ? QStringLiteral("/dst/made") : QStringLiteral("/dst")));
        if (setup == Setup::OwnFolderInShared)
            break;
        if (!root)
            QSKIP("a second user's folder needs a test run as root");
        QDir().mkpath(QString::fromUtf8(f.path("elsewhere")));
        // The other user reaches the shared folder, as /tmp is reached.
        QCOMPARE(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755), 0);
        if (const QString why = TestFiles::whyOthersCannotReach(QFile::encodeName(f.dir.path())); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the test's folder is out of another user's reach: ") + why));
        const QByteArray planted = f.path("shared/dst");
        const QByteArray elsewhere = f.path("elsewhere");
        const bool link = setup == Setup::PlantedLink;
        // The other user makes it, as that user, with the umask of a careless one.
        const auto made = TestFiles::runUnprivileged([&]() -> QByteArray {
            ::umask(0);
            const int rc =
                link ? ::symlink(elsewhere.constData(), planted.constData()) : ::mkdir(planted.constData(), 0777);
            return rc == 0 ? QByteArray("made") : QByteArray("failed");
        });
        if (!made)
            QSKIP("cannot switch to the unprivileged user 65534");
        QCOMPARE(*made, QByteArray("made"));
        break;
    }
    case Setup::StoreMadeNew: {
        TestFiles::makeFolder(f.path("home/TestSource"));
        TestFiles::writeFile(f.path("home/TestSource/a.txt"), "DEFAULT");
        TestFiles::writeFile(QFile::encodeName(f.registryPath()), QByteArray(4096, 'x'));
        const Finished first = runToEnd(f, arguments);
        QCOMPARE(first.exitCode, 3);
        break;
    }
    case Setup::MissingKey:
        TestFiles::makeFolder(f.path("home/TestSource"));
        TestFiles::writeFile(f.path("home/TestSource/a.txt"), "DEFAULT");
        TestFiles::writeFile(QFile::encodeName(f.file(QStringLiteral("List.txt"))), "Other\r\nNightly\r\n");
        QVERIFY(Registry(f.registryPath()).DeleteKey(SettingsRoot + QStringLiteral("Nightly")) ==
                RegistryStatus::Success);
        break;
    case Setup::UnreadableTarget: {
        const QByteArray target = f.path("dst/a.txt");
        TestFiles::makeFolder(f.path("dst"));
        TestFiles::writeFile(target, "PRECIOUS");
        QCOMPARE(::chmod(target.constData(), 0), 0);
        break;
    }
    case Setup::NamesInCase: {
        f.setText(QStringLiteral("FromPath"), f.source, QStringLiteral("Alpha"));
        f.setText(QStringLiteral("ToPath"), f.target, QStringLiteral("Alpha"));
        TestFiles::writeFile(QFile::encodeName(f.file(QStringLiteral("List.txt"))), "Alpha\r\nalpha\r\n");
        // Del of "alpha" in the window, which shares Alpha's key.
        StoredLayoutView view;
        Registry registry(f.registryPath());
        FakeDesktop desktop;
        Layouts layouts(view, registry, desktop, f.app);
        QVERIFY(layouts.LoadLayoutList().ok());
        view.selectLayoutRow(1);
        layouts.remove();
        layouts.SaveLayoutList();
        QCOMPARE(view.names, QStringList{QStringLiteral("Alpha")});
        break;
    }
    case Setup::UserTemporaryName: {
        TestFiles::writeFile(f.path("src/.tavlo~abc123"), "USER");
        const Finished first = runToEnd(f, arguments);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(TestFiles::readFile(f.path(file)), QByteArray("USER"));
        QVERIFY(!TemporaryFile::isTemporaryName(".tavlo~abc123"));
        break;
    }
    }
    if (unprivileged && root) {
        // The program's copy and everything of the case lie in the test's folder, which the user is given.
        if (const QString why = f.whyNotForOtherUser(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the test's folder is out of another user's reach: ") + why));
        QVERIFY(f.giveTo(OtherUser, OtherUser));
    }

    const Finished finished = f.runAs(arguments, unprivileged);
    QVERIFY2(finished.exitCode != LayoutProgram::CannotSwitch, "cannot switch to the unprivileged user 65534");
    QVERIFY2(finished.exitCode == exitCode, finished.err.constData());
    QVERIFY2(QString::fromUtf8(finished.err).contains(errorHas), finished.err.constData());

    const QByteArray path = f.path(file);
    if (content.isEmpty())
        QVERIFY2(!TestFiles::exists(path), path.constData());
    else
        QCOMPARE(TestFiles::readFile(path), content);
    if (setup == Setup::SetuidSource) {
        struct stat st {};
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(0));
        // The bits go with the owner; the rest of the mode is kept.
        QCOMPARE(st.st_mode & 07777, mode_t(0755));
    }
    const QString log = f.log();
    if (!logHas.isEmpty())
        QVERIFY2(log.contains(logHas), qPrintable(log));
    if (!logLacks.isEmpty())
        QVERIFY2(!log.contains(logLacks), qPrintable(log));
}

QTEST_GUILESS_MAIN(HarmCasesTest)
#include "tst_HarmCases.moc"
