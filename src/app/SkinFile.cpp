// SPDX-License-Identifier: MIT
#include "app/SkinFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QWidget>

#include "core/AppError.h"

namespace {
// Qt reports a style sheet it cannot parse only as a warning while the sheet is set; catch that warning.
bool g_parseFailed = false;
// The handler that was in place before apply() installed watchParseWarnings; it is null outside
// apply(), and every other message is handed on to it so it still goes where it went before.
QtMessageHandler g_previousHandler = nullptr;

void watchParseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only a warning that starts with "Could not parse" marks the sheet as failed, and it is
    // swallowed, not passed on.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Could not parse"))) {
        g_parseFailed = true;
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

namespace SkinFile {

QString read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it read even when reading fails, so the device error is checked
    // on its own.
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());
    // The whole file is decoded in one call, so any invalid UTF-8 sequence in it sets hasError().
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw AppError(QStringLiteral("The skin file is not UTF-8 text: ") + path);
    return text;
}

void apply(QWidget& widget, const QString& styleSheet)
{
    const QString before = widget.styleSheet();
    g_parseFailed = false;
    g_previousHandler = qInstallMessageHandler(watchParseWarnings);
    widget.setStyleSheet(styleSheet);
    // Qt parses while the sheet is set and the widget polished; forcing the polish now makes any
    // parse warning arrive while the watcher is still installed.
    widget.ensurePolished();
    // The previous handler goes back before any throw, so a failing sheet never leaves the watcher
    // installed.
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    if (g_parseFailed) {
        widget.setStyleSheet(before);
        throw AppError(QStringLiteral("The skin file is not a valid style sheet."));
    }
}

} // namespace SkinFile
