#pragma once

#include "engine/CopyOptions.h"

#include <QStringList>

// Options from the switch letters of the window's captions ("S E A M D H R U
// Y K EXCLUDE"); /D counts from 2020-06-15.
inline CopyOptions optionsFrom(const QString& switches, const QString& exclude)
{
    CopyOptions options;
    const QStringList letters = switches.split(u' ', Qt::SkipEmptyParts);
    for (const LayoutOption& option : LayoutOptions) {
        if (option.check && *option.switchLetter)
            options.*option.check = letters.contains(QLatin1String(option.switchLetter));
    }
    options.fileDay = QDate(2020, 6, 15);
    options.FileExclude = exclude;
    return options;
}
