// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <utility>

#include "core/AppError.h"

class Dialogs;

// The application error report: the one way unexpected failures of the work procedures reach the user.
namespace ErrorReport {
inline constexpr const char* kCaption = "Application Error";
inline constexpr const char* kSupportAddress = "support@velmora.example";

// The names the location texts are made of. Users quote the texts from their screenshots, so they stay as they are.
inline constexpr const char* kWindowProject = "Reelcast";
inline constexpr const char* kWindowModule = "Form1";

// The report's message: description, a line break, location text, "at line ", number, an empty line, the e-mail
// request.
QString text(const QString& description, const QString& location, int line);

// Location text of a reporting procedure: "in " + project + "2021/08/31." + module + "." + procedure + " ".
QString location(const QString& project, const QString& module, const QString& procedure);
// Location text of a procedure of the main window or the run it starts: "in Reelcast2021/08/31.Form1.<procedure> ".
QString windowLocation(const QString& procedure);

// Shows the report as a warning box with one OK button and returns once it is confirmed.
void show(Dialogs& dialogs, const QString& description, const QString& location, int line);
} // namespace ErrorReport

// Where reports go: the window shows a warning box, the command-line tool prints them.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    // Shows the report and returns once the user has confirmed it.
    virtual void reportError(const QString& description, const QString& location, int line) = 0;
};

// Installed by a reporting procedure for its whole body. Each numbered line runs through line(); a
// failure is reported with that line's number and the procedure goes on with its next line.
class ErrorTrap
{
public:
    ErrorTrap(ErrorReporter& reporter, QString location) : m_reporter(reporter), m_location(std::move(location)) {}

    template <class Body> bool line(int number, Body&& body)
    {
        try {
            body();
            return true;
        } catch (const AppError& e) {
            m_reporter.reportError(e.description(), m_location, number);
        } catch (const std::exception& e) {
            m_reporter.reportError(QString::fromLocal8Bit(e.what()), m_location, number);
        } catch (...) {
            m_reporter.reportError(QStringLiteral("Application-defined or object-defined error"), m_location, number);
        }
        return false;
    }

    const QString& location() const { return m_location; }

private:
    ErrorReporter& m_reporter;
    QString m_location;
};
