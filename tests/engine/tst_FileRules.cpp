// The selection rules alone, without a disk: each option's test, their
// order, and when the target is looked at and the question asked.
#include "SwitchOptions.h"
#include "engine/FileRules.h"
#include "platform/FileAttributes.h"
#include "platform/Listing.h"

#include <QTest>

namespace {

using Decision = FileRules::Decision;
using Reason = FileRules::Reason;

// "-" where the target has not been looked at, else "missing", "file",
// "read-only" or "unreadable".
const FileRules::Target* targetFrom(const QString& state, FileRules::Target& target)
{
    // A null pointer and a Target whose exists is false are different inputs: with null, decide
    // can at best answer LookAtTarget, while a missing target lets it go on to Copy or NoTarget.
    if (state == QLatin1String("-"))
        return nullptr;
    // "unreadable" matches neither branch below, so the target exists but its attributes keep
    // their initial value. That combination is what the rules must report as TargetUnreadable.
    target.exists = state != QLatin1String("missing");
    if (state == QLatin1String("file"))
        target.attributes = ArchiveAttribute;
    else if (state == QLatin1String("read-only"))
        target.attributes = ArchiveAttribute | ReadOnlyAttribute;
    // The result points into the caller's object, which must therefore outlive the call to decide
    // that uses it.
    return &target;
}

} // namespace

// QTest columns and QFETCH need these types known to the meta-type system. The macro has to stand
// at global scope, so these lines cannot move into the unnamed namespace above.
Q_DECLARE_METATYPE(FileRules::Decision)
Q_DECLARE_METATYPE(FileRules::Reason)
Q_DECLARE_METATYPE(TargetDisk::Kind)

class FileRulesTest : public QObject {
    Q_OBJECT

private slots:
    // QTest finds the table by its name: decide_data fills the rows and decide runs once for each.
    // Renaming one without the other breaks the pair.
    void decide_data();
    void decide();
    void onlyChanged_data();
    void onlyChanged();
};

// Each row is one call of decide. A target of "-" stands for the first call, before the disk is
// touched; the other states stand for the later call, with or without an answer.
void FileRulesTest::decide_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<QDate>("modified");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<QString>("target");
    // -1: not asked, 0: No, 1: Yes.
    QTest::addColumn<int>("answer");
    QTest::addColumn<Decision>("decision");
    QTest::addColumn<Reason>("reason");

    const int plain = ArchiveAttribute;
    // The /D rows hold only while optionsFrom sets its date limit to this same day, so change both
    // together.
    const QDate day(2020, 6, 15);
    // The exclude text comes last here so that most rows can leave it out, but it is streamed in
    // column order, between modified and target. QFETCH goes by column name, while newRow goes by
    // position.
    const auto row = [&](const char* name, const QString& switches, int attributes, const QDate& modified,
                         const QString& target, int answer, Decision decision, Reason reason = Reason::None,
                         const QString& exclude = QString()) {
        QTest::newRow(name) << switches << attributes << modified << exclude << target << answer << decision << reason;
    };
    // The entry's own tests, before any look at the target.
    row("no options: look at the target", "", plain, day, "-", -1, Decision::LookAtTarget);
    row("/A without archive bit", "A", 0, day, "-", -1, Decision::Skip, Reason::NotArchived);
    row("/M without archive bit", "M", 0, day, "-", -1, Decision::Skip, Reason::NotArchived);
    row("/A with archive bit", "A", plain, day, "-", -1, Decision::LookAtTarget);
    row("hidden without /H", "", plain | HiddenAttribute, day, "-", -1, Decision::Skip, Reason::HiddenOrSystem);
    row("system without /H", "", plain | SystemAttribute, day, "-", -1, Decision::Skip, Reason::HiddenOrSystem);
    row("hidden with /H", "H", plain | HiddenAttribute, day, "-", -1, Decision::LookAtTarget);
    row("/D the day before", "D", plain, day.addDays(-1), "-", -1, Decision::Skip, Reason::BeforeDate);
    row("/D on the day", "D", plain, day, "-", -1, Decision::LookAtTarget);
    // Both the archive test and the hidden test would refuse this entry; the expected reason fixes
    // which of them runs first.
    row("archive test before hidden", "A", HiddenAttribute, day, "-", -1, Decision::Skip, Reason::NotArchived);
    // The text spans the folder and the file name of /dst/a.txt, so it is found only if the whole
    // target path is searched.
    row("exclude text in the target path", "EXCLUDE", plain, day, "-", -1, Decision::Skip, Reason::Excluded, "dst/a");
    row("exclude text elsewhere", "EXCLUDE", plain, day, "-", -1, Decision::LookAtTarget, Reason::None, "zzz");
    row("empty exclude text excludes all", "EXCLUDE", plain, day, "-", -1, Decision::Skip, Reason::Excluded);
    // With the target looked at.
    row("new target", "", plain, day, "missing", -1, Decision::Copy);
    row("/U and no target", "U", plain, day, "missing", -1, Decision::Skip, Reason::NoTarget);
    row("/U and a target, /Y", "U Y", plain, day, "file", -1, Decision::Copy);
    // Ask is not final: the row after it is the same case called again with the answer filled in.
    row("existing target: ask", "", plain, day, "file", -1, Decision::Ask);
    row("answered Yes", "", plain, day, "file", 1, Decision::Copy);
    row("answered No", "", plain, day, "file", 0, Decision::Skip, Reason::AnsweredNo);
    row("/Y asks nothing", "Y", plain, day, "file", -1, Decision::Copy);
    row("read-only target is asked about first", "", plain, day, "read-only", -1, Decision::Ask);
    // The answer settles only the question. The read-only test comes after it, so a Yes still ends
    // in a skip unless /R is given.
    row("read-only target, Yes, no /R", "", plain, day, "read-only", 1, Decision::Skip, Reason::ReadOnlyTarget);
    row("read-only target, /Y /R", "Y R", plain, day, "read-only", -1, Decision::Copy);
    // /Y and /R rule out the question and the read-only refusal, which leaves the unreadable
    // attributes as the cause of the skip.
    row("unreadable target", "Y R", plain, day, "unreadable", -1, Decision::Skip, Reason::TargetUnreadable);
}

