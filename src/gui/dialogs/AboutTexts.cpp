/*
 * Pure functions that build the About box's title, notice and links from their arguments alone;
 * opening a link is left to the caller.
 */
#include "gui/dialogs/AboutTexts.h"

#include "platform/VersionInfo.h"

#include <QUrlQuery>

namespace AboutTexts {

QString title(const VersionInfo& version)
{
    return QStringLiteral("%1 v%2.%3").arg(version.productName).arg(version.major).arg(version.revision);
}

QString copyright(const QString& notice)
{
    QString text = notice;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("(c)"), QStringLiteral("\u00A9"));
    return text;
}

QUrl mailLink(const QString& address, const QString& subject)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address goes in as path, not host, so no "//" follows the scheme.
    url.setPath(address);
    QUrlQuery query;
    // Encoded by hand: a query item keeps "&", "+" and "=" raw, which would cut the subject short.
    query.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    // A subject "A & B" stands here as "subject=A%20%26%20B".
    url.setQuery(query);
    return url;
}

QUrl homePageLink(const QString& address)
{
    // Blank text gives an empty, invalid QUrl.
    return QUrl::fromUserInput(address.trimmed());
}

} // namespace AboutTexts
