// Which files a run copies: every option rule, in the order the file pass applies them.
#include "EngineFixture.h"
#include "SwitchOptions.h"
#include "platform/FileAttributes.h"

#include <QTest>

#include <sys/stat.h>

// Each test builds its own EngineFixture, puts real files into its source and target, runs the
// engine once, and then checks the disk and what the host recorded.
class FileSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void optionRules_data();
    void optionRules();
    void slashKCarriesReadOnly_data();
    void slashKCarriesReadOnly();
    void overwriteQuestionText();
    void statusPerFile();
};

// Each row describes one source file, what already stands at its target path, and the switches.
// Copied and asked are separate columns because a file can be asked about and still not be copied.
void FileSelectionTest::optionRules_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("exclude");
    // The tags after the colons are read by optionRules. "archived" means the archive bit is
    // cleared, as after a backup; "before" and "onday" set the time just either side of midnight.
    QTest::addColumn<QString>("source"); // name[:system][:readonly][:archived][:before][:onday]
    QTest::addColumn<QString>("target"); // none, file, readonly, folder
    QTest::addColumn<int>("answer");     // -1 no answer queued, 0 No, 1 Yes
    QTest::addColumn<bool>("copied");
    QTest::addColumn<bool>("asked");

    // name                                switches  exclude   source                target      answer copied asked
    QTest::newRow("plain new file") << ""
                                    << ""
                                    << "f.txt"
                                    << "none" << -1 << true << false;
    QTest::newRow("existing, No") << ""
                                  << ""
                                  << "f.txt"
                                  << "file" << 0 << false << true;
    // No answer is queued, so the host falls back on its own reply, and the old file must survive
    // it.
    QTest::newRow("existing, Enter") << ""
                                     << ""
                                     << "f.txt"
                                     << "file" << -1 << false << true;
    QTest::newRow("existing, Yes") << ""
                                   << ""
                                   << "f.txt"
                                   << "file" << 1 << true << true;
    QTest::newRow("existing, /Y") << "Y"
                                  << ""
                                  << "f.txt"
                                  << "file" << -1 << true << false;
    // The question is asked first, and only then does the read-only target refuse the copy. The
    // user's Yes does not stand in for /R.
    QTest::newRow("read-only target, Yes overruled") << ""
                                                     << ""
                                                     << "f.txt"
                                                     << "readonly" << 1 << false << true;
    // /Y silences the question but does not lift the read-only refusal. The file is skipped, and
    // optionRules expects no failure to be counted for it.
    QTest::newRow("read-only target, /Y") << "Y"
                                          << ""
                                          << "f.txt"
                                          << "readonly" << -1 << false << false;
    QTest::newRow("read-only target, /Y /R") << "Y R"
                                             << ""
                                             << "f.txt"
                                             << "readonly" << -1 << true << false;
    // Not being asked shows that the folder is not taken for an existing file. The copy is then
    // tried and fails, so this is the one row in the table that counts a failure.
    QTest::newRow("folder at target counts as absent") << ""
                                                       << ""
                                                       << "f.txt"
                                                       << "folder" << -1 << false << false;
    QTest::newRow("/U, no target") << "U"
                                   << ""
                                   << "f.txt"
                                   << "none" << -1 << false << false;
    // Here the folder again does not count as a target, so /U skips the file before any copy is
    // tried and no failure is counted.
    QTest::newRow("/U, folder at target") << "U"
                                          << ""
                                          << "f.txt"
                                          << "folder" << -1 << false << false;
    QTest::newRow("/U /Y, existing") << "U Y"
                                     << ""
                                     << "f.txt"
                                     << "file" << -1 << true << false;
    QTest::newRow("/A, archive set") << "A"
                                     << ""
                                     << "f.txt"
                                     << "none" << -1 << true << false;
    QTest::newRow("/A, archive clear") << "A"
                                       << ""
                                       << "f.txt:archived"
                                       << "none" << -1 << false << false;
    QTest::newRow("/M, archive clear") << "M"
                                       << ""
                                       << "f.txt:archived"
                                       << "none" << -1 << false << false;
    // The archive bit matters only with /A or /M; without them a file with the bit clear is copied
    // like any other.
    QTest::newRow("archive clear, no /A /M") << ""
                                             << ""
                                             << "f.txt:archived"
                                             << "none" << -1 << true << false;
    QTest::newRow("hidden name") << ""
                                 << ""
                                 << ".f.txt"
                                 << "none" << -1 << false << false;
    QTest::newRow("hidden name, /H") << "H"
                                     << ""
                                     << ".f.txt"
                                     << "none" << -1 << true << false;
    QTest::newRow("system") << ""
                            << ""
                            << "f.txt:system"
                            << "none" << -1 << false << false;
    QTest::newRow("system, /H") << "H"
                                << ""
                                << "f.txt:system"
                                << "none" << -1 << true << false;
    // One second before midnight on 14 June against a limit of 15 June: the row fails if the limit
    // is applied as a span of hours rather than by calendar day.
    QTest::newRow("/D, late the day before") << "D"
                                             << ""
                                             << "f.txt:before"
                                             << "none" << -1 << false << false;
    QTest::newRow("/D, just after midnight") << "D"
                                             << ""
                                             << "f.txt:onday"
                                             << "none" << -1 << true << false;
    QTest::newRow("/EXCLUDE empty skips all") << "EXCLUDE"
                                              << ""
                                              << "f.txt"
                                              << "none" << -1 << false << false;
    QTest::newRow("/EXCLUDE in file name") << "EXCLUDE"
                                           << ".txt"
                                           << "f.txt"
                                           << "none" << -1 << false << false;
    // The file name does not contain this text, so the match can come only from the folder part of
    // the target path.
    QTest::newRow("/EXCLUDE in target folder") << "EXCLUDE"
                                               << "/dst/"
                                               << "f.txt"
                                               << "none" << -1 << false << false;
    // The comparison is case-sensitive: F.TXT does not exclude f.txt.
    QTest::newRow("/EXCLUDE other case") << "EXCLUDE"
                                         << "F.TXT"
                                         << "f.txt"
                                         << "none" << -1 << true << false;
    QTest::newRow("/EXCLUDE off ignores text") << ""
                                               << "f.txt"
                                               << "f.txt"
                                               << "none" << -1 << true << false;
    // A Yes is queued but must stay unused, since the exclude test comes before the target is
    // looked at.
    QTest::newRow("/EXCLUDE hit before question") << "EXCLUDE"
                                                  << "f"
                                                  << "f.txt"
                                                  << "file" << 1 << false << false;
}

