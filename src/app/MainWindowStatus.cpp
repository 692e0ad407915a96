// SPDX-License-Identifier: MIT
// What the main window says about the list as it stands: the bar at rest gives its total and the video's length, and
// the video size row what "As the largest picture" makes of it. The rest of the window is in MainWindow.cpp.
#include "app/MainWindow.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

#include "app/ListPictureSizes.h"
#include "app/VideoFormatBox.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "video/RunCommands.h"

namespace {

// "45 s", "1 min 12 s", "2 h 5 min"; tenths under ten seconds ("2.5 s").
QString lengthText(double seconds)
{
    if (seconds < 10)
        return QStringLiteral("%1 s").arg(QString::number(std::round(seconds * 10) / 10));
    const qint64 whole = qRound64(seconds);
    if (whole < 60)
        return QStringLiteral("%1 s").arg(whole);
    if (whole < 3600)
        return whole % 60 ? QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60)
                          : QStringLiteral("%1 min").arg(whole / 60);
    return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(whole % 3600 / 60);
}

} // namespace

// Every change of the list reaches its model; a folder read's batches and a sort's many moves come in bursts,
// looked at once when the burst is over.
void MainWindow::watchList()
{
    m_pictureSizes = new ListPictureSizes(this);
    m_listWatch = new QTimer(this);
    m_listWatch->setSingleShot(true);
    m_listWatch->setInterval(50);
    connect(m_listWatch, &QTimer::timeout, this, [this] {
        m_pictureSizes->setPictures(m_listController->list().paths());
        showIdleBar();
    });
    connect(m_pictureSizes, &ListPictureSizes::changed, this,
            [this] { m_videoFormatBox->showLargest(m_pictureSizes->largest(), m_pictureSizes->known()); });
    const QAbstractItemModel* model = &m_listController->list();
    const auto look = [this] { m_listWatch->start(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, look);
    connect(model, &QAbstractItemModel::rowsRemoved, this, look);
    connect(model, &QAbstractItemModel::rowsMoved, this, look);
    connect(model, &QAbstractItemModel::dataChanged, this, look);
    connect(model, &QAbstractItemModel::modelReset, this, look);
    connect(model, &QAbstractItemModel::layoutChanged, this, look);
}

QString MainWindow::idleBarText() const
{
    const int count = m_listController->list().count();
    if (count == 0)
        return {};
    QString text = count == 1 ? QStringLiteral("1 picture") : QStringLiteral("%1 pictures").arg(count);
    const bool slow = m_slowOption->isChecked();
    const QString delay = slow ? m_secondsEdit->text() : m_picturesPerSecondEdit->text();
    if (RunCommands::isPositiveNumber(delay)) {
        const double value = RunCommands::numberValue(delay);
        if (RunCommands::delayRangeError(slow, value).isEmpty())
            text += QStringLiteral(" · ") + lengthText(slow ? count * value : count / value);
    }
    return text;
}

// During a run the bar is the run's.
void MainWindow::showIdleBar()
{
    if (!busy())
        setProgressText(idleBarText());
}
