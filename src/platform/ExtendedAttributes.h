#pragma once

#include "platform/FileError.h"

#include <QByteArray>

#include <functional>

namespace ExtendedAttributes {

// Copies the user.* extended attributes of the open file from to the open
// file to, each whose name wanted() accepts. A file system that keeps none,
// on either side, is no failure; refused, when given, tells that the target's
// took none. source and target name the files in messages.
Status copyUser(int from, int to, const std::function<bool(const char* name)>& wanted, const QByteArray& source,
                const QByteArray& target, bool* refused = nullptr);

} // namespace ExtendedAttributes
