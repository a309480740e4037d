// Folder listings: pattern, attribute mask, order, and the entries never listed.
#include "platform/FileAttributes.h"
#include "platform/Listing.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A failed open only prints a warning and the selection still runs, so a caller learns of it from
// the names alone. The names are copied out before the local Listing goes, because select() hands
// back pointers to entries rather than entries of its own.
QList<QByteArray> namesOf(const QByteArray& folder, const QString& pattern, int mask)
{
    Listing listing;
    const Status status = listing.open(folder);
    if (!status.ok())
        qWarning("listing failed: %s", qPrintable(status.error().message));
    QList<QByteArray> names;
    for (const ListingEntry* entry : listing.select(NamePattern(pattern), mask))
        names.append(entry->name);
    return names;
}

} // namespace

// The pattern rows touch no disk. maskAndOrder() and linkKinds() each build the same fixture in a
// temporary folder of their own, take what they need from the listing, and remove the tree before
// the first check of the result.
class ListingTest : public QObject {
    Q_OBJECT

private slots:
    void patternMatching_data();
    void patternMatching();
    void maskAndOrder_data();
    void maskAndOrder();
    void linkKinds();
    void missingFolderListsNothing();
    void unreadableFolderFails();

private:
    void makeFixture(const QByteArray& root);
};

void ListingTest::patternMatching_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    QTest::newRow("*.* without dot") << "*.*"
                                     << "README" << true;
    QTest::newRow("*.* with dot") << "*.*"
                                  << "a.b.c" << true;
    QTest::newRow("* everything") << "*"
                                  << ".hidden" << true;
    QTest::newRow("extension, other case") << "*.TXT"
                                           << "notes.txt" << true;
    QTest::newRow("extension differs") << "*.txt"
                                       << "notes.txt.bak" << false;
    QTest::newRow("? one character") << "a?c"
                                     << "abc" << true;
    QTest::newRow("? not zero characters") << "a?c"
                                           << "ac" << false;
    QTest::newRow("star in the middle") << "r*t.*"
                                        << "report.pdf" << true;
    // Taking the first "ab" after the second star, at position 4, leaves "ab" over at the end. The
    // matcher has to go back and take the one at position 6.
    QTest::newRow("backtracking") << "*ab*ab"
                                  << "xabyabab" << true;
    QTest::newRow("literal name") << "Makefile"
                                  << "makefile" << true;
    // In UTF-8 "Æ" is C3 86 and "æ" is C3 A6, so folding ASCII letters byte by byte would not find
    // this match.
    QTest::newRow("non-ASCII case") << "ÆRE*"
                                    << "ære.txt" << true;
    // An empty string as pattern matches no name, whereas the default-constructed NamePattern() in
    // linkKinds() does select entries.
    QTest::newRow("empty pattern") << ""
                                   << "a" << false;
}

void ListingTest::patternMatching()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(NamePattern(pattern).matches(name.toUtf8()), matches);
}

