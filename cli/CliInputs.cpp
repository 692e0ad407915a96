// SPDX-License-Identifier: MIT
#include "cli/CliInputs.h"

#include <utility>

CliInputs::CliInputs(CliOptions options) : m_options(std::move(options)) {}
