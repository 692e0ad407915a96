// SPDX-License-Identifier: MIT
#include "app/TextProgressBar.h"

TextProgressBar::TextProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TextProgressBar::setBarText(const QString& text)
{
    m_text = text;
    update();
}

// QProgressBar paints whatever text() returns, so m_text is shown as given, with no %p or %v
// replaced.
QString TextProgressBar::text() const
{
    return m_text;
}
