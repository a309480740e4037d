// The attribute bits kept between walks: what is kept, when it is believed,
// and what happens to a cache file that is not one.
#include "platform/AttributeCache.h"
#include "platform/FileAttributes.h"
#include "platform/Listing.h"
#include "support/RamfsMount.h"
#include "support/ScratchFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

namespace {

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct timespec now()
{
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// name and attributes of each entry of a listing of folder, with cache or without.
QStringList listed(const QByteArray& folder, std::shared_ptr<AttributeCache> cache = nullptr)
{
    Listing listing;
    if (!listing.open(folder, std::move(cache)).ok())
        return {QStringLiteral("unreadable")};
    QStringList entries;
    for (const ListingEntry* entry : listing.select(NamePattern(QStringLiteral("*.*")), 0xff))
        entries << QFile::decodeName(entry->name) + '=' + QString::number(entry->attributes);
    return entries;
}

} // namespace

class AttributeCacheTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_root = m_scratch.renew();
        m_folder = m_root + "/tree/";
        m_cache = QFile::decodeName(m_root + "/cache");
        TestFiles::makeFolder(m_folder);
        TestFiles::makeFolder(m_folder + "sub");
        for (const char* name : {"plain", "cleared", "hidden", "system"})
            TestFiles::writeFile(m_folder + name);
        QVERIFY(FileAttributes::set(m_folder + "cleared", 0).ok());
        QVERIFY(FileAttributes::set(m_folder + "hidden", HiddenAttribute | ArchiveAttribute).ok());
        QVERIFY(FileAttributes::set(m_folder + "system", SystemAttribute).ok());
    }

    void keptOnlyOnceSettled();
    void largeTreeKeptWhole();
    void changesAreReadAgain();
    void damagedFileIsNotBelieved_data();
    void damagedFileIsNotBelieved();
    void onlyWhereChangeTimesAreKept();
    void longestUnusedTreesGo();
    void lookingOnlyKeepsNothing();

private:
    // A walk of the tree with the cache, saved; the listing it gave.
    QStringList walkAndSave(bool subfolders = true)
    {
        const auto cache = AttributeCache::load(m_cache, m_folder, subfolders);
        const QStringList entries = listed(m_folder, cache);
        cache->save();
        return entries;
    }
    // walkAndSave, from a walk that surely began within a second of the last
    // change of each of paths, so that it kept none of them. On a machine so
    // loaded that a walk may have begun later, each gets a change of its own
    // (its mode set again) and the walk is made again.
    QStringList walkSoonAfterChanging(const QList<QByteArray>& paths)
    {
        constexpr qint64 Settled = 1'000'000'000; // the cache's rule, in nanoseconds
        for (int tries = 0; tries < 20; ++tries) {
            qint64 oldest = std::numeric_limits<qint64>::max();
            for (const QByteArray& path : paths) {
                struct stat st {};
                ::stat(path.constData(), &st);
                if (tries > 0) {
                    ::chmod(path.constData(), st.st_mode & 07777);
                    ::stat(path.constData(), &st);
                }
                oldest = std::min(oldest, nanoseconds(st.st_ctim));
            }
            const QStringList entries = walkAndSave();
            // The walk began before now.
            if (nanoseconds(now()) - Settled < oldest)
                return entries;
        }
        return {QStringLiteral("no walk began within a second of the change")};
    }
    size_t keptFiles(bool subfolders = true) const
    {
        return AttributeCache::load(m_cache, m_folder, subfolders)->keptFiles();
    }
    QString cacheFile() const
    {
        const QStringList files = QDir(m_cache).entryList({QStringLiteral("*.cache")}, QDir::Files);
        return files.size() == 1 ? m_cache + '/' + files.first() : QString();
    }

    ScratchFolder m_scratch;
    QByteArray m_root;
    QByteArray m_folder;
    QString m_cache;
};

void AttributeCacheTest::keptOnlyOnceSettled()
{
    const QStringList truth = listed(m_folder);
    // Changed within the last second: a change in the same clock tick could keep the change time.
    QList<QByteArray> all;
    for (const char* name : {"plain", "cleared", "hidden", "system", "sub"})
        all << m_folder + name;
    QCOMPARE(walkSoonAfterChanging(all), truth);
    QCOMPARE(keptFiles(), size_t(0));
    QTest::qSleep(1100);
    QCOMPARE(walkAndSave(), truth);
    QCOMPARE(keptFiles(), size_t(5));
    QCOMPARE(walkAndSave(), truth);
    // Each walk keeps its own: the top folder alone is another walk.
    QCOMPARE(keptFiles(/*subfolders*/ false), size_t(0));
}

// More files than the cache writes in one piece.
void AttributeCacheTest::largeTreeKeptWhole()
{
    for (int i = 0; i < 4000; ++i)
        TestFiles::writeFile(m_folder + "sub/" + QByteArray::number(i), "");
    QTest::qSleep(1100);
    const auto cache = AttributeCache::load(m_cache, m_folder, true);
    Listing top;
    QVERIFY(top.open(m_folder, cache).ok());
    Listing sub;
    QVERIFY(sub.open(*top.folder(), "sub").ok());
    cache->save();
    QCOMPARE(keptFiles(), size_t(5 + 4000));
}

