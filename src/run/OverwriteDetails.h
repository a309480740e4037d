#pragma once

#include "engine/CopyHost.h"

#include <QLocale>
#include <QString>

// The overwrite question's informative text: the size and modification time
// of the file there and of the file that would replace it, which is said to
// be newer, older or of the same time.
//   Existing: 1.5 MiB, modified 12/14/2025 9:30:00 AM
//   Replacement: 2.0 MiB, modified 12/15/2025 8:00:00 AM (newer)
namespace OverwriteDetails {

QString text(const OverwriteFiles& files, const QLocale& locale = QLocale());

} // namespace OverwriteDetails
