#pragma once

#include <QString>

// Standard error as standard output is: a name in a message is escaped as
// there, so a name never reaches a terminal as control sequences.
namespace ErrorOutput {

// "tavlo: " + text + a line feed on standard error.
void print(const QString& text);

} // namespace ErrorOutput
