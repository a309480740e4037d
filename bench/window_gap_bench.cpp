// How long the window's thread goes without serving its events while a run
// goes on: the real main window and run control copy a tree (the end-of-run
// flush included), and a 5 ms timer on the window's thread records the
// longest gap between two of its ticks. Target: no gap over 50 ms.
#include "gui/dialogs/frmLog.h"
#include "gui/mainwindow/FrmMain.h"
#include "log/LogStore.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "run/AppContext.h"
#include "run/CopyRun.h"
#include "settings/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int TickMs = 5;
constexpr qint64 TargetMs = 50;

// Nobody answers: the run asks nothing with /Y, and makes no sound in a benchmark.
class QuietDesktop final : public Desktop {
public:
    void showMessage(const QString& text, const QString&, Icon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    OverwriteAnswer askOverwrite(const QString&, const QString&, const QString&, std::stop_token) override
    {
        return OverwriteAnswer::No;
    }
    std::optional<QString> pickFolder(const QString&, const QString&) override { return std::nullopt; }
    void playSound(const QString&) override {}
    bool openUrl(const QUrl&) override { return false; }
};

struct TreeShape {
    int files = 20000;
    int folders = 400;
    int big = 20;
    qint64 bigSize = 16 * 1024 * 1024;
};

// "d12", "f3.dat": printed, as GCC 12 at -O3 warns wrongly (-Wrestrict) of "d" + std::to_string(i).
std::string numbered(const char* format, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

// Small files of 1 to 16 KiB in folders up to four deep, and a few big ones,
// from a fixed seed.
void buildTree(const fs::path& root, const TreeShape& shape)
{
    std::vector<fs::path> folders{root};
    for (int i = 1; i < shape.folders; ++i)
        folders.push_back(folders[size_t((i - 1) / 5)] / numbered("d%d", i));
    for (const fs::path& folder : folders)
        fs::create_directories(folder);
    std::mt19937_64 random(20051214);
    std::vector<char> data(size_t(std::max<qint64>(shape.bigSize, 16 * 1024)));
    for (char& byte : data)
        byte = char(random());
    for (int i = 0; i < shape.files; ++i) {
        std::ofstream out(folders[size_t(i % shape.folders)] / numbered("f%d.dat", i), std::ios::binary);
        out.write(data.data() + i % 4096, std::streamsize(1024 + random() % (15 * 1024)));
    }
    for (int i = 0; i < shape.big; ++i) {
        std::ofstream out(folders[size_t(i * 7 % shape.folders)] / numbered("big%d.bin", i), std::ios::binary);
        out.write(data.data(), std::streamsize(shape.bigSize));
    }
}

struct Round {
    qint64 runMs = 0;
    qint64 longestGapMs = 0;
    // When the longest gap ended, from the click.
    qint64 longestGapEndMs = 0;
    qint64 ticks = 0;
};

// The window's gaps while an action runs on its thread: a timer ticks every
// TickMs, and the longest time between two ticks is kept in the round.
class GapWatch {
public:
    explicit GapWatch(Round& round)
        : m_round(round)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            tick();
            ++m_round.ticks;
        });
    }
    void start()
    {
        m_run.start();
        m_sinceTick.start();
        m_ticker.start(TickMs);
    }
    // Also called after a stretch of the window's thread that no tick could interrupt.
    void tick()
    {
        const qint64 gap = m_sinceTick.restart();
        if (gap > m_round.longestGapMs) {
            m_round.longestGapMs = gap;
            m_round.longestGapEndMs = m_run.elapsed();
        }
    }
    qint64 elapsed() const { return m_run.elapsed(); }

private:
    Round& m_round;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_run;
    QTimer m_ticker;
};

void showFolders(FrmMain& window, const fs::path& source, const fs::path& target)
{
    window.findChild<QLineEdit*>(QStringLiteral("txtFrom"))->setText(QFile::decodeName(source.c_str()));
    window.findChild<QLineEdit*>(QStringLiteral("txtTo"))->setText(QFile::decodeName(target.c_str()));
}

// One fresh copy through the window's Copy button, timed from the click to the run's end.
Round copyOnce(FrmMain& window, const fs::path& source, const fs::path& target)
{
    showFolders(window, source, target);
    Round round;
    GapWatch watch(round);
    QEventLoop loop;
    QObject::connect(&window.copyRun(), &CopyRun::runEnded, &loop, &QEventLoop::quit);

    watch.start();
    window.copyRun().startOrCancel();
    // The click itself and the run's end (the log's save) run on the window's thread too.
    watch.tick();
    if (window.copyRun().running())
        loop.exec();
    watch.tick();
    round.runMs = watch.elapsed();
    return round;
}

