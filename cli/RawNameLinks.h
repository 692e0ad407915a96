// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

#include "platform/MarkedFolder.h"

// Plain names for files whose names are not valid UTF-8. The program handles names as text, and such a name
// has no text that leads back to its bytes; a symbolic link with a plain name (1.png, 2.png, ...) in a private
// folder (mode 0700) reaches the same file. The links and their folder are removed with this object; the folder
// carries our marker (MarkedFolder), so that one left by a run that was killed is removed by a later run.
class RawNameLinks
{
public:
    RawNameLinks() = default;
    ~RawNameLinks() = default;
    RawNameLinks(const RawNameLinks&) = delete;
    RawNameLinks& operator=(const RawNameLinks&) = delete;

    // A link to rawPath (absolute, or taken from the current folder). It keeps a leading "." and a plain
    // extension of the name, so the rules that go by those treat it as the file itself. "" when it cannot
    // be made; error then says why.
    QString linkTo(const QByteArray& rawPath, QString* error = nullptr);
    // The text with every link path replaced by the path it stands for, its bytes shown as shownBytes does.
    QString shown(QString text) const;
    // The path a link path (or a path below a linked folder) stands for; the path's own bytes otherwise.
    QByteArray target(const QString& path) const;
    // The folder of the links; empty until the first link is made.
    QString folder() const;

    // The bytes as text: valid UTF-8 sequences as their characters, every other byte as \xNN.
    static QString shownBytes(const QByteArray& raw);

private:
    bool makeFolder(QString* error);

    MarkedFolder m_folder;
    QList<std::pair<QString, QByteArray>> m_links; // link path, target
};
