#pragma once

#include <QCoreApplication>
#include <QString>

// The folder that holds "List.txt" and "Log.dat", and so names the one
// program that may use them at a time.
inline QString dataFolder()
{
    return QCoreApplication::applicationDirPath();
}
