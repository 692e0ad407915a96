// SPDX-License-Identifier: MIT
#include "video/RunProgress.h"

#include <algorithm>
#include <cmath>

#include "video/RunInterfaces.h"

namespace {

constexpr int kAnimationStartPoll = 50;
constexpr int kAnimationStepPolls = 150;

double roundHalfEven(double x)
{
    return std::nearbyint(x);
}

} // namespace

RunProgress::RunProgress(RunReporter& reporter) : m_reporter(reporter) {}

void RunProgress::showItem(int item, int count, const QString& text)
{
    setValue(double(item) / std::max(1, count) * 100.0);
    setText(text);
}

void RunProgress::setText(const QString& text)
{
    m_text = text;
    m_animated = false;
    m_reporter.setProgressText(text);
}

void RunProgress::setValue(double percent)
{
    m_value = std::clamp(int(percent), 0, 100);
    m_reporter.setProgressValue(m_value);
}

Processes::TickFunction RunProgress::waitTicks(int count)
{
    const int startValue = m_value;
    return [this, count, startValue](int poll) { waitTick(poll, count, startValue); };
}

void RunProgress::waitTick(int poll, int count, int startValue)
{
    if (poll < kAnimationStartPoll)
        return;
    const int counter = poll - kAnimationStartPoll;
    const QString prefix = m_text.isEmpty() ? QString() : m_text + QStringLiteral(", ");
    m_animated = true;
    m_reporter.setProgressText(prefix + QStringLiteral("Please wait.. ") + QString::number(counter));
    if (counter % kAnimationStepPolls != 0)
        return;
    const double share = 100.0 / std::max(1, count);
    const double step = roundHalfEven(share / 10.0);
    const double ceiling = roundHalfEven(startValue + share - step);
    const double candidate = startValue + double(counter / kAnimationStepPolls) * step;
    m_value = std::clamp(int(std::min(candidate, ceiling)), 0, 100);
    m_reporter.setProgressValue(m_value);
}

void RunProgress::endWait()
{
    if (!m_animated)
        return;
    m_animated = false;
    m_reporter.setProgressText(m_text.isEmpty() ? QLatin1String(kIdleText) : m_text);
}

void RunProgress::reset()
{
    setValue(0);
    setText(QLatin1String(kIdleText));
}
