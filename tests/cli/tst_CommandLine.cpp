// The command line in the form of GNU's conventions, and the texts of a run
// without the window.
#include "cli/CommandLine.h"
#include "cli/ProgressText.h"
#include "run/RunProgress.h"

#include <QDateTime>

#include <QTest>

// Lets the mode travel through a test data column and come back out of QFETCH.
Q_DECLARE_METATYPE(CommandLine::Mode)

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void helpAndVersion();
    void progressLineFitsItsWidth_data();
    void progressLineFitsItsWidth();
    void progressLineTellsTheWhole();
    void summary();
    void progressLineTellsTheReadBack();
};

void CommandLineTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Mode>("mode");
    QTest::addColumn<QString>("layoutName");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("error");

    using M = CommandLine::Mode;
    const QString none;
    QTest::newRow("no options: the window") << QStringList{} << M::Window << none << false << false << none;
    QTest::newRow("--run NAME") << QStringList{"--run", "Nightly"} << M::Run << "Nightly" << false << false << none;
    QTest::newRow("--run=NAME") << QStringList{"--run=My Layout"} << M::Run << "My Layout" << false << false << none;
    QTest::newRow("a name that looks like an option")
        << QStringList{"--run", "--list"} << M::Run << "--list" << false << false << none;
    QTest::newRow("--answer yes") << QStringList{"--answer", "yes", "--run", "A"} << M::Run << "A" << true << false
                                  << none;
    QTest::newRow("--answer=no") << QStringList{"--run", "A", "--answer=no"} << M::Run << "A" << false << false << none;
    QTest::newRow("--list") << QStringList{"--list"} << M::List << none << false << false << none;
    QTest::newRow("--help wins") << QStringList{"--run", "A", "--help"} << M::Help << none << false << false << none;
    QTest::newRow("--version") << QStringList{"--version"} << M::Version << none << false << false << none;
    QTest::newRow("--dry-run") << QStringList{"--run", "A", "--dry-run"} << M::Run << "A" << false << true << none;
    QTest::newRow("--dry-run first") << QStringList{"--dry-run", "--run=A"} << M::Run << "A" << false << true << none;
    QTest::newRow("--check NAME") << QStringList{"--check", "Nightly"} << M::Check << "Nightly" << false << false
                                  << none;
    QTest::newRow("--check=NAME") << QStringList{"--check=A"} << M::Check << "A" << false << false << none;
    QTest::newRow("-- ends the options") << QStringList{"--list", "--"} << M::List << none << false << false << none;

    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << M::BadUsage << none << false << false
                                    << "unrecognized option '--frobnicate'";
    QTest::newRow("abbreviation") << QStringList{"--ru", "A"} << M::BadUsage << none << false << false
                                  << "unrecognized option '--ru'";
    QTest::newRow("short option") << QStringList{"-r"} << M::BadUsage << none << false << false
                                  << "invalid option -- 'r'";
    QTest::newRow("operand") << QStringList{"Nightly"} << M::BadUsage << none << false << false
                             << "extra operand 'Nightly'";
    QTest::newRow("operand after --") << QStringList{"--", "--list"} << M::BadUsage << none << false << false
                                      << "extra operand '--list'";
    QTest::newRow("--run without its name")
        << QStringList{"--run"} << M::BadUsage << none << false << false << "option '--run' requires an argument";
    QTest::newRow("--run with an empty name")
        << QStringList{"--run="} << M::BadUsage << none << false << false << "option '--run' needs a layout name";
    QTest::newRow("--list=x") << QStringList{"--list=x"} << M::BadUsage << none << false << false
                              << "option '--list' doesn't allow an argument";
    QTest::newRow("--answer maybe") << QStringList{"--run", "A", "--answer", "maybe"} << M::BadUsage << none << false
                                    << false
                                    << "invalid argument 'maybe' for '--answer' (valid arguments: 'yes', 'no')";
    QTest::newRow("--answer YES") << QStringList{"--run", "A", "--answer", "YES"} << M::BadUsage << none << false
                                  << false << "invalid argument 'YES' for '--answer' (valid arguments: 'yes', 'no')";
    QTest::newRow("--answer without --run")
        << QStringList{"--answer", "yes"} << M::BadUsage << none << false << false << "option '--answer' needs '--run'";
    QTest::newRow("--run and --list") << QStringList{"--run", "A", "--list"} << M::BadUsage << none << false << false
                                      << "options '--run' and '--list' exclude each other";
    QTest::newRow("--dry-run without --run")
        << QStringList{"--dry-run"} << M::BadUsage << none << false << false << "option '--dry-run' needs '--run'";
    QTest::newRow("--long alone") << QStringList{"--long"} << M::BadUsage << none << false << false
                                  << "option '--long' needs '--list'";
    QTest::newRow("--long with --run") << QStringList{"--run", "A", "--long"} << M::BadUsage << none << false << false
                                       << "option '--long' needs '--list'";
    QTest::newRow("--repair with --run") << QStringList{"--run", "A", "--repair"} << M::BadUsage << none << false
                                         << false << "option '--repair' needs '--check'";
    QTest::newRow("--dry-run with --list") << QStringList{"--list", "--dry-run"} << M::BadUsage << none << false
                                           << false << "option '--dry-run' needs '--run'";
    QTest::newRow("--check without its name")
        << QStringList{"--check"} << M::BadUsage << none << false << false << "option '--check' requires an argument";
    QTest::newRow("--check with an empty name")
        << QStringList{"--check="} << M::BadUsage << none << false << false << "option '--check' needs a layout name";
    QTest::newRow("--check and --run") << QStringList{"--check", "A", "--run", "A"} << M::BadUsage << none << false
                                       << false << "options '--check' and '--run' exclude each other";
    QTest::newRow("--check and --list") << QStringList{"--list", "--check", "A"} << M::BadUsage << none << false
                                        << false << "options '--check' and '--list' exclude each other";
    QTest::newRow("--check with --dry-run") << QStringList{"--check", "A", "--dry-run"} << M::BadUsage << none << false
                                            << false << "option '--dry-run' needs '--run'";
    QTest::newRow("--check with --answer") << QStringList{"--check", "A", "--answer", "yes"} << M::BadUsage << none
                                           << false << false << "option '--answer' needs '--run'";
    QTest::newRow("--dry-run=x") << QStringList{"--run", "A", "--dry-run=x"} << M::BadUsage << none << false << false
                                 << "option '--dry-run' doesn't allow an argument";
}

void CommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    QFETCH(QString, layoutName);
    QFETCH(bool, answerYes);
    QFETCH(bool, dryRun);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::parse(arguments);
    QCOMPARE(line.mode, mode);
    QCOMPARE(line.error, error);
    // What a row says about the layout name counts only for Check and Run, and its two flags count
    // only for Run. In the other modes these columns are fillers, and a wrong value there would go
    // unnoticed.
    if (mode == CommandLine::Mode::Check)
        QCOMPARE(line.layoutName, layoutName);
    if (mode == CommandLine::Mode::Run) {
        QCOMPARE(line.layoutName, layoutName);
        QCOMPARE(line.answerYes, answerYes);
        QCOMPARE(line.dryRun, dryRun);
    }
}

void CommandLineTest::helpAndVersion()
{
    const QString help = CommandLine::helpText();
    QVERIFY(help.startsWith(CommandLine::usageText()));
    // The option is passed as the failure message too, so a failed check names the text that the
    // help lacks.
    for (const char* option : {"--run NAME", "--answer yes|no", "--dry-run", "--check NAME", "--list", "--help",
                               "--version", "Report bugs to: "})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    QVERIFY(help.endsWith(u'\n'));

    // "program (package) version", then the copyright notice on lines of its own.
    const QStringList version = CommandLine::versionText().split(u'\n');
    // The first line is compared whole, version number included, so this text must change together
    // with the program's version.
    QCOMPARE(version.first(), QStringLiteral("tavlo (Tavlo) 5.0.203"));
    QVERIFY(version.at(1).startsWith(QLatin1String("Copyright")));
    // The literal is a backslash followed by the letter n: an escape printed as it stands instead
    // of a line break.
    QVERIFY(!CommandLine::versionText().contains(QLatin1String("\\n")));
}

namespace {

// The progress of a run that counted counts in its first two seconds.
RunProgress progressOf(const RunCounts::Snapshot& counts)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    RunProgress progress;
    progress.start(start);
    progress.update(start.addSecs(2), counts);
    return progress;
}

RunCounts::Snapshot countsIn(const QByteArray& folder)
{
    RunCounts::Snapshot counts;
    counts.entriesChecked = 1200;
    counts.filesCopied = 34;
    counts.bytesCopied = 5 << 20;
    counts.folder = folder;
    return counts;
}

} // namespace

