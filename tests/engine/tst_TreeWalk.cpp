// The walk on its own: the order of the visits, what each visit's answer
// stops, links to folders, and the target mirror of each folder.
#include "engine/TreeWalk.h"
#include "platform/Listing.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Writes each visit as one line ("enter a/", "files a/", "link a/ l") and
// answers false where told.
class RecordingVisitor final : public TreeWalk::Visitor {
public:
    // Both roots must be the very paths given to walk(), closing slash included. The source root
    // is cut off every path by its length alone, with no check that the path begins with it.
    RecordingVisitor(QByteArray sourceRoot, QByteArray targetRoot)
        : m_sourceRoot(std::move(sourceRoot))
        , m_targetRoot(std::move(targetRoot))
    {}

    QStringList visits;
    QStringList refuseEnter;
    QStringList refuseFiles;
    // Folders whose target, parent or listing did not match their source.
    QStringList mismatches;

    // The folder is checked before the answer is looked up, so a mismatch is noted for a refused
    // folder too. For the source folder "A/deep/" the target has to be the target root followed by
    // "A/deep/".
    bool enter(TreeWalk::Folder& folder, Listing& listing) override
    {
        const QString name = relative(folder);
        const QByteArray below = folder.source.mid(m_sourceRoot.size());
        // The top folder has no parent, so nothing may be left of its path. For "A/deep/" the
        // parent's remainder "A/" has to be its beginning; below the top folder the remainder is
        // empty, which every path begins with.
        const bool parentMatches =
            folder.parent ? below.startsWith(folder.parent->source.mid(m_sourceRoot.size())) : below.isEmpty();
        if (folder.target != m_targetRoot + below || !parentMatches || !folder.sourceHeld ||
            listing.folder() != folder.sourceHeld)
            mismatches.append(name);
        visits.append("enter " + name +
                      (folder.caseTwinOf.isEmpty() ? QString() : " twin of " + QString::fromUtf8(folder.caseTwinOf)));
        // The names in the refusal lists are compared as relative() gives them: "A/" with its
        // slash, and "/" for the top folder.
        return !refuseEnter.contains(name);
    }
    void unreadable(const TreeWalk::Folder& folder, const FileError&) override
    {
        // None of the rows expects this line, so a folder that can't be read fails the comparison
        // of the visits.
        visits.append("unreadable " + relative(folder));
    }
    bool files(TreeWalk::Folder& folder, const Listing&) override
    {
        visits.append("files " + relative(folder));
        return !refuseFiles.contains(relative(folder));
    }
    void folderLink(const TreeWalk::Folder& folder, const QByteArray& name) override
    {
        visits.append("link " + relative(folder) + " " + QString::fromUtf8(name));
    }

private:
    QString relative(const TreeWalk::Folder& folder) const
    {
        const QByteArray below = folder.source.mid(m_sourceRoot.size());
        return below.isEmpty() ? QStringLiteral("/") : QString::fromUtf8(below);
    }

    const QByteArray m_sourceRoot;
    const QByteArray m_targetRoot;
};

} // namespace

class TreeWalkTest : public QObject {
    Q_OBJECT

private slots:
    void visits_data();
    void visits();
};

