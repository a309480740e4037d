#include "cli/CommandLine.h"

#include "platform/VersionInfo.h"

namespace {

const QString Program = QStringLiteral("tavlo");

// Starts from a fresh CommandLine, so nothing read before the error, such as a layout name,
// reaches the caller.
CommandLine badUsage(const QString& error)
{
    CommandLine line;
    line.mode = CommandLine::Mode::BadUsage;
    line.error = error;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    bool run = false;
    bool check = false;
    bool list = false;
    bool help = false;
    bool version = false;
    bool dryRun = false;
    bool longList = false;
    bool repair = false;
    std::optional<QString> answer;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            if (i + 1 < arguments.size())
                return badUsage(QStringLiteral("extra operand '%1'").arg(arguments.at(i + 1)));
            break;
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            if (argument.startsWith(u'-') && argument.size() > 1)
                return badUsage(QStringLiteral("invalid option -- '%1'").arg(argument.mid(1)));
            return badUsage(QStringLiteral("extra operand '%1'").arg(argument));
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        std::optional<QString> value;
        if (equals >= 0)
            value = argument.mid(equals + 1);

        const bool takesValue =
            name == QLatin1String("--run") || name == QLatin1String("--check") || name == QLatin1String("--answer");
        const bool isFlag = name == QLatin1String("--list") || name == QLatin1String("--help") ||
                            name == QLatin1String("--version") || name == QLatin1String("--dry-run") ||
                            name == QLatin1String("--long") || name == QLatin1String("--repair");
        if (!takesValue && !isFlag)
            return badUsage(QStringLiteral("unrecognized option '%1'").arg(argument));
        if (isFlag && value)
            return badUsage(QStringLiteral("option '%1' doesn't allow an argument").arg(name));
        if (takesValue && !value) {
            if (i + 1 >= arguments.size())
                return badUsage(QStringLiteral("option '%1' requires an argument").arg(name));
            value = arguments.at(++i);
        }

        if (name == QLatin1String("--run")) {
            run = true;
            line.layoutName = *value;
        } else if (name == QLatin1String("--check")) {
            check = true;
            line.layoutName = *value;
        } else if (name == QLatin1String("--answer")) {
            answer = *value;
        } else if (name == QLatin1String("--list")) {
            list = true;
        } else if (name == QLatin1String("--long")) {
            longList = true;
        } else if (name == QLatin1String("--repair")) {
            repair = true;
        } else if (name == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (name == QLatin1String("--help")) {
            help = true;
        } else {
            version = true;
        }
    }

    if (help) {
        line.mode = Mode::Help;
        return line;
    }
    if (version) {
        line.mode = Mode::Version;
        return line;
    }
    if (answer) {
        if (*answer != QLatin1String("yes") && *answer != QLatin1String("no"))
            return badUsage(
                QStringLiteral("invalid argument '%1' for '--answer' (valid arguments: 'yes', 'no')").arg(*answer));
        if (!run)
            return badUsage(QStringLiteral("option '--answer' needs '--run'"));
        line.answerYes = *answer == QLatin1String("yes");
    }
    if (dryRun && !run)
        return badUsage(QStringLiteral("option '--dry-run' needs '--run'"));
    line.dryRun = dryRun;
    if (longList && !list)
        return badUsage(QStringLiteral("option '--long' needs '--list'"));
    line.longList = longList;
    if (repair && !check)
        return badUsage(QStringLiteral("option '--repair' needs '--check'"));
    line.repair = repair;
    if (run && list)
        return badUsage(QStringLiteral("options '--run' and '--list' exclude each other"));
    if (check && (run || list))
        return badUsage(QStringLiteral("options '--check' and '%1' exclude each other")
                            .arg(run ? QLatin1String("--run") : QLatin1String("--list")));
    if ((run || check) && line.layoutName.isEmpty())
        return badUsage(QStringLiteral("option '%1' needs a layout name")
                            .arg(run ? QLatin1String("--run") : QLatin1String("--check")));
    line.mode = run ? Mode::Run : check ? Mode::Check : list ? Mode::List : Mode::Window;
    return line;
}

QString CommandLine::usageText()
{
    return QStringLiteral(
               "Usage: %1 [--run NAME [--answer yes|no] [--dry-run] | --check NAME [--repair] | --list [--long]]\n")
        .arg(Program);
}

QString CommandLine::helpText()
{
    const VersionInfo info = VersionInfo::current();
    return usageText() + QStringLiteral(R"help(Copy a folder tree with selection options and keep a log of every copy.
Without options, open the window.

      --run NAME         copy as the layout NAME says, without the window;
                           names match without regard to letter case
      --answer yes|no    answer to "overwrite?" during --run (default: no)
      --dry-run          with --run: copy nothing, list what the run would
                           copy instead (see below)
      --check NAME       read again the files of the layout's target that
                           carry the hash of a verified copy (/V), and report
                           those whose content no longer matches it
      --repair           with --check: copy each damaged copy again from its
                           source, when the source still matches the hash
      --list             print the layout names, one a line
      --long             with --list: each name with its last run's result
                           (see below)
      --help             display this help and exit
      --version          output version information and exit

While --run copies, a terminal shows one line of progress; otherwise one
summary line is printed at the end. Every run is logged in "Log.dat", as a
run from the window is.

With --dry-run, each file the run would copy is one line on standard output,
"KIND<TAB>SIZE<TAB>TARGET", the size in bytes and the target path escaped as
the log escapes names; KIND is "new" (no target there), "replaces" (the
target is overwritten without a question) or "would ask" (the overwrite
question would be asked; Yes copies it). A last line "total<TAB>BYTES<TAB>"
counts the files and bytes and gives the space free on the target's file
system; a warning on standard error says when the bytes do not fit in it.
Nothing is written: no folders, archive bits, log lines, settings or lock file.
  tavlo --run Photos --dry-run | grep -v '^new'

With --check, each file of the target (and of the folders below it when the
layout has /S or /E) that holds the hash recorded by a verified copy, and
whose size and modification time are still those hashed, is read again from
the disk and hashed. A file whose content differs is reported on standard
output as "Check failed: PATH (the content changed since it was copied, but
its size and time did not)": it rotted on the disk, or was changed behind the
file system's back. Files changed in the ordinary way (a new size or time)
and files without a recorded hash are only counted. A last line sums up the
files checked, failed, changed and without a hash. The check is logged in
"Log.dat" as a run is, under "Checking started:". A target folder that is
missing or cannot be read fails the check, and each file or folder that could
not be read is a line with its path, counted in the summary.
  tavlo --check Photos

With --check --repair, each copy that failed its check is copied again from
its source and verified, once the source has been read and found to match
the hash recorded for the copy: "Copied again: SOURCE  -->  TARGET". A source
that no longer matches (it was changed, or it is the one that rotted) is left,
and so is its damaged copy: "Copy failed: ... (not copied again: its source
is no longer what was copied)". A last line counts the copies copied again.
  tavlo --check Photos --repair

With --list --long, each layout is one line, "NAME<TAB>ENDED<TAB>RESULT<TAB>
FAILURES<TAB>FILES<TAB>BYTES<TAB>REMOVED": when its last run ended (local
time, ISO 8601), "done", "cancelled" or "failed", its failures, the files and
bytes it copied, and the files /P removed; a layout that has not run since has
"-<TAB>never<TAB>0<TAB>0<TAB>0<TAB>0".
  tavlo --list --long | grep -v 'done'

