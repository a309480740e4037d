// The systemd user timer that the README and the help text show: both show
// the same two unit files for the package's program, name the variants for a
// scripts/run build and a per-user install, and systemd takes each as it stands.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList UnitNames = {QStringLiteral("tavlo-nightly.service"), QStringLiteral("tavlo-nightly.timer")};
const QString PackageLine = QStringLiteral("ExecStart=/usr/bin/tavlo --run Nightly");
const QString PerUserLine = QStringLiteral("ExecStart=%h/.local/bin/tavlo --run Nightly");
const QString BuildLine = QStringLiteral("ExecStart=%h/src/tavlo/build/tavlo --run Nightly");

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r'));
}

// The README shows a unit as an "ini" code block after the line that names it.
QString unitInReadme(const QString& readme, const QString& name)
{
    const QRegularExpression block(
        QStringLiteral("`[^`\\n]*/%1`:\\n\\n```ini\\n(.*?)```").arg(QRegularExpression::escape(name)),
        QRegularExpression::DotMatchesEverythingOption);
    return block.match(readme).captured(1);
}

// The help text shows it indented by four spaces after a line "name:".
QString unitInHelp(const QString& help, const QString& name)
{
    const qsizetype start = help.indexOf(QLatin1Char('\n') + name + QStringLiteral(":\n\n"));
    if (start < 0)
        return {};
    QString unit;
    const QStringList lines = help.mid(start + name.size() + 3).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.isEmpty() && !line.startsWith(QLatin1String("    ")))
            break;
        unit += line.mid(4) + QLatin1Char('\n');
    }
    return unit.trimmed() + QLatin1Char('\n');
}

} // namespace

class TimerUnitsTest : public QObject {
    Q_OBJECT

private slots:
    void readmeAndHelpShowTheSameUnits();
    void systemdTakesTheUnits_data();
    void systemdTakesTheUnits();
};

void TimerUnitsTest::readmeAndHelpShowTheSameUnits()
{
    const QString readme = readText(QStringLiteral(TAVLO_SOURCE_DIR "/README.md"));
    const QString help = readText(QStringLiteral(TAVLO_SOURCE_DIR "/resources/Tavlo.txt"));
    for (const QString& name : UnitNames) {
        const QString shown = unitInReadme(readme, name);
        QVERIFY2(shown.contains(QLatin1String("[Unit]")), qPrintable(name));
        QCOMPARE(unitInHelp(help, name), shown);
    }
    QVERIFY(unitInReadme(readme, UnitNames.at(0)).contains(PackageLine));
    for (const QString& text : {readme, help.simplified()}) {
        QVERIFY(text.contains(PerUserLine));
        QVERIFY(text.contains(BuildLine));
    }
}

void TimerUnitsTest::systemdTakesTheUnits_data()
{
    // The service's line, and where below the home folder the program is for it.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("program");
    // The package's /usr/bin/tavlo is the built program here, which may not be installed.
    QTest::newRow("the package's program") << QStringLiteral("ExecStart=" TAVLO_PATH " --run Nightly") << QString();
    QTest::newRow("a scripts/run build") << BuildLine << QStringLiteral("src/tavlo/build/tavlo");
    QTest::newRow("a copy under ~/.local") << PerUserLine << QStringLiteral(".local/bin/tavlo");
}

void TimerUnitsTest::systemdTakesTheUnits()
{
    QFETCH(QString, line);
    QFETCH(QString, program);
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed: the unit files are not verified");

    // A user's home with the program where the README says.
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString runtime = dir.path() + QStringLiteral("/run");
    const QString units = dir.path() + QStringLiteral("/units");
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime) && QDir().mkpath(units));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (!program.isEmpty()) {
        const QString installed = home + QLatin1Char('/') + program;
        QVERIFY(QDir().mkpath(QFileInfo(installed).path()));
        QVERIFY(QFile::link(QStringLiteral(TAVLO_PATH), installed));
    }

    const QString readme = readText(QStringLiteral(TAVLO_SOURCE_DIR "/README.md"));
    QStringList paths;
    for (const QString& name : UnitNames) {
        QFile unit(units + QLatin1Char('/') + name);
        QVERIFY(unit.open(QIODevice::WriteOnly));
        unit.write(unitInReadme(readme, name).replace(PackageLine, line).toUtf8());
        paths.append(unit.fileName());
    }

    QProcess verify;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    verify.setProcessEnvironment(environment);
    verify.start(analyze, QStringList{QStringLiteral("--user"), QStringLiteral("verify")} + paths);
    QVERIFY(verify.waitForFinished(60000));
    const QByteArray output = verify.readAllStandardOutput() + verify.readAllStandardError();
    QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0, output.constData());
    // Warnings about the units themselves fail too; those about the machine do not concern them.
    for (const QString& name : UnitNames)
        QVERIFY2(!output.contains(name.toUtf8()), output.constData());
}

QTEST_GUILESS_MAIN(TimerUnitsTest)
#include "tst_TimerUnits.moc"
