// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <stdexcept>

// An unexpected failure inside a work procedure: a number and the description the user sees in the
// application error report.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& description, int number = 5)
        : std::runtime_error(description.toStdString()), m_description(description), m_number(number)
    {
    }

    const QString& description() const { return m_description; }
    int number() const { return m_number; }

private:
    QString m_description;
    int m_number;
};
