// SPDX-License-Identifier: MIT
#include "app/VideoFormatBox.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "video/FrameLimits.h"
#include "video/FrameTiming.h"

namespace {

const QString kSizeKey = QStringLiteral("VideoSize");
const QString kFillKey = QStringLiteral("Fill");
const QString kBackgroundKey = QStringLiteral("Background");
const QString kTitle = QStringLiteral("Video size");
const QString kOtherColour = QStringLiteral("Other colour…");
const QString kRateKey = QStringLiteral("FrameRate");

QComboBox* makeChoice(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

VideoFormatBox::VideoFormatBox(SettingsStore& settings, Dialogs& dialogs, QWidget* parent)
    : QGroupBox(kTitle, parent), m_settings(settings), m_dialogs(dialogs), m_size(makeChoice(this, "VideoSizeChoice")),
      m_scaling(makeChoice(this, "ScalingChoice")), m_background(makeChoice(this, "BackgroundChoice")),
      m_rate(makeChoice(this, "FrameRateChoice"))
{
    setObjectName(QStringLiteral("VideoSizeGroup"));
    for (const VideoFormat::Choice& choice : VideoFormat::choices())
        m_size->addItem(choice.label, choice.size);
    m_scaling->addItem(QStringLiteral("Fit: the whole picture"), false);
    m_scaling->addItem(QStringLiteral("Fill: cover the frame"), true);
    m_background->addItem(QStringLiteral("White bars"), quint32(0xffffff));
    m_background->addItem(QStringLiteral("Black bars"), quint32(0));
    m_background->addItem(kOtherColour); // no colour of its own: it asks for one
    m_size->setToolTip(QStringLiteral("The size of the video's frames. A fixed size plays on TVs and phones; "
                                      "every picture is scaled up or down to it."));
    m_scaling->setToolTip(QStringLiteral("Fit shows each picture whole, with bars where its shape differs from "
                                         "the frame's; fill covers the frame and cuts what overflows equally from "
                                         "both sides."));
    m_background->setToolTip(QStringLiteral("The colour of the bars beside or above a fitted picture."));
    for (const int rate : FrameTiming::standardRates())
        m_rate->addItem(QStringLiteral("%1 fps").arg(rate), rate);
    m_rate->setCurrentIndex(m_rate->findData(FrameTiming::kDefaultRate));
    m_rate->setToolTip(QStringLiteral("The video's frames per second: each picture is held for its time by repeated "
                                      "frames. FAST pictures that do not divide it may choose another rate."));
    for (QComboBox* box : {m_size, m_scaling, m_rate})
        connect(box, &QComboBox::currentIndexChanged, this, &VideoFormatBox::save);
    connect(m_size, &QComboBox::currentIndexChanged, this, &VideoFormatBox::showWarning);
    connect(m_background, &QComboBox::currentIndexChanged, this, &VideoFormatBox::backgroundChosen);
    showBackgroundState();
    layOutChoices();
}

VideoFormat VideoFormatBox::format() const
{
    VideoFormat format;
    format.size = m_size->currentData().toSize();
    format.scaling = m_scaling->currentData().toBool() ? VideoFormat::Scaling::Fill : VideoFormat::Scaling::Fit;
    format.background = m_background->currentData().toUInt();
    return format;
}

int VideoFormatBox::framesPerSecond() const
{
    return m_rate->currentData().toInt();
}

int VideoFormatBox::sizeIndex(QSize size)
{
    int index = m_size->findData(size);
    if (index < 0) {
        m_size->addItem(VideoFormat::sizeLabel(size), size);
        index = m_size->count() - 1;
    }
    return index;
}

int VideoFormatBox::backgroundIndex(quint32 rgb)
{
    int index = m_background->findData(rgb);
    if (index < 0) {
        // Before "Other colour…", which stays last.
        index = m_background->count() - 1;
        const QSignalBlocker quiet(m_background);
        m_background->insertItem(index, VideoFormat::backgroundText(rgb) + QStringLiteral(" bars"), rgb);
    }
    return index;
}

void VideoFormatBox::restore()
{
    m_restoring = true;
    QSize size;
    QString ignored;
    if (VideoFormat::parseSize(m_settings.value(kSizeKey, QStringLiteral("largest")), &size, &ignored))
        m_size->setCurrentIndex(sizeIndex(size));
    m_scaling->setCurrentIndex(
        m_settings.value(kFillKey, QStringLiteral("False")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            ? 1
            : 0);
    quint32 rgb = 0xffffff;
    if (VideoFormat::parseBackground(m_settings.value(kBackgroundKey, QStringLiteral("white")), &rgb))
        m_background->setCurrentIndex(backgroundIndex(rgb));
    if (const int rate = m_rate->findData(m_settings.value(kRateKey, QString()).trimmed().toInt()); rate >= 0)
        m_rate->setCurrentIndex(rate);
    m_restoring = false;
    showBackgroundState();
}

void VideoFormatBox::save()
{
    showBackgroundState();
    if (m_restoring)
        return;
    const VideoFormat chosen = format();
    m_settings.save(kSizeKey, chosen.isFixed() ? VideoFormat::sizeText(chosen.size) : QStringLiteral("largest"));
    m_settings.save(kFillKey,
                    chosen.scaling == VideoFormat::Scaling::Fill ? QStringLiteral("True") : QStringLiteral("False"));
    m_settings.save(kBackgroundKey, VideoFormat::backgroundText(chosen.background));
    m_settings.save(kRateKey, QString::number(framesPerSecond()));
}

// "Other colour…" asks the desktop's colour chooser, starting from the colour shown before; a colour chosen joins
// the list and is kept, a cancel goes back to the colour before.
void VideoFormatBox::backgroundChosen(int index)
{
    if (m_background->itemData(index).isValid()) {
        m_backgroundShown = index;
        save();
        return;
    }
    quint32 rgb = m_background->itemData(m_backgroundShown).toUInt();
    const bool chosen = !m_restoring && m_dialogs.chooseColour(QStringLiteral("Colour of the bars"), &rgb);
    const int shown = chosen ? backgroundIndex(rgb) : m_backgroundShown;
    m_background->setCurrentIndex(shown); // saves it
}

QString VideoFormatBox::largestLabel(QSize largest)
{
    const QString plain = VideoFormat::sizeLabel(QSize());
    if (!largest.isValid())
        return plain;
    return QStringLiteral("%1 (%2 × %3)").arg(plain).arg(largest.width()).arg(largest.height());
}

void VideoFormatBox::showLargest(QSize largest, const QList<QSize>& pictures)
{
    m_largest = largest.isValid() ? FrameLimits::fitted(largest) : QSize();
    m_pictures = pictures;
    m_size->setItemText(0, largestLabel(m_largest));
    showWarning();
}

// For "As the largest picture" the frame's caption names the size it makes (the closed size list is too narrow to
// show it whole), in the row's own height. Only that choice can make a frame beyond what devices take: the caption
// then warns and names the size for the shape most of the pictures have, as the Done box will.
QString VideoFormatBox::note() const
{
    if (format().isFixed() || !m_largest.isValid())
        return {};
    if (VideoFormat::levelFor(m_largest))
        return QStringLiteral("%1 × %2").arg(m_largest.width()).arg(m_largest.height());
    return QStringLiteral("⚠ too large for TVs and phones: choose %1")
        .arg(VideoFormat::playableChoice(m_largest, m_pictures).label);
}

void VideoFormatBox::showWarning()
{
    const QString said = note();
    setTitle(said.isEmpty() ? kTitle : kTitle + QStringLiteral(": ") + said);
}

// A filled frame has no bars, so their colour is not asked for.
void VideoFormatBox::showBackgroundState()
{
    m_background->setEnabled(!m_scaling->currentData().toBool());
}

// A list keeps the least size it worked out for the font it had (a new font clears only its preferred size); a new
// font (the desktop's, larger or back) needs it worked out afresh, or the row stays as large as the largest font
// made it. A change of style clears both.
void VideoFormatBox::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    for (QComboBox* box : {m_size, m_scaling, m_background}) {
        QEvent restyled(QEvent::StyleChange);
        QCoreApplication::sendEvent(box, &restyled);
    }
}

// The four lists share the width: the size gets the most, as its names are the longest.
void VideoFormatBox::layOutChoices()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (auto [box, share] : {std::pair{m_size, 34}, {m_scaling, 26}, {m_background, 22}, {m_rate, 18}}) {
        // Each list asks for a few letters' room; the row shares out the rest.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        row->addWidget(box, share);
    }
    auto* inside = new QVBoxLayout(this);
    inside->setContentsMargins(8, 2, 8, 3);
    inside->setSpacing(0);
    inside->addLayout(row);
    inside->addStretch(1);
}