void AttributeCacheTest::changesAreReadAgain()
{
    QTest::qSleep(1100);
    walkAndSave();
    QCOMPARE(keptFiles(), size_t(5));
    // Content, stored bits, the stamp: each moves the change time.
    TestFiles::writeFile(m_folder + "plain", "edited");
    QVERIFY(FileAttributes::set(m_folder + "cleared", ArchiveAttribute).ok());
    QVERIFY(FileAttributes::set(m_folder + "hidden", 0).ok());
    QVERIFY(FileAttributes::set(m_folder + "system", ReadOnlyAttribute).ok());
    QList<QByteArray> changed;
    for (const char* name : {"plain", "cleared", "hidden", "system"})
        changed << m_folder + name;
    QCOMPARE(walkSoonAfterChanging(changed), listed(m_folder));
    QCOMPARE(listed(m_folder), QStringList({"cleared=32", "hidden=0", "plain=32", "sub=48", "system=1"}));
    // Only the folder, unchanged, is kept from that walk.
    QCOMPARE(keptFiles(), size_t(1));
}

void AttributeCacheTest::damagedFileIsNotBelieved_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("flipped");
    QTest::newRow("empty") << 0 << -1;
    QTest::newRow("header only") << 60 << -1;
    QTest::newRow("last entry short") << -1 << -1;
    QTest::newRow("a bit flipped in an entry") << 0x7fffffff << -20;
    QTest::newRow("a bit flipped in the header") << 0x7fffffff << 3;
}

void AttributeCacheTest::damagedFileIsNotBelieved()
{
    QFETCH(int, cut);
    QFETCH(int, flipped);
    QTest::qSleep(1100);
    const QStringList truth = walkAndSave();
    QFile file(cacheFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray data = file.readAll();
    file.close();
    data.truncate(cut < 0 ? data.size() + cut : cut);
    if (flipped != -1)
        data[flipped < 0 ? data.size() + flipped : flipped] ^= 4;
    TestFiles::writeFile(QFile::encodeName(file.fileName()), data);

    QCOMPARE(keptFiles(), size_t(0));
    QCOMPARE(listed(m_folder, AttributeCache::load(m_cache, m_folder, true)), truth);
}

void AttributeCacheTest::onlyWhereChangeTimesAreKept()
{
    QVERIFY(!AttributeCache::load(QString(), m_folder, true));
    QVERIFY(!AttributeCache::load(m_cache, m_root + "/missing/", true));
    // A ramfs keeps no extended attributes; nor is it among the file systems known to keep change times so.
    if (!TestFiles::ignoresPermissions())
        QSKIP("mounting a ramfs needs root");
    const QByteArray mount = m_root + "/ramfs";
    TestFiles::makeFolder(mount);
    const RamfsMount ramfs(mount);
    if (!ramfs.mounted())
        QSKIP("ramfs cannot be mounted here");
    QVERIFY(!AttributeCache::load(m_cache, mount + '/', true));
}

// A walk beside the run's reads the same kept bits, and what it sees is
// neither kept nor saved: the run's own walk keeps the tree's files.
void AttributeCacheTest::lookingOnlyKeepsNothing()
{
    QTest::qSleep(1100);
    const QStringList truth = walkAndSave();
    QCOMPARE(keptFiles(), size_t(5));
    TestFiles::writeFile(m_folder + "new", "n");
    QTest::qSleep(1100);
    const auto view = AttributeCache::load(m_cache, m_folder, true)->lookingOnly();
    QCOMPARE(view->keptFiles(), size_t(5));
    QCOMPARE(listed(m_folder, view), listed(m_folder));
    view->save();
    QCOMPARE(keptFiles(), size_t(5));
    QVERIFY(truth.size() + 1 == listed(m_folder).size());
}

void AttributeCacheTest::longestUnusedTreesGo()
{
    QTest::qSleep(1100); // so that the walk has something to keep
    QDir().mkpath(m_cache);
    const int others = AttributeCache::MostTrees + 2;
    for (int i = 0; i < others; ++i) {
        const QByteArray other = QFile::encodeName(m_cache) + "/other" + QByteArray::number(i) + ".cache";
        TestFiles::writeFile(other, "kept by an earlier walk");
        // Older the higher its number.
        const struct utimbuf times {
            1'600'000'000 - i, 1'600'000'000 - i
        };
        QCOMPARE(::utime(other.constData(), &times), 0);
    }
    walkAndSave();
    const QStringList left = QDir(m_cache).entryList({QStringLiteral("*.cache")}, QDir::Files);
    QCOMPARE(left.size(), AttributeCache::MostTrees);
    // This walk's, and the others but the three oldest.
    QVERIFY(!left.contains(QStringLiteral("other%1.cache").arg(others - 3)));
    QVERIFY(left.contains(QStringLiteral("other%1.cache").arg(others - 4)));
}

QTEST_GUILESS_MAIN(AttributeCacheTest)
#include "tst_AttributeCache.moc"
