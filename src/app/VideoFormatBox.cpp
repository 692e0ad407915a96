// SPDX-License-Identifier: MIT
#include "app/VideoFormatBox.h"

#include <QComboBox>
#include <QResizeEvent>

#include "platform/SettingsStore.h"

namespace {

// The names under which the four choices are stored; restore() reads and save() writes the same
// keys, so renaming one loses that stored choice.
const QString kSizeKey = QStringLiteral("VideoSize");
const QString kFillKey = QStringLiteral("Fill");
const QString kBackgroundKey = QStringLiteral("Background");
const QString kEndingKey = QStringLiteral("EndWith");

// Each list gets an object name so that it can be found by name, for example by a style sheet
// selector.
QComboBox* makeChoice(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

VideoFormatBox::VideoFormatBox(SettingsStore& settings, QWidget* parent)
    : QGroupBox(QStringLiteral("Video size"), parent), m_settings(settings),
      m_size(makeChoice(this, "VideoSizeChoice")), m_scaling(makeChoice(this, "ScalingChoice")),
      m_background(makeChoice(this, "BackgroundChoice")), m_ending(makeChoice(this, "EndingChoice"))
{
    setObjectName(QStringLiteral("VideoSizeGroup"));
    // Each size entry carries its QSize as item data, which format() reads back and sizeIndex()
    // searches.
    for (const VideoFormat::Choice& choice : VideoFormat::choices())
        m_size->addItem(choice.label, choice.size);
    // The item data is the Fill flag read by format() and showBackgroundState(); index 0 is Fit
    // and index 1 is Fill, which restore() relies on when it sets the index directly.
    m_scaling->addItem(QStringLiteral("Fit: the whole picture"), false);
    m_scaling->addItem(QStringLiteral("Fill: cover the frame"), true);
    // The item data is the bar colour as an RGB number: 0xffffff for white, 0 for black.
    m_background->addItem(QStringLiteral("White bars"), quint32(0xffffff));
    m_background->addItem(QStringLiteral("Black bars"), quint32(0));
    // The ending's enum value, stored as int, is the item data; ending() casts it back.
    m_ending->addItem(QStringLiteral("End with black"), int(RunRequest::Ending::Black));
    m_ending->addItem(QStringLiteral("End with a fade"), int(RunRequest::Ending::Fade));
    m_ending->addItem(QStringLiteral("End on the last picture"), int(RunRequest::Ending::Hold));
    m_ending->setToolTip(QStringLiteral("End with: SLOW videos on a black picture held the delay; a fade of the "
                                        "last picture to black over one more second; or the last picture held on "
                                        "for the delay (FAST: a second)."));
    m_size->setToolTip(QStringLiteral("The size of the video's frames. A fixed size plays on TVs and phones; "
                                      "every picture is scaled up or down to it."));
    m_scaling->setToolTip(QStringLiteral("Fit shows each picture whole, with bars where its shape differs from "
                                         "the frame's; fill covers the frame and cuts what overflows equally from "
                                         "both sides."));
    m_background->setToolTip(QStringLiteral("The colour of the bars beside or above a fitted picture."));
    // A change in any one list saves all four choices.
    for (QComboBox* box : {m_size, m_scaling, m_background, m_ending})
        connect(box, &QComboBox::currentIndexChanged, this, &VideoFormatBox::save);
    // Sets the colour list's enabled state for the first entries shown, before any change signal
    // has fired.
    showBackgroundState();
}

VideoFormat VideoFormatBox::format() const
{
    VideoFormat format;
    format.size = m_size->currentData().toSize();
    format.scaling = m_scaling->currentData().toBool() ? VideoFormat::Scaling::Fill : VideoFormat::Scaling::Fit;
    format.background = m_background->currentData().toUInt();
    return format;
}

RunRequest::Ending VideoFormatBox::ending() const
{
    return RunRequest::Ending(m_ending->currentData().toInt());
}

// A stored size missing from the list is appended with its own label and selected, so the list can
// still show it.
int VideoFormatBox::sizeIndex(QSize size)
{
    int index = m_size->findData(size);
    if (index < 0) {
        m_size->addItem(VideoFormat::sizeLabel(size), size);
        index = m_size->count() - 1;
    }
    return index;
}

// Works like sizeIndex(): a colour not offered joins the list under its text plus " bars".
int VideoFormatBox::backgroundIndex(quint32 rgb)
{
    int index = m_background->findData(rgb);
    if (index < 0) {
        m_background->addItem(VideoFormat::backgroundText(rgb) + QStringLiteral(" bars"), rgb);
        index = m_background->count() - 1;
    }
    return index;
}

void VideoFormatBox::restore()
{
    // Each setCurrentIndex below emits currentIndexChanged; with this flag set, save() does not
    // write half-restored choices back to the store.
    m_restoring = true;
    QSize size;
    QString ignored;
    // A missing value falls back to "largest"; a value that does not parse leaves the size list
    // where it is.
    if (VideoFormat::parseSize(m_settings.value(kSizeKey, QStringLiteral("largest")), &size, &ignored))
        m_size->setCurrentIndex(sizeIndex(size));
    // "True" in any letter case selects Fill (index 1); anything else, a missing value too,
    // selects Fit.
    m_scaling->setCurrentIndex(
        m_settings.value(kFillKey, QStringLiteral("False")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            ? 1
            : 0);
    quint32 rgb = 0xffffff;
    if (VideoFormat::parseBackground(m_settings.value(kBackgroundKey, QStringLiteral("white")), &rgb))
        m_background->setCurrentIndex(backgroundIndex(rgb));
    RunRequest::Ending ending = RunRequest::Ending::Black;
    // Only an ending that parses is selected; otherwise the list keeps its current entry.
    if (RunRequest::parseEnding(m_settings.value(kEndingKey, QStringLiteral("black")), ending))
        m_ending->setCurrentIndex(m_ending->findData(int(ending)));
    m_restoring = false;
    // Run once more because setting an index that is already current emits no signal, so save()
    // may never have run during the restore.
    showBackgroundState();
}

void VideoFormatBox::save()
{
    // Runs before the restoring check, so the colour list follows the scaling even while restore()
    // sets it.
    showBackgroundState();
    if (m_restoring)
        return;
    const VideoFormat chosen = format();
    // A fixed size is written as its text and any other size as "largest", the same value
    // restore() falls back to.
    m_settings.save(kSizeKey, chosen.isFixed() ? VideoFormat::sizeText(chosen.size) : QStringLiteral("largest"));
    m_settings.save(kFillKey,
                    chosen.scaling == VideoFormat::Scaling::Fill ? QStringLiteral("True") : QStringLiteral("False"));
    m_settings.save(kBackgroundKey, VideoFormat::backgroundText(chosen.background));
    m_settings.save(kEndingKey, RunRequest::endingName(ending()));
}

// A filled frame has no bars, so their colour is not asked for.
void VideoFormatBox::showBackgroundState()
{
    // Item data true means Fill.
    m_background->setEnabled(!m_scaling->currentData().toBool());
}

// The scale multiplies every measure in layOutChoices(): at 1.5 the margin is 24, the gap 12, the
// top 27 and the height 35 (qRound of 34.5).
void VideoFormatBox::setScale(qreal scale)
{
    m_scale = scale;
    layOutChoices();
}

// The three lists share the width: the size gets the most, as its names are the longest.
void VideoFormatBox::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first, then the lists are placed from the new width().
    QGroupBox::resizeEvent(event);
    layOutChoices();
}

void VideoFormatBox::layOutChoices()
{
    const int margin = qRound(16 * m_scale), gap = qRound(8 * m_scale), top = qRound(18 * m_scale),
              height = qRound(23 * m_scale);
    // The room is the width left after two margins and the three gaps between the four lists: at
    // width 600 and scale 1, 600 - 32 - 24 = 544.
    const int room = width() - 2 * margin - 3 * gap;
    // Integer shares of the room: with 544 the size gets 163, the scaling 136 and the background
    // 108.
    const int sizeWidth = room * 30 / 100, scalingWidth = room * 25 / 100, backgroundWidth = room * 20 / 100;
    m_size->setGeometry(margin, top, sizeWidth, height);
    m_scaling->setGeometry(margin + sizeWidth + gap, top, scalingWidth, height);
    m_background->setGeometry(margin + sizeWidth + scalingWidth + 2 * gap, top, backgroundWidth, height);
    // The ending list takes whatever is left, rounding remainders included: with the numbers above
    // endLeft is 447 and its width 600 - 16 - 447 = 137.
    const int endLeft = margin + sizeWidth + scalingWidth + backgroundWidth + 3 * gap;
    m_ending->setGeometry(endLeft, top, width() - margin - endLeft, height);
}