// A failed check in here returns only from this helper. The failure is recorded, but the calling
// test goes on with a partly built folder.
void ListingTest::makeFixture(const QByteArray& root)
{
    for (const char* name : {"b", "B", "a", "Ab", "_x", ".hid", "sys", "ro"})
        TestFiles::writeFile(root + '/' + name);
    // The single byte E9 is not valid UTF-8, so the name survives only if it is kept as bytes all
    // the way.
    TestFiles::writeFile(root + "/caf\xe9");
    // The system bit cannot come from the mode or the name, so it has to be stored. With mask 0
    // this file stays out of the list.
    QVERIFY(FileAttributes::set(root + "/sys", SystemAttribute | ArchiveAttribute).ok());
    // A read-only file is listed even with mask 0, so it asks for no bit in the mask.
    QCOMPARE(::chmod((root + "/ro").constData(), 0444), 0);
    TestFiles::makeFolder(root + "/dir");
    // Both hidden and a folder: no row of maskAndOrder() asks for both bits, so this name appears
    // in none of them.
    TestFiles::makeFolder(root + "/.dotdir");
    QCOMPARE(::symlink("b", (root + "/link-file").constData()), 0);
    QCOMPARE(::symlink("dir", (root + "/link-dir").constData()), 0);
    QCOMPARE(::symlink("missing", (root + "/link-broken").constData()), 0);
    QCOMPARE(::mkfifo((root + "/fifo").constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = root + "/sock";
    // The path must leave room for the ending zero that qstrcpy() writes. Under a longer temporary
    // path the socket is left out, and the expected lists still hold because a socket is never in
    // them.
    if (socketPath.size() < qsizetype(sizeof address.sun_path)) {
        qstrcpy(address.sun_path, socketPath.constData());
        // Binding makes the entry in the folder, and it stays there after close().
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ::close(sock);
}

void ListingTest::maskAndOrder_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QList<QByteArray>>("names");

    // Case-insensitive order, ties by bytes; "_" sorts before letters as in lower case.
    // Never: the FIFO and the socket. Links of every kind come, and a link
    // to a folder never as a folder.
    const QList<QByteArray> links = {"link-broken", "link-dir", "link-file"};
    // "B" (0x42) comes before "b" (0x62) by the tie rule. "_" is 0x5F, below "a" (0x61) but above
    // "B", so folding to upper case would put "_x" after the letters.
    QTest::newRow("plain files") << 0 << (QList<QByteArray>({"_x", "a", "Ab", "B", "b", "caf\xe9"}) << links << "ro");
    QTest::newRow("files, hidden, system")
        << (ReadOnlyAttribute | HiddenAttribute | SystemAttribute)
        << (QList<QByteArray>({".hid", "_x", "a", "Ab", "B", "b", "caf\xe9"}) << links << "ro"
                                                                              << "sys");
    // The folder bit adds folders to the plain files instead of choosing folders alone.
    QTest::newRow("folders and plain files")
        << int(FolderAttribute) << (QList<QByteArray>({"_x", "a", "Ab", "B", "b", "caf\xe9", "dir"}) << links << "ro");
}

void ListingTest::maskAndOrder()
{
    QFETCH(int, mask);
    QFETCH(QList<QByteArray>, names);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    makeFixture(root);
    const QList<QByteArray> listed = namesOf(root, QStringLiteral("*.*"), mask);
    // Removed before the comparison, since a failed QCOMPARE leaves the test at once.
    TestFiles::removeTree(root);
    QCOMPARE(listed, names);
}

void ListingTest::linkKinds()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    makeFixture(root);
    // The 1000 bytes differ clearly from the link's own size, which is the 3 bytes of its target
    // text.
    TestFiles::writeFile(root + "/big", QByteArray(1000, 'x'));
    QCOMPARE(::symlink("big", (root + "/.link-big").constData()), 0);
    QCOMPARE(::symlink("fifo", (root + "/link-fifo").constData()), 0);
    Listing listing;
    QVERIFY(listing.open(root).ok());
    // These pointers lead into the listing, so it must outlive the map. The tree is gone before
    // they are used, so linkItself() too must work from what was already read.
    QMap<QByteArray, const ListingEntry*> byName;
    for (const ListingEntry* entry :
         listing.select(NamePattern(), ReadOnlyAttribute | HiddenAttribute | FolderAttribute))
        byName.insert(entry->name, entry);
    TestFiles::removeTree(root);

    using Link = ListingEntry::Link;
    QCOMPARE(byName.value("b")->link, Link::None);
    QCOMPARE(byName.value("link-file")->link, Link::ToFile);
    QCOMPARE(byName.value("link-dir")->link, Link::ToFolder);
    QCOMPARE(byName.value("link-broken")->link, Link::Dangling);
    QCOMPARE(byName.value("link-fifo")->link, Link::Elsewhere);
    // A link to a file is listed as the file, and as itself on request.
    const ListingEntry* big = byName.value(".link-big");
    QCOMPARE(big->size, qint64(1000));
    // The hidden bit comes from the link's own leading dot, as the name "big" has none.
    QCOMPARE(big->attributes, HiddenAttribute | ArchiveAttribute);
    QVERIFY(big->shared);
    const ListingEntry itself = big->linkItself();
    QCOMPARE(itself.size, qint64(3)); // "big"
    QCOMPARE(itself.attributes, HiddenAttribute | ArchiveAttribute);
    QVERIFY(!itself.shared);
    // Any other link is listed as the link alone: never a folder.
    QCOMPARE(byName.value("link-dir")->attributes, int(ArchiveAttribute));
    QCOMPARE(byName.value("link-dir")->size, qint64(3)); // "dir"
}

void ListingTest::missingFolderListsNothing()
{
    Listing listing;
    // A folder that does not exist counts as an empty one and is no error, unlike a folder that
    // may not be read.
    QVERIFY(listing.open("/no/such/folder").ok());
    QVERIFY(listing.select(NamePattern(), FolderAttribute | HiddenAttribute | SystemAttribute).empty());
}

void ListingTest::unreadableFolderFails()
{
    if (TestFiles::ignoresPermissions())
        QSKIP("root reads every folder; the engine's tests cover this as an unprivileged user");
    QTemporaryDir dir;
    const QByteArray locked = QFile::encodeName(dir.path()) + "/locked";
    TestFiles::makeFolder(locked);
    // Mode 0 denies reading even to the owner. The rights are given back at the end, before
    // QTemporaryDir clears up.
    QCOMPARE(::chmod(locked.constData(), 0), 0);
    Listing listing;
    QCOMPARE(listing.open(locked).error().number, FileErrorNumber::PermissionDenied);
    ::chmod(locked.constData(), 0700);
}

QTEST_GUILESS_MAIN(ListingTest)
#include "tst_Listing.moc"
