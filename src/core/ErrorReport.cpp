// SPDX-License-Identifier: MIT
#include "core/ErrorReport.h"

#include "platform/Dialogs.h"

namespace ErrorReport {

QString text(const QString& description, const QString& location, int line)
{
    return description + QLatin1Char('\n') + location + QStringLiteral("at line ") + QString::number(line) +
           QStringLiteral("\n\n") + QStringLiteral("Please email screenshot of this message to ") +
           QLatin1String(kSupportAddress);
}

QString location(const QString& project, const QString& module, const QString& procedure)
{
    // Project and the fixed text are joined without a separator. The trailing space is what text()
    // relies on before "at line ".
    return QStringLiteral("in ") + project + QStringLiteral("2021/08/31.") + module + QLatin1Char('.') + procedure +
           QLatin1Char(' ');
}

QString windowLocation(const QString& procedure)
{
    return location(QLatin1String(kWindowProject), QLatin1String(kWindowModule), procedure);
}

void show(Dialogs& dialogs, const QString& description, const QString& location, int line)
{
    // Blocks until the box is dismissed. The button result is not looked at.
    dialogs.messageBox(text(description, location, line), QLatin1String(kCaption), Dialogs::Buttons::Ok,
                       Dialogs::Icon::Warning);
}

} // namespace ErrorReport