void FileRulesTest::decide()
{
    QFETCH(QString, switches);
    QFETCH(int, attributes);
    QFETCH(QDate, modified);
    QFETCH(QString, exclude);
    QFETCH(QString, target);
    QFETCH(int, answer);
    QFETCH(Decision, decision);
    QFETCH(Reason, reason);

    const FileRules rules(optionsFrom(switches, exclude));
    ListingEntry entry;
    entry.name = "a.txt";
    entry.attributes = attributes;
    // Noon local time keeps each row well inside its day. The edges around midnight are tested
    // with real files in FileSelectionTest::optionRules.
    entry.modifiedSeconds = QDateTime(modified, QTime(12, 0)).toSecsSinceEpoch();
    FileRules::Target found;
    // -1 becomes no value, 0 becomes false and 1 becomes true, so "not asked" stays distinct from
    // No.
    const std::optional<bool> answered = answer < 0 ? std::nullopt : std::optional<bool>(answer == 1);
    const FileRules::Verdict verdict = rules.decide(entry, "/dst/a.txt", targetFrom(target, found), answered);
    QCOMPARE(verdict.decision, decision);
    QCOMPARE(verdict.reason, reason);
}

// Rows for /N, which skips a file whose target has the same size and time. How far apart two times
// may be and still count as the same depends on the kind of disk.
void FileRulesTest::onlyChanged_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<TargetDisk::Kind>("disk");
    // How much larger the target is, and how much later (ns) its time.
    QTest::addColumn<qint64>("sizeApart");
    QTest::addColumn<qint64>("timeApart");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<Decision>("decision");
    QTest::addColumn<Reason>("reason");

    using Kind = TargetDisk::Kind;
    constexpr qint64 second = 1'000'000'000;
    constexpr qint64 hour = 3600 * second;
    const auto row = [](const char* name, const char* switches, Kind disk, qint64 sizeApart, qint64 timeApart,
                        Decision decision, Reason reason = Reason::None, bool readOnly = false) {
        QTest::newRow(name) << QString::fromLatin1(switches) << disk << sizeApart << timeApart << readOnly << decision
                            << reason;
    };
    row("same size and time", "N", Kind::Other, 0, 0, Decision::Skip, Reason::Unchanged);
    row("same, without /N, /Y", "Y", Kind::Other, 0, 0, Decision::Copy);
    row("same, without /N: asked", "", Kind::Other, 0, 0, Decision::Ask);
    row("same with /Y too", "N Y", Kind::Other, 0, 0, Decision::Skip, Reason::Unchanged);
    // /N also replaces the question: a changed file is copied without /Y, whereas the same call
    // without /N would give Ask.
    row("other size: copied unasked", "N", Kind::Other, 1, 0, Decision::Copy);
    row("other size, same time on FAT", "N", Kind::Fat, -1, 0, Decision::Copy);
    row("other time by a nanosecond", "N", Kind::Other, 0, 1, Decision::Copy);
    row("target older by a second", "N", Kind::Other, 0, -second, Decision::Copy);
    // The limits are exclusive and come in pairs: 99 ns apart is still the same time on NTFS, 100
    // ns is a change. The exFAT and FAT rows do the same at one and two seconds.
    row("NTFS within 100 ns", "N", Kind::Ntfs, 0, -99, Decision::Skip, Reason::Unchanged);
    row("NTFS at 100 ns", "N", Kind::Ntfs, 0, -100, Decision::Copy);
    row("exFAT within its second", "N", Kind::Exfat, 0, -(second - 1), Decision::Skip, Reason::Unchanged);
    row("exFAT a second apart", "N", Kind::Exfat, 0, -second, Decision::Copy);
    row("FAT within 2 s, earlier", "N", Kind::Fat, 0, -(2 * second - 1), Decision::Skip, Reason::Unchanged);
    row("FAT within 2 s, later", "N", Kind::Fat, 0, 2 * second - 1, Decision::Skip, Reason::Unchanged);
    row("FAT 2 s apart", "N", Kind::Fat, 0, 2 * second, Decision::Copy);
    // FAT keeps local time, so a clock change can shift a time by an hour. Here 3601 s is 1 s off
    // a full hour, inside the two-second limit; 3602 s, two rows down, is outside it and copies.
    row("FAT an hour later (daylight saving)", "N", Kind::Fat, 0, hour + second, Decision::Skip, Reason::Unchanged);
    row("FAT an hour earlier (daylight saving)", "N", Kind::Fat, 0, -hour, Decision::Skip, Reason::Unchanged);
    row("FAT an hour and 2 s apart", "N", Kind::Fat, 0, hour + 2 * second, Decision::Copy);
    row("an hour apart off FAT", "N", Kind::Exfat, 0, hour, Decision::Copy);
    row("changed read-only target, no /R", "N", Kind::Other, 1, 0, Decision::Skip, Reason::ReadOnlyTarget, true);
    row("changed read-only target, /R", "N R", Kind::Other, 1, 0, Decision::Copy, Reason::None, true);
    // The comparison comes before the read-only test, so an unchanged target gives Unchanged even
    // without /R.
    row("unchanged read-only target", "N", Kind::Other, 0, 0, Decision::Skip, Reason::Unchanged, true);
    // The other options still decide first.
    row("/A decides first", "N A", Kind::Other, 1, 0, Decision::Skip, Reason::NotArchived);
    row("/U decides first", "N U", Kind::Other, 0, 0, Decision::Skip, Reason::NoTarget);
    row("exclude decides first", "N EXCLUDE", Kind::Other, 1, 0, Decision::Skip, Reason::Excluded);
}

