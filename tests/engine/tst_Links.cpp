// Symbolic links met in the source: with /B each is made again in the target
// as a link with the same text, replacing what is there and never followed;
// without it a link to a file is copied as its file, and a link to a folder
// or one that points nowhere is told in the log, as no failure.
#include "EngineFixture.h"
#include "SwitchOptions.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What is below folder, links not followed: "name -> text" for a link,
// "name = content" for a file, "name/" for a folder, then what it holds.
QStringList treeOf(const QByteArray& folder, const QByteArray& prefix = {})
{
    QStringList tree;
    for (const QByteArray& name : TestFiles::entries(folder)) {
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            continue;
        const QString shown = QFile::decodeName(prefix + name);
        if (S_ISLNK(st.st_mode)) {
            char text[4096];
            const ssize_t size = ::readlink(path.constData(), text, sizeof text);
            tree.append(shown + QStringLiteral(" -> ") +
                        QFile::decodeName(QByteArray(text, int(qMax<ssize_t>(size, 0)))));
        } else if (S_ISDIR(st.st_mode)) {
            tree.append(shown + u'/');
            tree += treeOf(path, prefix + name + '/');
        } else {
            tree.append(shown + QStringLiteral(" = ") + QString::fromLatin1(TestFiles::readFile(path)));
        }
    }
    return tree;
}

// "$R" in a text stands for the test's folder, "$S" for the source, "$D" for the target.
QString expanded(QString text, const EngineFixture& f)
{
    return text.replace(QStringLiteral("$S"), QFile::decodeName(f.source))
        .replace(QStringLiteral("$D"), QFile::decodeName(f.target))
        .replace(QStringLiteral("$R"), QFile::decodeName(f.root));
}

// Makes "name -> text" as a link and "name = content" as a file below folder.
void make(const QByteArray& folder, const QStringList& entries, const EngineFixture& f)
{
    for (const QString& entry : entries) {
        const QByteArray path = folder + '/' + QFile::encodeName(entry.section(u' ', 0, 0));
        const QByteArray value = QFile::encodeName(expanded(entry.section(u' ', 2), f));
        if (entry.contains(QStringLiteral(" -> ")))
            QVERIFY2(::symlink(value.constData(), path.constData()) == 0, path.constData());
        else
            TestFiles::writeFile(path, value);
    }
}

QString copied(const char* name)
{
    return QStringLiteral("$S/%1  -->  $D/%1").arg(QLatin1String(name));
}

} // namespace

class LinksTest : public QObject {
    Q_OBJECT

private slots:
    void linksInTheSource_data();
    void linksInTheSource();
};

