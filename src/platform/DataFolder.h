#pragma once

#include <QString>

// Where "List.txt" and "Log.dat" live. Beside the program when its user can
// write there, so a portable install in one folder keeps everything together;
// otherwise, as for a package installed for all users, in the user's own data
// folder. The program's other files are always read from its own folder.
namespace DataFolder {

// The user's data folder for Tavlo: the generic data location + "/Grenholt/Tavlo".
QString userFolder();

// appFolder when a file can really be created there (and is removed again),
// else userFolder, made when missing. Permission bits alone do not tell: root
// ignores them, and a read-only mount or an access list can refuse what they allow.
QString choose(const QString& appFolder, const QString& userFolder);

// This program's choice, made once at its first call (a QCoreApplication must
// exist). It also names the one program that may use the files at a time.
QString ofProgram();

} // namespace DataFolder
