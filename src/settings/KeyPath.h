#pragma once

#include <QStringList>

#include <optional>

// Key paths are names joined by "\" (never file paths).
namespace KeyPath {

// The key names of a path, outermost first; empty for the root itself. One
// trailing "\" is dropped, so "A\B\" names "A\B". A path with an empty name
// inside it ("A\\B", "\A") names no key.
std::optional<QStringList> split(const QString& path);

// The form names are compared in: Unicode case folding, so "Ä" and "ä" match.
QByteArray folded(const QString& name);

} // namespace KeyPath