void LinksTest::linksInTheSource_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("pattern");
    // Links (and files) added to the source's file.txt, folder/inner.txt and
    // the folder outside it, $R/outside, which holds o.txt and inner-link.
    QTest::addColumn<QStringList>("source");
    // Files and links in the target before the run.
    QTest::addColumn<QStringList>("before");
    // The target after the run, besides file.txt and folder/inner.txt
    // ("not" before an entry: without it).
    QTest::addColumn<QStringList>("after");
    // The run's lines after its header.
    QTest::addColumn<QStringList>("lines");

    const QString file = copied("file.txt");
    const QString inner = copied("folder/inner.txt");
    for (const bool links : {false, true}) {
        const QString switches = links ? QStringLiteral("S E Y B") : QStringLiteral("S E Y");
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", links ? "/B" : "-", name) << switches << QStringLiteral("*.*");
        };

        row("file link, relative") << QStringList{"rel -> file.txt"} << QStringList{}
                                   << QStringList{links ? "rel -> file.txt" : "rel = FILE"}
                                   << QStringList{file, copied("rel"), inner};
        row("file link, absolute") << QStringList{"abs -> $S/file.txt"} << QStringList{}
                                   << QStringList{links ? "abs -> $S/file.txt" : "abs = FILE"}
                                   << QStringList{copied("abs"), file, inner};
        // Told at its place among the subfolders, where its tree would have been copied.
        row("folder link") << QStringList{"b-linked -> ../outside"} << QStringList{}
                           << (links ? QStringList{"b-linked -> ../outside"} : QStringList{})
                           << (links ? QStringList{copied("b-linked"), file, inner}
                                     : QStringList{file, "Link skipped: $S/b-linked (a link to a folder)", inner});
        row("dangling link") << QStringList{"gone -> missing"} << QStringList{}
                             << (links ? QStringList{"gone -> missing"} : QStringList{})
                             << (links ? QStringList{file, copied("gone"), inner}
                                       : QStringList{file, "Link skipped: $S/gone (the link points nowhere)", inner});
        // A link to its own parent would make a walk that follows it loop.
        row("link to a folder above it") << QStringList{"folder/up -> .."} << QStringList{}
                                         << (links ? QStringList{"folder/up -> .."} : QStringList{})
                                         << (links ? QStringList{file, inner, copied("folder/up")}
                                                   : QStringList{file, inner,
                                                                 "Link skipped: $S/folder/up (a link to a folder)"});
        // A hidden link is a hidden file: without /H neither copied nor told.
        row("hidden dangling link") << QStringList{".gone -> missing"} << QStringList{} << QStringList{}
                                    << QStringList{file, inner};
        // Without /B the target file is replaced by the content, with /B by the link.
        row("replacing a target file") << QStringList{"rel -> file.txt"} << QStringList{"rel = OLD"}
                                       << QStringList{links ? "rel -> file.txt" : "rel = FILE"}
                                       << QStringList{file, copied("rel"), inner};
        // Replaced, never written through: $R/outside/o.txt keeps its content.
        row("replacing a target link") << QStringList{"rel -> file.txt"} << QStringList{"rel -> ../outside/o.txt"}
                                       << QStringList{links ? "rel -> file.txt" : "rel = FILE"}
                                       << QStringList{file, copied("rel"), inner};
    }
    // A link at the target counts as an existing target: /U copies over it
    // only, and without /Y the question is asked (and answered No).
    QTest::newRow("/B, /U") << QStringLiteral("S E Y U B") << QStringLiteral("*.*")
                            << QStringList{"rel -> file.txt", "gone -> missing"}
                            << QStringList{"rel -> elsewhere", "file.txt = OLD"}
                            << QStringList{"rel -> file.txt", "not folder/inner.txt = INNER"}
                            << QStringList{file, copied("rel")};
    QTest::newRow("/B, asked") << QStringLiteral("S E B") << QStringLiteral("*.*") << QStringList{"rel -> file.txt"}
                               << QStringList{"rel -> elsewhere"} << QStringList{"rel -> elsewhere"}
                               << QStringList{file, inner};
    // With /V the files go through the verified batches and the links beside
    // them are made as links all the same, the target's link replaced, not followed.
    QTest::newRow("/B, /V") << QStringLiteral("S E Y B V") << QStringLiteral("*.*")
                            << QStringList{"rel -> file.txt", "gone -> missing"}
                            << QStringList{"rel -> ../outside/o.txt"}
                            << QStringList{"rel -> file.txt", "gone -> missing"}
                            << QStringList{file, copied("gone"), copied("rel"), inner};
    // The pattern selects links by their names as it selects files.
    QTest::newRow("/B, pattern") << QStringLiteral("S E Y B") << QStringLiteral("*.txt")
                                 << QStringList{"rel -> file.txt", "gone.txt -> missing"} << QStringList{}
                                 << QStringList{"gone.txt -> missing"} << QStringList{file, copied("gone.txt"), inner};
}

void LinksTest::linksInTheSource()
{
    QFETCH(QString, switches);
    QFETCH(QString, pattern);
    QFETCH(QStringList, source);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, lines);

    EngineFixture f;
    TestFiles::writeFile(f.src("file.txt"), "FILE");
    TestFiles::makeFolder(f.src("folder"));
    TestFiles::writeFile(f.src("folder/inner.txt"), "INNER");
    const QByteArray outside = f.root + "/outside";
    TestFiles::makeFolder(outside);
    TestFiles::writeFile(outside + "/o.txt", "OUT");
    QCOMPARE(::symlink("o.txt", (outside + "/inner-link").constData()), 0);
    make(f.source, source, f);
    TestFiles::makeFolder(f.target);
    make(f.target, before, f);
    const QStringList outsideBefore = treeOf(outside);

    CopyOptions options = optionsFrom(switches, {});
    options.FilePattern = pattern;
    f.run(options);

    QStringList expected = {QStringLiteral("file.txt = FILE"), QStringLiteral("folder/"),
                            QStringLiteral("folder/inner.txt = INNER")};
    for (const QString& entry : std::as_const(after)) {
        if (entry.startsWith(QStringLiteral("not ")))
            expected.removeOne(entry.mid(4));
        else
            expected.append(expanded(entry, f));
    }
    std::sort(expected.begin(), expected.end());
    QStringList found = treeOf(f.target);
    std::sort(found.begin(), found.end());
    QCOMPARE(found, expected);
    QCOMPARE(treeOf(outside), outsideBefore);

    QStringList logged = f.host.log;
    QVERIFY(!logged.isEmpty());
    QVERIFY(logged.takeFirst().startsWith(QStringLiteral("Copying started: ")));
    for (QString& line : lines)
        line = expanded(line, f);
    QCOMPARE(logged, lines);
    // Skipped links are no failures.
    QCOMPARE(f.failures(), 0);
}

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_Links.moc"
