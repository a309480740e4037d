#pragma once

#include "engine/CopyHost.h"

#include <QString>

// The status line's text for each stage of a run: the window's, and the last
// line of tools/copytree.
namespace RunStatus {

inline const QString Checking = QStringLiteral("Status: File Attribute bit Checking...");
inline const QString Copying = QStringLiteral("Status: COPYING Files...");
inline const QString Verifying = QStringLiteral("Status: VERIFYING Copies...");

inline const QString& of(CopyHost::Stage stage)
{
    switch (stage) {
    case CopyHost::Stage::Copying:
        return Copying;
    case CopyHost::Stage::Verifying:
        return Verifying;
    case CopyHost::Stage::Checking:
        break;
    }
    return Checking;
}

} // namespace RunStatus
