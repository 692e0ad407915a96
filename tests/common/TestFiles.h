// SPDX-License-Identifier: MIT
#pragma once

// Whole files read and written, and paths quoted for the shell scripts tests write as stand-ins for the tools.

#include <QByteArray>
#include <QFile>
#include <QString>

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the file now holds exactly these bytes.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The text in single quotes for sh, its own single quotes ended, escaped and reopened.
inline QByteArray shQuoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return "'" + q.toUtf8() + "'";
}