Exit status:
 0  everything selected was copied (with --dry-run: the list was printed
      and nothing in it would fail)
 1  a copy failed, the source folder is missing, the run was cancelled, or
      the layout's values stopped it before it began (a date that is no
      date, a target inside the source), or its lines could not be written
      to "Log.dat"; with --dry-run: a name the disk cannot hold, a folder
      that cannot be read, or removals that would be refused; with --check:
      a file failed its check or could not be read, or the target is missing
      (with --repair: a damaged copy that was not copied again)
 2  bad usage, no layout of that name in "List.txt", or "List.txt" unreadable
 3  busy or refused: Tavlo is open, another run is in progress (also one
      copying into the same target folder), the settings are in use, or
      they were damaged and set aside; or the target folder and its parent
      are missing (the target's disk is not mounted)

Report bugs to: %1
%2 home page: <%3>
)help")
                             .arg(info.mailAddress, info.productName, info.homePage);
}

QString CommandLine::versionText()
{
    const VersionInfo info = VersionInfo::current();
    QString copyright = info.copyright;
    copyright.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return QStringLiteral("%1 (%2) %3.%4.%5\n%6\n")
        .arg(Program, info.productName)
        .arg(info.major)
        .arg(info.minor)
        .arg(info.revision)
        .arg(copyright);
}