// One preview through the window (the Copy button's right-click menu), timed
// from the call to its list shown; with cancelAfterMs >= 0 its Cancel is
// clicked then, and cancelMs is the time from the click to the preview's end.
Round previewOnce(FrmMain& window, const fs::path& source, const fs::path& target, int cancelAfterMs, qint64* cancelMs)
{
    showFolders(window, source, target);
    Round round;
    GapWatch watch(round);
    QElapsedTimer sinceCancel;
    if (cancelAfterMs >= 0) {
        QTimer::singleShot(cancelAfterMs, &window, [&] {
            if (auto* progress = window.findChild<QProgressDialog*>()) {
                sinceCancel.start();
                progress->findChild<QPushButton*>()->click();
            }
        });
    }
    watch.start();
    window.preview();
    watch.tick();
    round.runMs = watch.elapsed();
    if (cancelMs)
        *cancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    if (QWidget* list = window.previewDialog())
        list->close();
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The window's longest gap during a copy run"));
    parser.addHelpOption();
    const QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("Folder for the tree"),
                                        QStringLiteral("dir"), QStringLiteral("/var/tmp"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Copies timed"), QStringLiteral("n"),
                                          QStringLiteral("3"));
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Small files"), QStringLiteral("n"),
                                         QStringLiteral("20000"));
    const QCommandLineOption foldersOption(QStringLiteral("folders"), QStringLiteral("Folders"), QStringLiteral("n"),
                                           QStringLiteral("400"));
    const QCommandLineOption bigOption(QStringLiteral("big"), QStringLiteral("Files of 16 MiB"), QStringLiteral("n"),
                                       QStringLiteral("20"));
    const QCommandLineOption smokeOption(QStringLiteral("smoke"), QStringLiteral("A tiny tree, once"));
    const QCommandLineOption previewOption(QStringLiteral("preview"),
                                           QStringLiteral("Previews of a fresh copy in place of copies, then one "
                                                          "cancelled half-way"));
    parser.addOptions({workOption, roundsOption, filesOption, foldersOption, bigOption, smokeOption, previewOption});
    parser.process(app);

    TreeShape shape;
    shape.files = std::max(1, parser.value(filesOption).toInt());
    shape.folders = std::max(1, parser.value(foldersOption).toInt());
    shape.big = std::max(0, parser.value(bigOption).toInt());
    int rounds = std::max(1, parser.value(roundsOption).toInt());
    if (parser.isSet(smokeOption)) {
        shape = {300, 12, 1, 1024 * 1024};
        rounds = 1;
    }

    QTemporaryDir work(parser.value(workOption) + QStringLiteral("/tavlo-gap-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(parser.value(workOption)));
        return 2;
    }
    const fs::path root = QFile::encodeName(work.path()).toStdString();
    const fs::path source = root / "src";
    buildTree(source, shape);
    ::sync();

    QuietDesktop desktop;
    const QString appFolder = work.path();
    Registry registry(appFolder + QStringLiteral("/registry.db"));
    LogStore logStore(appFolder, desktop);
    // No attribute cache: the window is measured with the reads a first run makes.
    AppContext context{registry, logStore, desktop, Clock::system(), appFolder, appFolder, {}};
    FrmMain window(context);
    // Hidden, as in the program, where its list follows the log from start to stop.
    frmLog logWindow(logStore, registry, &window);
    QObject::connect(&window, &FrmMain::clearButtonEnabled, logWindow.btnClear(), &QWidget::setEnabled);
    // /S /Y alone.
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        const QString name = box->objectName();
        box->setChecked(name == QLatin1String("chkSubDir") || name == QLatin1String("chkOverCopy"));
    }
    window.show();

    std::printf("tree: %d files in %d folders, %d of %lld MiB; %d round(s), a tick every %d ms\n", shape.files,
                shape.folders, shape.big, shape.bigSize / (1024 * 1024), rounds, TickMs);
    std::vector<qint64> gaps;
    if (parser.isSet(previewOption)) {
        const fs::path target = root / "dst";
        std::vector<qint64> times;
        for (int i = 0; i < rounds; ++i) {
            const Round round = previewOnce(window, source, target, -1, nullptr);
            gaps.push_back(round.longestGapMs);
            times.push_back(round.runMs);
            std::printf("preview %d: %lld ms, %lld ticks, longest gap %lld ms, ending at %lld ms\n", i + 1, round.runMs,
                        round.ticks, round.longestGapMs, round.longestGapEndMs);
            std::fflush(stdout);
        }
        std::sort(times.begin(), times.end());
        qint64 cancelMs = -1;
        const Round cancelled = previewOnce(window, source, target, int(times[times.size() / 2] / 2), &cancelMs);
        gaps.push_back(cancelled.longestGapMs);
        std::printf("cancelled half-way: ended %lld ms after Cancel (target at most 1000 ms), longest gap %lld ms\n",
                    cancelMs, cancelled.longestGapMs);
        const qint64 longest = *std::max_element(gaps.begin(), gaps.end());
        std::printf("longest gap over all previews: %lld ms (target at most %lld ms): %s\n", longest, TargetMs,
                    longest <= TargetMs ? "met" : "MISSED");
        return cancelMs <= 1000 ? 0 : 1;
    }
    for (int i = 0; i < rounds; ++i) {
        const fs::path target = root / numbered("dst%d", i);
        const Round round = copyOnce(window, source, target);
        gaps.push_back(round.longestGapMs);
        std::printf("round %d: run %lld ms, %lld ticks, longest gap %lld ms, ending at %lld ms\n", i + 1, round.runMs,
                    round.ticks, round.longestGapMs, round.longestGapEndMs);
        std::fflush(stdout);
        // The next copy does not pay for this one's write-back.
        fs::remove_all(target);
        ::sync();
    }
    const qint64 longest = *std::max_element(gaps.begin(), gaps.end());
    std::printf("longest gap over all rounds: %lld ms (target at most %lld ms): %s\n", longest, TargetMs,
                longest <= TargetMs ? "met" : "MISSED");
    const bool copied = logStore.log().count() > shape.files;
    if (!copied) {
        std::fprintf(stderr, "the run logged %d lines for %d files\n", logStore.log().count(), shape.files);
        return 1;
    }
    return 0;
}
