#pragma once

#include <QString>

// A run's own log lines at the test clock's 14 Dec 2005 13:10:05, in US English.
namespace RunLogLines {

inline const QString Header = QStringLiteral("Copying started: 12/14/2005 - 1:10:05 PM");
inline const QString Done = QStringLiteral("Copying DONE: 12/14/2005 - 1:10:05 PM");
inline const QString Canceled = QStringLiteral("Copying Canceled: 12/14/2005 - 1:10:05 PM");

} // namespace RunLogLines
