// SPDX-License-Identifier: MIT
#pragma once

#include <QProgressBar>

// A progress bar that shows a plain text on the bar. QProgressBar's own format replaces %p, %v and %m
// and has no escape for '%', so a file name such as "50%matte.png" would be mangled; this bar shows
// its text exactly as given.
class TextProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    void setBarText(const QString& text);
    QString barText() const { return m_text; }
    QString text() const override;

private:
    QString m_text;
};