// Turns one row into real files, runs the engine, and checks the number of questions, the copy
// lines in the log, the target's content and the failure count.
void FileSelectionTest::optionRules()
{
    QFETCH(QString, switches);
    QFETCH(QString, exclude);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, answer);
    QFETCH(bool, copied);
    QFETCH(bool, asked);

    EngineFixture f;
    // "f.txt:before" gives the name f.txt and the tag before. The name itself must not hold a
    // colon.
    const QStringList parts = source.split(u':');
    const QByteArray name = parts.first().toUtf8();
    const QByteArray sourcePath = f.src(name);
    // A freshly written file counts as having its archive bit set, which the row "/A, archive set"
    // relies on as it carries no tag.
    TestFiles::writeFile(sourcePath, "new content");
    // The archive bit is set along with the system bit, so the entry differs from a plain file in
    // the system bit alone.
    if (parts.contains(QStringLiteral("system")))
        QVERIFY(FileAttributes::set(sourcePath, SystemAttribute | ArchiveAttribute).ok());
    if (parts.contains(QStringLiteral("archived")))
        QVERIFY(FileAttributes::set(sourcePath, 0).ok());
    // The time is set after the content is written, because writing would move it to now.
    if (parts.contains(QStringLiteral("before")))
        TestFiles::setModified(sourcePath, QDateTime(QDate(2020, 6, 14), QTime(23, 59, 59)));
    if (parts.contains(QStringLiteral("onday")))
        TestFiles::setModified(sourcePath, QDateTime(QDate(2020, 6, 15), QTime(0, 0, 1)));

    // The target folder is made for every row, also where no target file is wanted, so that "none"
    // means a missing file and not a missing folder.
    TestFiles::makeFolder(f.target);
    const QByteArray targetPath = f.dst(name);
    if (target == QLatin1String("file") || target == QLatin1String("readonly"))
        TestFiles::writeFile(targetPath, "old content");
    // The mode changes only after the old content is in place, since an ordinary user could no
    // longer open the file for writing.
    if (target == QLatin1String("readonly"))
        QCOMPARE(::chmod(targetPath.constData(), 0444), 0);
    if (target == QLatin1String("folder"))
        TestFiles::makeFolder(targetPath);
    // With -1 nothing is queued. Rows that expect no question can still queue a Yes, which would
    // show up as a copy if the engine asked after all.
    if (answer >= 0)
        f.host.answers.append(answer == 1 ? OverwriteAnswer::Yes : OverwriteAnswer::No);

    f.run(optionsFrom(switches, exclude));

    QCOMPARE(f.host.questions.size(), asked ? 1 : 0);
    QCOMPARE(f.host.fileLines().size(), copied ? 1 : 0);
    // The content proves the result apart from the log: new when copied, old when kept, and empty
    // where there was no target and none was made. A folder has no content to read, so that case
    // is left to the failure count.
    if (target != QLatin1String("folder"))
        QCOMPARE(TestFiles::readFile(targetPath), copied                            ? QByteArray("new content")
                                                  : target == QLatin1String("none") ? QByteArray()
                                                                                    : QByteArray("old content"));
    // A folder of the target's name is tried (it does not count as a target) and the copy fails, loudly.
    const bool copyTried = target == QLatin1String("folder") && !switches.contains(u'U');
    QCOMPARE(f.failures(), copyTried ? 1 : 0);
}

