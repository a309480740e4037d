#pragma once

#include <QDateTime>
#include <QString>

// The options of one copy run. The field names are those of the stored layout values.
struct CopyOptions {
    QString FromPath;
    QString ToPath;
    QString FilePattern = QStringLiteral("*.*");
    QString FileExclude;
    QDateTime FileDate;
    bool SubDir = false;
    bool Recourse = false;
    bool AttributeDont = false;
    bool AttributeTurnOff = false;
    bool Date = false;
    bool Hidden = false;
    bool ReadOnly = false;
    bool CopyifExisting = false;
    bool OverCopy = false;
    bool SlashK = false;
    bool Exclude = false;
};
