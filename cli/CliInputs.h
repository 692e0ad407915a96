// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliOptions.h"
#include "video/RunInterfaces.h"

// The run's window inputs, answered from the command line.
class CliInputs : public RunInputs
{
public:
    explicit CliInputs(CliOptions options);

    bool slowSelected() const override { return m_options.slow; }
    QString secondsPerPicture() const override { return m_options.seconds; }
    QString picturesPerSecond() const override { return m_options.perSecond; }
    QString outputFolder() const override { return m_options.outputDir; }
    bool saveToChosenFolder() const override { return !m_options.besideFirst; }
    bool saveBesideFirstPicture() const override { return m_options.besideFirst; }
    int quality() const override { return m_options.quality; }
    int qualityMaximum() const override { return 100; }
    int pictureCount() const override { return int(m_options.pictures.size()); }
    QString picture(int position) const override { return m_options.pictures.value(position - 1); }

private:
    CliOptions m_options;
};