void CommandLineTest::progressLineFitsItsWidth_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    // These 45 characters are how the counts in progressLineFitsItsWidth must read; the rows build
    // their widths on this length, so the text and the counts have to change together.
    const QString figures = QStringLiteral("1200 checked, 34 copied, 5.0 MiB, 2.5 MiB/s, ");
    QTest::newRow("room for all") << QByteArray("/src/a/") << 80 << figures + "/src/a/";
    // Twelve places are left for the folder: three dots and its last nine characters, "g/folder/".
    // The end is kept, as the deepest folder tells the most.
    QTest::newRow("folder cut at its start")
        << QByteArray("/src/a/very/long/folder/") << int(figures.size()) + 12 << figures + "...g/folder/";
    // Two places cannot hold even the three dots, so the folder is dropped whole, while the
    // figures keep their closing comma and blank.
    QTest::newRow("no room for the folder") << QByteArray("/src/a/") << int(figures.size()) + 2 << figures;
    // At width 10 the figures themselves are cut, leaving "1200 check".
    QTest::newRow("narrower than the figures") << QByteArray("/src/") << 10 << figures.left(10);
}

void CommandLineTest::progressLineFitsItsWidth()
{
    QFETCH(QByteArray, folder);
    QFETCH(int, width);
    QFETCH(QString, expected);
    const QString line = ProgressText::line(progressOf(countsIn(folder)), width);
    QCOMPARE(line, expected);
    QVERIFY(line.size() <= width);
}

// Once the whole is known the line begins with how far the run is; a large
// file shows its own bytes, its path cut before them.
void CommandLineTest::progressLineTellsTheWhole()
{
    RunCounts::Snapshot counts = countsIn("/src/");
    counts.wholeFiles = 40;
    counts.wholeBytes = 20 << 20;
    QCOMPARE(ProgressText::line(progressOf(counts), 100),
             QStringLiteral("of at least 40 files (20.0 MiB), 1200 checked, 34 copied, 5.0 MiB, 2.5 MiB/s, /src/"));
    counts.wholeKnown = true;
    QCOMPARE(ProgressText::line(progressOf(counts), 100),
             QStringLiteral("25% of 40 files (20.0 MiB), 1200 checked, 34 copied, 5.0 MiB, 2.5 MiB/s, /src/"));

    counts.largeFile = "/src/films/holiday.mkv";
    counts.largeFileSize = 350 << 20;
    counts.largeFileDone = 120 << 20;
    const QString line = ProgressText::line(progressOf(counts), 104);
    QCOMPARE(line, QStringLiteral("25% of 40 files (20.0 MiB), 1200 checked, 34 copied, 5.0 MiB, 2.5 MiB/s, "
                                  "....mkv: 120.0 MiB of 350.0 MiB"));
}

void CommandLineTest::summary()
{
    RunCounts::Snapshot counts;
    counts.entriesChecked = 40;
    counts.filesCopied = 3;
    counts.bytesCopied = 1536;
    counts.failures = 1;
    QCOMPARE(ProgressText::summary(QStringLiteral("Nightly"), counts, 2, 1, false),
             QStringLiteral("Nightly: 40 entries checked, 3 files copied (1.5 KiB), 2 not overwritten, 1 failed"));
    QVERIFY(ProgressText::summary(QStringLiteral("N"), counts, 0, 0, true).endsWith(QLatin1String(", cancelled")));
    // /N's files left as they were have a count of their own.
    counts.filesUnchanged = 37;
    QCOMPARE(ProgressText::summary(QStringLiteral("Nightly"), counts, 0, 0, false),
             QStringLiteral("Nightly: 40 entries checked, 3 files copied (1.5 KiB), 37 unchanged, 0 not overwritten, "
                            "0 failed"));
    // And /P's removals, once there are any.
    counts.filesUnchanged = 0;
    counts.filesRemoved = 4;
    counts.bytesRemoved = 3 << 20;
    QCOMPARE(ProgressText::summary(QStringLiteral("Nightly"), counts, 0, 0, false),
             QStringLiteral("Nightly: 40 entries checked, 3 files copied (1.5 KiB), 4 files removed (3.0 MiB), 0 not "
                            "overwritten, 0 failed"));
    // One of each is one, not one of many.
    RunCounts::Snapshot one;
    one.entriesChecked = 1;
    one.filesCopied = 1;
    one.bytesCopied = 5;
    QCOMPARE(ProgressText::summary(QStringLiteral("Nightly"), one, 0, 0, false),
             QStringLiteral("Nightly: 1 entry checked, 1 file copied (5 B), 0 not overwritten, 0 failed"));
}

void CommandLineTest::progressLineTellsTheReadBack()
{
    RunCounts::Snapshot counts = countsIn("/src/");
    counts.bytesVerified = 3 << 20;
    // The rate counts the bytes read back with those written.
    QCOMPARE(ProgressText::line(progressOf(counts), 100),
             QStringLiteral("1200 checked, 34 copied, 5.0 MiB, 3.0 MiB verified, 4.0 MiB/s, /src/"));
}

// The guiless main sets up a QCoreApplication only, so this test needs no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_CommandLine.moc"