void TreeWalkTest::visits_data()
{
    // The entries are made in the order of the list, so a folder has to stand before what lies in
    // it. A link may come before its target, as symlink() does not look for it.
    QTest::addColumn<QStringList>("tree"); // folders end in "/", "name>target" is a symbolic link
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("refuseEnter");
    QTest::addColumn<QStringList>("refuseFiles");
    QTest::addColumn<QStringList>("expected");

    const QStringList tree{"f", "b/", "b/g", "A/", "A/deep/", "A/deep/h", "c/"};
    // The files of a folder come before its subfolders, and the whole tree of "A/" is done before
    // "b/" is entered, although "b/" was made first.
    const QStringList depthFirst{"enter /",       "files /",  "enter A/", "files A/", "enter A/deep/",
                                 "files A/deep/", "enter b/", "files b/", "enter c/", "files c/"};
    QTest::newRow("depth first, files first, names without regard to case")
        << tree << true << QStringList() << QStringList() << depthFirst;
    QTest::newRow("without subfolders the top folder alone")
        << tree << false << QStringList() << QStringList() << QStringList{"enter /", "files /"};
    // "enter A/" is still expected, because the visitor records the visit before it answers;
    // "files A/" and all of "A/deep/" are missing.
    QTest::newRow("a refused enter leaves the folder and its tree")
        << tree << true << QStringList{"A/"} << QStringList()
        << QStringList{"enter /", "files /", "enter A/", "enter b/", "files b/", "enter c/", "files c/"};
    QTest::newRow("a refused top folder ends the walk")
        << tree << true << QStringList{"/"} << QStringList() << QStringList{"enter /"};
    // Only what lies below "A/" is lost: "A/deep/" is not entered, while its siblings "b/" and
    // "c/" are.
    QTest::newRow("files refused: the subfolders are left")
        << tree << true << QStringList() << QStringList{"A/"}
        << QStringList{"enter /", "files /", "enter A/", "files A/", "enter b/", "files b/", "enter c/", "files c/"};
    QTest::newRow("hidden folders are not walked")
        << QStringList{".hidden/", ".hidden/f", "shown/"} << true << QStringList() << QStringList()
        << QStringList{"enter /", "files /", "enter shown/", "files shown/"};
    // A link to a folder is told at its place among the subfolders, never followed.
    QTest::newRow("links to folders in their place")
        << QStringList{"a/", "b>a", "c/", "z>c", "file>a/f", "a/f"} << true << QStringList() << QStringList()
        << QStringList{"enter /", "files /", "enter a/", "files a/", "link / b", "enter c/", "files c/", "link / z"};
    // "up" leads from "a/" back to the top folder; following it would go through a/up/a/up without
    // end.
    QTest::newRow("a link that loops is not followed")
        << QStringList{"a/", "a/up>.."} << true << QStringList() << QStringList()
        << QStringList{"enter /", "files /", "enter a/", "files a/", "link a/ up"};
    // The answer to files() for the top folder is false, so neither "enter a/" nor "link / b"
    // follows.
    QTest::newRow("links are told only where the walk goes into subfolders")
        << QStringList{"a/", "b>a"} << true << QStringList() << QStringList{"/"} << QStringList{"enter /", "files /"};
    // The twin is entered like any other folder. It carries the bare name "Photo", without a
    // slash, and the first of the two carries none.
    QTest::newRow("case twins name the first of their kind")
        << QStringList{"Photo/", "photo/"} << true << QStringList() << QStringList()
        << QStringList{"enter /",     "files /", "enter Photo/", "files Photo/", "enter photo/ twin of Photo",
                       "files photo/"};
}

void TreeWalkTest::visits()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, refuseEnter);
    QFETCH(QStringList, refuseFiles);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    // The closing slash lets the names of entries be appended directly. No folder is made at the
    // target; it is only handed on as a path.
    const QByteArray source = QFile::encodeName(dir.path()) + "/src/";
    const QByteArray target = QFile::encodeName(dir.path()) + "/dst/";
    TestFiles::makeFolder(source.chopped(1));
    for (const QString& entry : tree) {
        // An entry without ">" is one single section, so its path is the whole entry. "a/up>.."
        // gives the path "a/up" and the link text "..", which the system resolves from the link's
        // own folder.
        const QByteArray path = source + entry.section('>', 0, 0).toUtf8();
        if (entry.contains('>'))
            QCOMPARE(::symlink(entry.section('>', 1).toUtf8().constData(), path.constData()), 0);
        else if (entry.endsWith('/'))
            TestFiles::makeFolder(path.chopped(1));
        else
            TestFiles::writeFile(path);
    }

    // With and without the helper's reading ahead the walk is the same.
    for (const bool readAhead : {false, true}) {
        // Each round needs a new visitor, or the second would append its visits to those of the
        // first, and a new listing, since walk() takes the listing over.
        RecordingVisitor visitor(source, target);
        visitor.refuseEnter = refuseEnter;
        visitor.refuseFiles = refuseFiles;
        auto listing = std::make_unique<Listing>();
        const Status listed = listing->open(source);
        QVERIFY(listed.ok());
        TreeWalk(visitor, subfolders, readAhead).walk(std::move(listing), listed, source, target);
        QCOMPARE(visitor.visits, expected);
        QCOMPARE(visitor.mismatches, QStringList());
    }
}

QTEST_GUILESS_MAIN(TreeWalkTest)
#include "tst_TreeWalk.moc"