// The writable source shows that /K carries over the source's state and does not simply make every
// copy read-only.
void FileSelectionTest::slashKCarriesReadOnly_data()
{
    QTest::addColumn<bool>("slashK");
    QTest::addColumn<mode_t>("sourceMode");
    QTest::addColumn<bool>("targetReadOnly");

    QTest::newRow("/K, read-only source") << true << mode_t(0444) << true;
    QTest::newRow("/K, writable source") << true << mode_t(0644) << false;
    QTest::newRow("no /K, read-only source") << false << mode_t(0444) << false;
}

void FileSelectionTest::slashKCarriesReadOnly()
{
    QFETCH(bool, slashK);
    QFETCH(mode_t, sourceMode);
    QFETCH(bool, targetReadOnly);

    EngineFixture f;
    TestFiles::writeFile(f.src("f"));
    // The mode is set after writing, so it does not depend on the umask and the exact comparison
    // at the end holds.
    QCOMPARE(::chmod(f.src("f").constData(), sourceMode), 0);
    CopyOptions options;
    options.SlashK = slashK;
    f.run(options);

    const auto attributes = FileAttributes::read(f.dst("f"));
    QVERIFY(attributes.ok());
    // The masked attribute is turned into a bool first, since QCOMPARE needs both sides to be of
    // one type and the bit's own value is not 1 by rule.
    QCOMPARE(bool(attributes.value() & ReadOnlyAttribute), targetReadOnly);
    struct stat st {};
    QCOMPARE(::stat(f.dst("f").constData(), &st), 0);
    // Without /K the copy gains write permission for the owner only: a source of 0444 becomes
    // 0644. With /K and a read-only source, 0444 is kept as it is. The other permission bits
    // follow the source in every row.
    QCOMPARE(st.st_mode & 0777, targetReadOnly ? mode_t(0444) : (sourceMode | S_IWUSR));
}

// Checks the wording of the question and the details of both files handed over with it. The space
// in the name shows that the path goes into the text without quotes or escapes.
void FileSelectionTest::overwriteQuestionText()
{
    EngineFixture f;
    // The times are fixed in UTC, so the seconds compared below do not depend on the time zone of
    // the machine.
    const QDateTime sourceTime(QDate(2025, 12, 15), QTime(8, 0), Qt::UTC);
    const QDateTime targetTime(QDate(2025, 12, 14), QTime(9, 30), Qt::UTC);
    TestFiles::writeFile(f.src("a b.txt"), "new content");
    TestFiles::setModified(f.src("a b.txt"), sourceTime);
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.dst("a b.txt"), "old");
    TestFiles::setModified(f.dst("a b.txt"), targetTime);
    // Default options hold no /Y, so the existing target leads to the question. No answer is
    // queued, as only the question matters here.
    f.run({});
    QCOMPARE(f.host.questions, QStringList{QStringLiteral("The file %1 already exists. Do you wish to overwrite it?")
                                               .arg(QFile::decodeName(f.dst("a b.txt")))});
    // The one asked is told of both files.
    QCOMPARE(f.host.questionFiles.size(), 1);
    const OverwriteFiles& files = f.host.questionFiles.first();
    // This check must come first, because the lines after it dereference there.
    QVERIFY(files.there);
    // Sizes tell the two files apart: "old" has 3 bytes and "new content" has 11, so swapping
    // there and replacement would fail.
    QCOMPARE(files.there->size, 3);
    QCOMPARE(files.there->modifiedSeconds, targetTime.toSecsSinceEpoch());
    QCOMPARE(files.replacement.size, 11);
    QCOMPARE(files.replacement.modifiedSeconds, sourceTime.toSecsSinceEpoch());
}

// The expected list depends on the order of the entries: .skipped comes first and, being hidden
// without /H, adds only Checking. Then a adds Copying and, once done, Checking. The other way
// round, Copying would come first.
void FileSelectionTest::statusPerFile()
{
    EngineFixture f;
    TestFiles::writeFile(f.src("a"));
    TestFiles::writeFile(f.src(".skipped"));
    f.run({});
    // Per entry: "checking" after it; "copying" only while a file is copied.
    QCOMPARE(f.host.stageHistory,
             QList<CopyHost::Stage>({CopyHost::Stage::Checking, CopyHost::Stage::Copying, CopyHost::Stage::Checking}));
}

// The tests need no display, so this main sets up only a core application. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(FileSelectionTest)
#include "tst_FileSelection.moc"
