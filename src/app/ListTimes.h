// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>

struct Picture;
struct RunRequest;
class PictureList;
class ImageListController;
class QLabel;
class QLineEdit;
class QRadioButton;

// The pictures' times in the window: the list shows each picture's duration in SLOW and hides them in FAST, and
// the line below the list says how many pictures there are and how long the video lasts ("24 pictures · 1 min
// 12 s"), following every change of the list, the mode and the delay.
class ListTimes : public QObject
{
    Q_OBJECT
public:
    ListTimes(ImageListController& list, QLabel& total, QRadioButton& slow, QLineEdit& secondsPerPicture,
              QLineEdit& picturesPerSecond, QObject* parent = nullptr);

    // The line below the list for these pictures, the mode and the delays as typed, at the default rate; the
    // length is that of the video (each picture's frames, and a SLOW video's black end frame).
    static QString totalText(const QList<Picture>& pictures, bool slow, const QString& secondsPerPicture,
                             const QString& picturesPerSecond);
    // "45 s", "2.5 s", "1 min 12 s", "1 h 0 min 5 s".
    static QString lengthText(double seconds);
    // The list's part of the run request: its pictures in order, each with its duration (0: the delay).
    static void fillRequest(RunRequest& request, const PictureList& list);

private:
    void refresh();

    ImageListController& m_list;
    QLabel& m_total;
    QRadioButton& m_slow;
    QLineEdit& m_secondsPerPicture;
    QLineEdit& m_picturesPerSecond;
};
