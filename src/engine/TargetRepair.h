#pragma once

#include "engine/TargetCheck.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// --check --repair, and the window's "Copy again": the copies a target check
// found damaged, copied again from their sources, verified, each only where
// its source still holds what was recorded for the copy. A source that no
// longer does may be the one that rotted, or was changed since, and the
// damaged copy is all there is to compare it with: it is left for the user.
namespace TargetRepair {

struct Result {
    // In the log's form, in the order of the damaged copies: "Copied again:
    // SOURCE  -->  TARGET", or a failure line saying why a copy was not.
    QStringList lines;
    int copied = 0;
    int notCopied = 0;
    bool stopped = false;
};

// source and target: the layout's folders; damaged: paths of copies under
// target. The control's progress hears of each damaged copy done with.
Result copyAgain(const QString& source, const QString& target, const QList<QByteArray>& damaged,
                 const TargetCheck::Control& control = {});

// "2 copies copied again, 1 not (see the log)".
QString summary(const Result& result);

} // namespace TargetRepair
