// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

// A push button that shows its picture centred above its caption, and wraps the caption at word breaks
// when it is wider than the button (the narrow Move Up / Move Down buttons beside the list). Too short for both,
// it shows the picture alone and names itself in its tip.
class PictureButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

    // Whether the button is too short for its caption below the picture.
    bool showsPictureAlone() const;
    // As narrow as its picture or its longest word allows, as tall as the picture with the wrapped caption below;
    // at least, the picture alone.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect contentRect() const;
    // The button's size around contents of this size.
    QSize around(QSize contents) const;
};
