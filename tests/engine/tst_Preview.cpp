// A preview lists exactly what the run it previews then copies, and changes nothing on disk.
#include "EngineFixture.h"
#include "SwitchOptions.h"
#include "engine/Preview.h"
#include "log/LogPathText.h"
#include "platform/FileAttributes.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Every entry under path with what a run may change: type, mode, size,
// modification time, content and extended attributes (archive bits among them).
void snapshotInto(const QByteArray& path, QStringList& out)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    QString line = QStringLiteral("%1 %2 %3 %4.%5")
                       .arg(QFile::decodeName(path))
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_size)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec);
    char names[4096];
    const ssize_t length = ::llistxattr(path.constData(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[256];
        const ssize_t size = ::lgetxattr(path.constData(), names + at, value, sizeof value);
        line +=
            QStringLiteral(" %1=%2").arg(QString::fromLatin1(names + at),
                                         QString::fromLatin1(QByteArray(value, int(qMax<ssize_t>(size, 0))).toHex()));
    }
    if (S_ISREG(st.st_mode))
        line += QStringLiteral(" ") + QString::fromLatin1(TestFiles::readFile(path).toHex());
    out.append(line);
    if (S_ISDIR(st.st_mode)) {
        for (const QByteArray& name : TestFiles::entries(path))
            snapshotInto(path + '/' + name, out);
    }
}

QStringList snapshot(const QByteArray& root)
{
    QStringList out;
    snapshotInto(root, out);
    return out;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void previewMatchesRun_data();
    void previewMatchesRun();
};

void PreviewTest::previewMatchesRun_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("exclude");
    // none: no target folder; existing: some targets there, one read-only;
    // deep: the target folder's parents are missing too; linked and file: the
    // target of the subfolder is a link to a folder, or a file, which the run
    // cannot enter.
    QTest::addColumn<QString>("target");

    const QStringList sets = {"",    "S",     "E",     "S A",       "S M",       "E M", "S D",     "S H",  "S U",
                              "S Y", "S Y R", "S U Y", "E H Y R K", "S EXCLUDE", "S B", "E H Y B", "S M B"};
    for (const char* target : {"none", "existing", "deep", "linked", "file"}) {
        for (const QString& set : sets) {
            const QString name =
                QStringLiteral("/%1, %2").arg(set.isEmpty() ? QStringLiteral("-") : set, QLatin1String(target));
            QTest::newRow(qPrintable(name)) << set << QStringLiteral("tmp") << QString::fromLatin1(target);
        }
    }
}

