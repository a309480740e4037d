// On many random trees and option sets, the preview lists exactly what the
// run then copies, replaces, asks about, keeps in history and removes.
#include "EngineFixture.h"
#include "engine/Preview.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

const QByteArrayList Names{"a.txt", "b.jpg", ".hidden", "c.log", "d", "Notes.TXT"};

QByteArray contentOf(QRandomGenerator& random)
{
    return QByteArray(random.bounded(0, 3000), char('a' + random.bounded(0, 26)));
}

// A source folder and its target: files there as they are here, changed or
// gone since; some the target holds alone.
void plant(QRandomGenerator& random, const QByteArray& source, const QByteArray& target, int depth = 0,
           bool parentThere = true)
{
    TestFiles::makeFolder(source);
    const bool targetThere = depth == 0 || (parentThere && random.bounded(0, 3) > 0);
    if (targetThere)
        TestFiles::makeFolder(target);
    for (const QByteArray& name : Names) {
        const int what = random.bounded(0, 6);
        if (what < 2)
            continue;
        const QByteArray content = contentOf(random);
        const QDateTime modified = QDateTime(QDate(2020, 6, 1 + random.bounded(0, 28)), QTime(12, 0), Qt::UTC);
        if (what != 5) {
            TestFiles::writeFile(source + '/' + name, content);
            TestFiles::setModified(source + '/' + name, modified);
        }
        if (!targetThere || what == 2)
            continue;
        // The same file, one changed since, or one the source no longer has.
        TestFiles::writeFile(target + '/' + name, what == 3 ? content : contentOf(random));
        TestFiles::setModified(target + '/' + name, what == 3 ? modified : modified.addDays(-1));
    }
    if (depth < 2) {
        for (int sub = random.bounded(0, 3); sub > 0; --sub)
            plant(random, source + "/sub" + QByteArray::number(sub), target + "/sub" + QByteArray::number(sub),
                  depth + 1, targetThere);
    }
    if (targetThere && random.bounded(0, 4) == 0) {
        TestFiles::makeFolder(target + "/gone folder");
        TestFiles::writeFile(target + "/gone folder/old", "old");
    }
}

CopyOptions optionsOf(QRandomGenerator& random)
{
    CopyOptions options;
    const auto coin = [&random] { return random.bounded(0, 2) == 1; };
    options.SubDir = coin();
    options.Recourse = coin();
    options.OverCopy = coin();
    options.Hidden = coin();
    options.CopyifExisting = random.bounded(0, 4) == 0;
    options.OnlyChanged = coin();
    options.KeepHistory = coin();
    options.RemoveGone = coin();
    options.Date = random.bounded(0, 4) == 0;
    options.fileDay = QDate(2020, 6, 14);
    options.Exclude = random.bounded(0, 4) == 0;
    options.FileExclude = QStringLiteral("c.");
    options.FilePattern = random.bounded(0, 4) == 0 ? QStringLiteral("*.txt") : QStringLiteral("*.*");
    return options;
}

// The path a line of the kind names first, up to "  -->  " or " (".
QByteArray pathAfter(const QString& line, LogLine::Kind kind)
{
    QString rest = line.mid(qsizetype(qstrlen(LogLine::rowOf(kind).prefix)));
    for (const QString& end : {QStringLiteral("  -->  "), QStringLiteral(" (")}) {
        if (const qsizetype at = rest.indexOf(end); at >= 0)
            rest.truncate(at);
    }
    return rest.toUtf8();
}

QByteArrayList sorted(QByteArrayList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class PreviewMatchesRunTest : public QObject {
    Q_OBJECT

private slots:
    void randomTreesAndOptions_data();
    void randomTreesAndOptions();
};

void PreviewMatchesRunTest::randomTreesAndOptions_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 200; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void PreviewMatchesRunTest::randomTreesAndOptions()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    EngineFixture f;
    TestFiles::removeTree(f.source);
    plant(random, f.source, f.target);
    const CopyOptions options = optionsOf(random);
    const Preview::Result preview = Preview::of(QFile::decodeName(f.source), QFile::decodeName(f.target), options);
    f.run(options);

    QByteArrayList listed;
    QByteArrayList asked;
    QByteArrayList keptAside;
    for (const Preview::File& file : preview.files) {
        (file.kind == Preview::Kind::WouldAsk ? asked : listed).append(file.target);
        if (file.keptAside && file.kind != Preview::Kind::WouldAsk)
            keptAside.append(file.target);
    }
    // The question is answered No: what it asks about stays.
    QByteArrayList copied;
    QByteArrayList kept;
    QByteArrayList removed;
    for (const QString& line : f.host.log) {
        if (line.startsWith(u'/'))
            copied.append(line.section(QStringLiteral("  -->  "), 1).toUtf8());
        else if (LogLine::kindOf(line) == LogLine::Kind::KeptInHistory)
            kept.append(pathAfter(line, LogLine::Kind::KeptInHistory));
        else if (LogLine::kindOf(line) == LogLine::Kind::Removed)
            removed.append(pathAfter(line, LogLine::Kind::Removed));
    }
    QStringList questions;
    for (const QByteArray& path : asked)
        questions.append(
            QStringLiteral("The file %1 already exists. Do you wish to overwrite it?").arg(QFile::decodeName(path)));
    QCOMPARE(f.host.questions, questions);
    QCOMPARE(copied, listed);
    QCOMPARE(qsizetype(kept.size()), keptAside.size());
    QByteArrayList gone;
    for (const Preview::Result::Gone& item : preview.gone)
        gone.append(item.path);
    QCOMPARE(sorted(removed), preview.removalRefused.isEmpty() ? sorted(gone) : QByteArrayList());
    QCOMPARE(f.failures(), int(preview.problems.size() + (preview.removalRefused.isEmpty() ? 0 : 1)));
}

QTEST_GUILESS_MAIN(PreviewMatchesRunTest)
#include "tst_PreviewMatchesRun.moc"
