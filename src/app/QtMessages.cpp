/*
 * Installs a filter that drops one warning, matched by type and opening text, and hands the rest
 * to the handler it replaced, kept in previousHandler.
 */
#include "app/QtMessages.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previousHandler(type, context, message);
}

} // namespace

void quietHarmlessQtMessages()
{
    previousHandler = qInstallMessageHandler(filterMessage);
}