void FileRulesTest::onlyChanged()
{
    QFETCH(QString, switches);
    QFETCH(TargetDisk::Kind, disk);
    QFETCH(qint64, sizeApart);
    QFETCH(qint64, timeApart);
    QFETCH(bool, readOnly);
    QFETCH(Decision, decision);
    QFETCH(Reason, reason);

    // The exclude text is passed for every row, and it does match /dst/a.txt, but it takes effect
    // only where the switches hold EXCLUDE.
    const FileRules rules(optionsFrom(switches, QStringLiteral("a.txt")), disk);
    ListingEntry entry;
    entry.name = "a.txt";
    // Without the archive bit, so that /A has something to refuse.
    entry.attributes = 0;
    entry.size = 5000;
    entry.modifiedSeconds = 1'700'000'000;
    // The uneven nanoseconds make rounding show. In the row one nanosecond short of a second, the
    // target lands at 1699999999.123456790, in an earlier whole second, yet must count as the
    // same. The difference has to be compared, not the truncated times.
    entry.modifiedNanoseconds = 123'456'789;
    FileRules::Target target;
    // /U's row: no target there.
    target.exists = !switches.contains(u'U');
    target.attributes = readOnly ? ReadOnlyAttribute : 0;
    target.size = entry.size + sizeApart;
    target.modifiedNs = entry.modifiedSeconds * 1'000'000'000 + entry.modifiedNanoseconds + timeApart;
    // The rules are called as in a run: first without a target, then with one only if the first
    // verdict wants it.
    const FileRules::Verdict before = rules.decide(entry, "/dst/a.txt");
    // Rows settled by the entry alone, such as /A and EXCLUDE, end here, so their target values
    // play no part.
    if (before.decision != Decision::LookAtTarget) {
        // The extra parentheses are needed: the preprocessor would otherwise split the macro
        // argument at the comma inside the braces.
        QCOMPARE(before, (FileRules::Verdict{decision, reason}));
        return;
    }
    QCOMPARE(rules.decide(entry, "/dst/a.txt", &target), (FileRules::Verdict{decision, reason}));
}

QTEST_GUILESS_MAIN(FileRulesTest)
#include "tst_FileRules.moc"
