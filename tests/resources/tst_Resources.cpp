/*
 * Checks the files that are shipped beside the program: that they exist within a size limit, and
 * that pictures, clip, sound and help text hold what is expected. The tests find them through
 * path(), below a folder fixed when the test is compiled, so that folder must be filled before the
 * test runs. They only read the files, share no state and can run in any order.
 */
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>
#include <QTest>
#include <QtEndian>

class tst_Resources : public QObject {
    Q_OBJECT

private slots:
    void filesBesideTheProgram_data();
    void filesBesideTheProgram();
    void pictures_data();
    void pictures();
    void progressClipIsAnimated();
    void finishSoundIsShortPcm();
    void helpTextNamesEveryOption();

private:
    // TAVLO_APP_FOLDER must be a string literal, since the compiler joins it with the slash.
    static QString path(const QString& name) { return QStringLiteral(TAVLO_APP_FOLDER "/") + name; }
    static QByteArray read(const QString& name);
};

// A file that cannot be opened gives an empty array, not a failure, so callers must check what
// they get before reading at fixed offsets.
QByteArray tst_Resources::read(const QString& name)
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void tst_Resources::filesBesideTheProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("largest");
    // The limit is exclusive: a file of exactly 102400 bytes fails.
    for (const char* name : {"Finish.wav", "Progress.mpn"})
        QTest::newRow(name) << QString::fromLatin1(name) << qint64(100 * 1024);
    for (const char* name : {"Tavlo.txt", "Tavlo.png", "Tavlo.svg", "Help16.png", "Help24.png", "Folder16.png",
                             "Logo.png", "LogoPressed.png"})
        QTest::newRow(name) << QString::fromLatin1(name) << qint64(200 * 1024);
}

void tst_Resources::filesBesideTheProgram()
{
    QFETCH(QString, name);
    QFETCH(qint64, largest);
    const QFileInfo info(path(name));
    // Comes first so that a missing file is reported by its path and not as a size of 0.
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    QVERIFY2(info.size() < largest, qPrintable(QString::number(info.size())));
}

void tst_Resources::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("icon") << "Tavlo.png" << QSize(256, 256);
    QTest::newRow("help button") << "Help16.png" << QSize(16, 16);
    QTest::newRow("help window") << "Help24.png" << QSize(24, 24);
    QTest::newRow("folder button") << "Folder16.png" << QSize(16, 16);
    QTest::newRow("logo") << "Logo.png" << QSize(135, 122);
    QTest::newRow("pressed logo") << "LogoPressed.png" << QSize(135, 122);
}

void tst_Resources::pictures()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QImage image(path(name));
    // An image that is missing or cannot be decoded is null, and is caught here before its size is
    // compared.
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
}

void tst_Resources::progressClipIsAnimated()
{
    // The name does not say GIF: the reader must know it by its content, as QMovie does.
    QImageReader clip(path(QStringLiteral("Progress.mpn")));
    QCOMPARE(clip.format(), QByteArray("gif"));
    QVERIFY(clip.supportsAnimation());
    QVERIFY(clip.imageCount() > 5);
    QCOMPARE(clip.size(), QSize(289, 57));
    // Decodes the first frame, which the checks of format and size above do not prove possible.
    QVERIFY(!clip.read().isNull());
    QVERIFY(clip.nextImageDelay() > 0);
}

void tst_Resources::finishSoundIsShortPcm()
{
    const QByteArray wav = read(QStringLiteral("Finish.wav"));
    // Guards the reads below, which reach up to byte 31, and leaves at least one byte of sound
    // after a 44-byte header.
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // One comparison covers the form type at byte 8 and the name of the format chunk at byte 12;
    // the RIFF size in bytes 4 to 7 is not checked.
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // Reads little-endian whatever the machine's byte order, and from offsets that need no
    // alignment.
    const auto le16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto le32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    QCOMPARE(le16(20), quint16(1)); // PCM, which every player reads
    const quint32 bytesPerSecond = le32(28);
    // Must come before the division below.
    QVERIFY(bytesPerSecond > 0);
    // Counts all after the first 44 bytes as sound: at 88200 bytes per second, a file of 88244
    // bytes lasts 1 second.
    const double seconds = double(wav.size() - 44) / bytesPerSecond;
    QVERIFY2(seconds > 0.3 && seconds < 3, qPrintable(QString::number(seconds)));
}

void tst_Resources::helpTextNamesEveryOption()
{
    const QByteArray bytes = read(QStringLiteral("Tavlo.txt"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // The decoder knows of an error only once it has decoded, so this must follow the conversion
    // above.
    QVERIFY(!utf8.hasError());
    // Holds only if no line ends in a bare LF: "a\r\nb\n" would count 1 against 2.
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    // Each option as the main window captions it, switch letter included.
    const QString unwrapped = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // A caption broken over two lines is still found, as "Exit after\r\ncopying" becomes "Exit
    // after copying". Runs of spaces are not shortened, so the double space before /H must be in
    // the text too, and a wrapped line must not be indented. The last entries are file names and a
    // folder the text must also mention.
    for (const char* caption :
         {"Include Subdirs even if empty /E", "Only files with Attribute bit set, don't change /A",
          "Only files with Attribute bit set, turn off attribute bit /M",
          "Only files changed on or after date: /D:m-d-y", "Copies hidden and system files also.  /H",
          "Overwrites read-only files  /R", "Copies only files which already exist in destination /U",
          "Excludes named files /EXCLUDE:File", "Doesn't prompt before overcopying /Y",
          "Copies file attributes (doesn't reset ReadOnly) /K", "Copies subdirectories) /S", "Exit after copying",
          "user.DOSATTRIB", "registry.db", "List.txt", "Log.dat", "~/.local/share/Grenholt/Tavlo"})
        QVERIFY2(unwrapped.contains(QString::fromUtf8(caption)), caption);
}

// QImage and QImageReader work without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(tst_Resources)
#include "tst_Resources.moc"
