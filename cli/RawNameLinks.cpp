// SPDX-License-Identifier: MIT
#include "cli/RawNameLinks.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool RawNameLinks::makeFolder(QString* error)
{
    if (m_folder.isMade())
        return true;
    // Links folders of killed runs go first; the new one is made with mode 0700: no other user can swap a link
    // inside it.
    MarkedFolder::removeStale(QDir::tempPath());
    const QString reason = m_folder.make(QDir::tempPath(), QStringLiteral("pictoreel-cli-"));
    if (!reason.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::tempPath(), reason);
        return false;
    }
    return true;
}

namespace {

// The part of a link's name taken from the file's own: a leading "." and an extension of plain letters and
// digits (the picture's type is told by its content, but a reader of the messages sees the usual name).
QByteArray nameParts(const QByteArray& rawPath, QByteArray* leading)
{
    const QByteArray name = rawPath.mid(rawPath.lastIndexOf('/') + 1);
    *leading = name.startsWith('.') ? QByteArray(".") : QByteArray();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || name.size() - dot > 9)
        return {};
    const QByteArray extension = name.mid(dot);
    const bool plain = std::all_of(extension.begin() + 1, extension.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    return plain ? extension : QByteArray();
}

} // namespace

QString RawNameLinks::linkTo(const QByteArray& rawPath, QString* error)
{
    if (!makeFolder(error))
        return {};
    QByteArray target = rawPath;
    if (!target.startsWith('/'))
        target = QFile::encodeName(QDir::currentPath()) + '/' + target;
    QByteArray leading;
    const QByteArray extension = nameParts(target, &leading);
    const QByteArray link =
        QFile::encodeName(m_folder.path()) + '/' + leading + QByteArray::number(m_links.size() + 1) + extension;
    if (::symlink(target.constData(), link.constData()) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(shownBytes(target), QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    m_links.append({QFile::decodeName(link), target});
    return m_links.last().first;
}

QString RawNameLinks::shown(QString text) const
{
    // Later links first: "/tmp/x/1" (a folder) begins "/tmp/x/12.png" too.
    for (auto link = m_links.crbegin(); link != m_links.crend(); ++link)
        text.replace(link->first, shownBytes(link->second));
    return text;
}

QByteArray RawNameLinks::target(const QString& path) const
{
    for (const auto& link : m_links) {
        if (path == link.first || path.startsWith(link.first + QLatin1Char('/')))
            return link.second + QFile::encodeName(path.mid(link.first.size()));
    }
    return QFile::encodeName(path);
}

QString RawNameLinks::folder() const
{
    return m_folder.path();
}

QString RawNameLinks::shownBytes(const QByteArray& raw)
{
    QString shown;
    for (qsizetype i = 0; i < raw.size();) {
        const uchar c = uchar(raw.at(i));
        const int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length > 0) {
            const QByteArray piece = raw.mid(i, length);
            const QString text = QString::fromUtf8(piece);
            if (piece.size() == length && !text.contains(QChar::ReplacementCharacter) && text.toUtf8() == piece) {
                shown += text;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return shown;
}