void PreviewTest::previewMatchesRun()
{
    QFETCH(QString, switches);
    QFETCH(QString, exclude);
    QFETCH(QString, target);

    EngineFixture f;
    if (target == QLatin1String("deep"))
        f.target = f.root + "/missing/parents/dst";
    const QDateTime old(QDate(2019, 1, 1), QTime(12, 0));
    TestFiles::writeFile(f.src("a.txt"), "aa");
    TestFiles::writeFile(f.src("b.txt"), "bbb");
    QVERIFY(FileAttributes::set(f.src("b.txt"), 0).ok()); // archive bit cleared
    TestFiles::writeFile(f.src(".hidden"), "h");
    TestFiles::writeFile(f.src("sys.txt"), "s");
    QVERIFY(FileAttributes::set(f.src("sys.txt"), SystemAttribute | ArchiveAttribute).ok());
    TestFiles::writeFile(f.src("old.txt"), "o");
    TestFiles::setModified(f.src("old.txt"), old);
    TestFiles::writeFile(f.src("skip.tmp"), "t");
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/c.txt"), "cccc");
    // A second name of a.txt, reached in a later folder: /M has cleared its archive bit by then.
    QCOMPARE(::link(f.src("a.txt").constData(), f.src("sub/a-link.txt").constData()), 0);
    TestFiles::makeFolder(f.src("sub/empty"));
    TestFiles::makeFolder(f.src("sub/deep"));
    TestFiles::writeFile(f.src("sub/deep/d.txt"), "ddddd");
    // Links: to a file of the tree, to a folder above, and one that points nowhere.
    QCOMPARE(::symlink("a.txt", f.src("to-a.txt").constData()), 0);
    QCOMPARE(::symlink("..", f.src("sub/up").constData()), 0);
    QCOMPARE(::symlink("nowhere", f.src("gone.txt").constData()), 0);
    if (target == QLatin1String("existing")) {
        TestFiles::makeFolder(f.target);
        TestFiles::writeFile(f.dst("a.txt"), "old");
        TestFiles::writeFile(f.dst("old.txt"), "old");
        TestFiles::makeFolder(f.dst("sub"));
        TestFiles::writeFile(f.dst("sub/c.txt"), "old");
        QCOMPARE(::chmod(f.dst("sub/c.txt").constData(), 0444), 0);
    }
    if (target == QLatin1String("linked") || target == QLatin1String("file")) {
        TestFiles::makeFolder(f.target);
        TestFiles::makeFolder(f.root + "/elsewhere");
        if (target == QLatin1String("linked"))
            QCOMPARE(::symlink("../elsewhere", f.dst("sub").constData()), 0);
        else
            TestFiles::writeFile(f.dst("sub"), "a file");
    }

    CopyOptions options = optionsFrom(switches, exclude);
    options.FromPath = QFile::decodeName(f.source);
    options.ToPath = QFile::decodeName(f.target);
    const QStringList before = snapshot(f.root);
    const Preview::Result preview = Preview::of(options.FromPath, options.ToPath, options);
    QCOMPARE(snapshot(f.root), before);
    QVERIFY(!preview.refused);

    QStringList listed;
    QStringList asked;
    for (const Preview::File& file : preview.files) {
        listed.append(LogLine::pathText(file.target));
        // With /B a link is copied as itself: its own size, and a link at the target is replaced.
        const auto look = options.CopyLinks ? ::lstat : ::stat;
        struct stat st {};
        const bool there = look(file.target.constData(), &st) == 0;
        QCOMPARE(file.kind == Preview::Kind::New, !there);
        QVERIFY(look((f.source + file.target.mid(f.target.size())).constData(), &st) == 0);
        QCOMPARE(file.size, qint64(st.st_size));
        if (file.kind == Preview::Kind::WouldAsk)
            asked.append(QFile::decodeName(file.target));
    }

    // Every question answered Yes: the run copies all that the preview lists.
    for (int i = 0; i < 20; ++i)
        f.host.answers.append(OverwriteAnswer::Yes);
    f.run(options);
    // The folders the run could not enter, and no other failure; the links it told of.
    QStringList skipped;
    QStringList skippedLinks;
    for (const QString& line : std::as_const(f.host.log)) {
        if (line.startsWith(QStringLiteral("Folder skipped: ")))
            skipped.append(line);
        if (line.startsWith(QStringLiteral("Link skipped: ")))
            skippedLinks.append(line);
    }
    QCOMPARE(preview.problems, skipped);
    QCOMPARE(preview.skippedLinks, skippedLinks);
    QCOMPARE(f.failures(), int(skipped.size()));
    QStringList copied;
    for (const QString& line : f.host.fileLines())
        copied.append(line.section(QStringLiteral("  -->  "), 1));
    QCOMPARE(listed, copied);
    // The run asked about each "would ask" file (and maybe about others it then did not copy).
    for (const QString& path : std::as_const(asked)) {
        const bool found = std::any_of(f.host.questions.cbegin(), f.host.questions.cend(), [&path](const QString& q) {
            return q.contains(QStringLiteral(" ") + path + QStringLiteral(" "));
        });
        QVERIFY2(found, qPrintable(path));
    }
}

QTEST_GUILESS_MAIN(PreviewTest)
#include "tst_Preview.moc"
