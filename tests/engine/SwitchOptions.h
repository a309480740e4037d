#pragma once

#include "engine/CopyOptions.h"

#include <QStringList>

// Options from switch letters ("S E A M D H R U Y K X", X for the exclude
// text); /D counts from 2020-06-15.
inline CopyOptions optionsFrom(const QString& switches, const QString& exclude)
{
    CopyOptions options;
    const QStringList letters = switches.split(u' ', Qt::SkipEmptyParts);
    options.SubDir = letters.contains(QStringLiteral("S"));
    options.Recourse = letters.contains(QStringLiteral("E"));
    options.AttributeDont = letters.contains(QStringLiteral("A"));
    options.AttributeTurnOff = letters.contains(QStringLiteral("M"));
    options.Date = letters.contains(QStringLiteral("D"));
    options.FileDate = QDateTime(QDate(2020, 6, 15), QTime(0, 0));
    options.Hidden = letters.contains(QStringLiteral("H"));
    options.ReadOnly = letters.contains(QStringLiteral("R"));
    options.CopyifExisting = letters.contains(QStringLiteral("U"));
    options.OverCopy = letters.contains(QStringLiteral("Y"));
    options.SlashK = letters.contains(QStringLiteral("K"));
    options.Exclude = letters.contains(QStringLiteral("X"));
    options.FileExclude = exclude;
    return options;
}
