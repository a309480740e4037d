#pragma once

#include <QString>
#include <QUrl>

struct VersionInfo;

// The About box's texts and links, apart from the window so they can be checked alone.
namespace AboutTexts {

// Product name, " v", major version, ".", revision: "Tavlo v5.203".
QString title(const VersionInfo& version);
// Every "\n" (backslash, n) becomes a line break, then every "(c)" becomes "©";
// "(C)" stays.
QString copyright(const QString& notice);
// "mailto:" + address with the subject percent-encoded, so a title with
// spaces still makes a valid link.
QUrl mailLink(const QString& address, const QString& subject);
// The home page as the user would type it: a scheme is added when missing.
QUrl homePageLink(const QString& address);

} // namespace AboutTexts
