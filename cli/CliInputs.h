#pragma once

#include "CliOptions.h"
#include "RunInterfaces.h"

// The run's window inputs, answered from the command line.
class CliInputs : public RunInputs
{
public:
    explicit CliInputs(CliOptions options);

    bool slowSelected() const override { return m_options.slow; }
    QString text1() const override { return m_options.seconds; }
    QString text2() const override { return m_options.perSecond; }
    QString text3() const override { return m_options.outputDir; }
    bool option3Selected() const override { return !m_options.besideFirst; }
    bool option4Selected() const override { return m_options.besideFirst; }
    int sliderValue() const override { return m_options.quality; }
    int sliderMaximum() const override { return 100; }
    int listCount() const override { return int(m_options.pictures.size()); }
    QString listText(int position) const override { return m_options.pictures.value(position - 1); }

private:
    CliOptions m_options;
};
