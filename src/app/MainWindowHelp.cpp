// SPDX-License-Identifier: MIT
// The main window's help: the Help button's box and the two "?" buttons of the delays. The rest of the window is in
// MainWindow.cpp.
#include "app/MainWindow.h"

#include "core/ErrorReport.h"
#include "platform/Dialogs.h"

namespace {

// Put into the Help box between the advice on picture sizes and the note on players.
const QString kContactPage = QStringLiteral("https://velmora.example/contact");

} // namespace

// About the program, the players, then the keys: one box, read from the top.
void MainWindow::showHelp()
{
    // The location names the form's handler of the Help button: createListControls gives that
    // button the name PushButton4.
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("PushButton4_Click")));
    // Each part of the box is followed by a blank line, so the reader sees separate paragraphs.
    const QString twoBreaks = QStringLiteral("\n\n");
    trap.line(100, [&] {
        // The parts read in this order: picture sizes, contact, players, then keysHelp's list. The
        // empty title, the OK button alone and no icon match the two delay help boxes.
        m_dialogs.messageBox(QStringLiteral("The video looks much better if the pictures have the same or similar "
                                            "dimensions (height and width).") +
                                 twoBreaks + QStringLiteral("Questions? Please contact Team Velmora at ") +
                                 kContactPage + twoBreaks +
                                 QStringLiteral("The videos play their full length in mpv and in players built on "
                                                "GStreamer (such as GNOME Videos). Web browsers such as Chromium play "
                                                "them too and seek them to the exact picture.") +
                                 twoBreaks + keysHelp(),
                             QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
}

// Static, so it needs no window. Help places it last in its box.
QString MainWindow::keysHelp()
{
    return QStringLiteral(
        "Keys:\n\n"
        "Alt + an underlined letter: presses that button or picks that option\n"
        "Shift or Ctrl + click, Shift + Up/Down, Ctrl+A: select several pictures\n"
        "Ctrl+Up / Ctrl+Down (or Alt+Up / Alt+Down): move the selected pictures\n"
        "Delete: remove the selected pictures (a double-click removes one)\n"
        "Ctrl+Z: undo the last change of the list\n"
        "Ctrl+Shift+Z or Ctrl+Y: redo it\n"
        "Ctrl+T: show the list as thumbnails or as paths\n"
        "Space in the list: preview the picture (arrows: the next ones; Escape or Space: close)\n"
        "Enter or Space: press the button that has the focus\n"
        "Tab / Shift+Tab: go through the window\n"
        "Escape: cancel the video being made (after ten seconds of work, it asks first), or the folder being read");
}

void MainWindow::showSlowHelp()
{
    // PushButton9 is the "?" in the delay frame on the SLOW row, beside the seconds box (Text1).
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("PushButton9_Click")));
    trap.line(100, [&] {
        // The "higher number" is what the user types in the seconds box beside SLOW.
        m_dialogs.messageBox(QStringLiteral("It is recommended that you start with a higher number like 3 (rather "
                                            "than 1) so there is time to view the images in video player."),
                             QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
}

void MainWindow::showFastHelp()
{
    // PushButton10 is the "?" on the FAST row, beside the pictures-per-second box (Text2).
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("PushButton10_Click")));
    trap.line(100, [&] {
        // The advice applies to the FAST option, where several pictures share each second of the
        // video.
        m_dialogs.messageBox(
            QStringLiteral("Because images are displayed quickly, some video players may not display all the images. "
                           "You may need to add some extra images to the file list to get the desired result."),
            QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
}
