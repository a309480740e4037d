#pragma once

#include <QString>

// The program's version information, as the About box shows it.
struct VersionInfo {
    QString productName;
    int major = 0;
    int minor = 0;
    int revision = 0;
    QString copyright; // may hold "\n" (backslash, n) and "(c)"
    QString comments;
    QString mailAddress;
    QString homePage;

    // The values this build was made with.
    static VersionInfo current();
};
