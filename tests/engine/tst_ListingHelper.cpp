// The read-ahead of subfolders: what it lists is what the walk would list itself.
#include "engine/EngineTuning.h"
#include "engine/ListingHelper.h"
#include "platform/FileAttributes.h"
#include "platform/Listing.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

#include <cstdio>

class ListingHelperTest : public QObject {
    Q_OBJECT

private slots:
    void listsWhatTheWalkLists();
};

void ListingHelperTest::listsWhatTheWalkLists()
{
    // Folders read ahead on the helper's thread hold what the walk reads
    // itself, at every level, also after a level left before its end and
    // below a folder the walk never enters.
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    TestFiles::writeFile(root + "/a");
    TestFiles::makeFolder(root + "/dir");
    for (const char* folder : {"/dir/t1", "/dir/t2", "/dir/t2/u", "/s2", "/s2/v1", "/s2/v2", "/s2/v3", "/s2/v4",
                               "/s2/v5", "/s2/v6", "/s3", "/s3/t3", "/s3/t4"}) {
        TestFiles::makeFolder(root + folder);
        for (int i = 0; i < 5; ++i)
            TestFiles::writeFile(root + folder + "/f" + QByteArray::number(i), QByteArray(i, 'x'));
    }
    // More folders than the helpers hold at once: they fill their room while
    // the walk is slow in "dir", then read on as it takes them.
    TestFiles::makeFolder(root + "/w");
    for (size_t i = 0; i < EngineTuning::MaxHeldListings + 8; ++i) {
        TestFiles::makeFolder(root + "/w/x" + QByteArray::number(qulonglong(i)));
        TestFiles::writeFile(root + "/w/x" + QByteArray::number(qulonglong(i)) + "/f");
    }
    QVERIFY(FileAttributes::set(root + "/s3/f2", HiddenAttribute).ok());
    // A subfolder that goes after the walk has named it is listed as missing.
    // It goes aside and comes back, so it keeps its inode from walk to walk.
    const QByteArray goneLater = root + "/s4";
    QTemporaryDir asideDir;
    const QByteArray aside = QFile::encodeName(asideDir.path()) + "/s4";
    TestFiles::makeFolder(aside);

    const auto everything = [](const Listing& listing) {
        return listing.select(NamePattern(), FolderAttribute | HiddenAttribute | SystemAttribute);
    };
    const auto subfoldersOf = [&](const Listing& listing) {
        std::vector<QByteArray> names;
        for (const ListingEntry* entry : everything(listing)) {
            if (entry->attributes & FolderAttribute)
                names.push_back(entry->name);
        }
        return names;
    };
    bool slowInDir = false;
    const std::function<void(const QByteArray&, Listing&, ListingHelper*, QByteArrayList&)> walk =
        [&](const QByteArray& path, Listing& listing, ListingHelper* helper, QByteArrayList& lines) {
            for (const ListingEntry* entry : everything(listing))
                lines.append(path + entry->name + ' ' + QByteArray::number(entry->attributes) + ' ' +
                             QByteArray::number(entry->size) + ' ' + QByteArray::number(entry->inode) + ' ' +
                             QByteArray::number(entry->mode, 8));
            const std::vector<QByteArray> subfolders = subfoldersOf(listing);
            if (helper)
                helper->enterLevel(listing.folder(), subfolders);
            if (path == root + '/')
                QCOMPARE(::rename(goneLater.constData(), aside.constData()), 0);
            // The walk leaves the level of "dir" after its first subfolder,
            // and may take its time there, so that the helper reads on.
            if (slowInDir && path.endsWith("/dir/"))
                QThread::msleep(30);
            const size_t visited = path.endsWith("/dir/") ? 1 : subfolders.size();
            for (size_t i = 0; i < visited; ++i) {
                Status status;
                std::unique_ptr<Listing> subfolder;
                if (helper) {
                    subfolder = helper->open(i, status);
                } else {
                    subfolder = std::make_unique<Listing>();
                    status = subfolder->open(*listing.folder(), subfolders[i]);
                }
                QVERIFY(status.ok());
                walk(path + subfolders[i] + '/', *subfolder, helper, lines);
            }
            if (helper)
                helper->leaveLevel();
        };
    const auto walkAll = [&](ListingHelper* helper) {
        ::rename(aside.constData(), goneLater.constData());
        Listing top;
        QByteArrayList lines;
        if (top.open(root).ok())
            walk(root + '/', top, helper, lines);
        return lines;
    };
    const QByteArrayList alone = walkAll(nullptr);
    QCOMPARE(alone.size(), 70 + 1 + 2 * qsizetype(EngineTuning::MaxHeldListings + 8));
    // The helper reads on below the folders it has read by the walk's rule
    // (and drops what it read in "dir/t2", which the walk never enters), by
    // another rule (and drops what the walk does not take), or not at all.
    // A walk that is never slow keeps catching up with it and gets a second helper.
    const std::vector<ListingHelper::Subfolders> rules{subfoldersOf,
                                                       [&](const Listing& listing) {
                                                           std::vector<QByteArray> names = subfoldersOf(listing);
                                                           std::reverse(names.begin(), names.end());
                                                           return names;
                                                       },
                                                       nullptr};
    for (int round = 0; round < 6; ++round) {
        slowInDir = round < 3;
        ListingHelper helper(/*readAhead*/ true, rules[round % rules.size()]);
        QCOMPARE(walkAll(&helper), alone);
    }
    TestFiles::removeTree(root);
}

QTEST_GUILESS_MAIN(ListingHelperTest)
#include "tst_ListingHelper.moc"
