// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

// A push button that shows its picture centred above its caption, and wraps the caption at word breaks
// when it is wider than the button (the narrow Move Up / Move Down buttons beside the list). Too short for both,
// it shows the picture alone.
class PictureButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
