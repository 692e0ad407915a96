// SPDX-License-Identifier: MIT
// How long each picture stays: the list's "Set Duration…" and the duration column.
#include <QAction>
#include <QMenu>

#include <algorithm>

#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "platform/Dialogs.h"

QString ImageListController::durationPrompt(int pictures)
{
    return (pictures == 1 ? QStringLiteral("Seconds the selected picture stays on screen")
                          : QStringLiteral("Seconds each of the %1 selected pictures stays on screen").arg(pictures)) +
           QStringLiteral(" (0.1 to 3600; empty: the delay):");
}

QString ImageListController::durationRangeMessage()
{
    return QStringLiteral("A picture's duration must be from 0.1 to 3600 seconds, or empty for the delay.");
}

// One action for the menu and the key, so the menu shows the key beside its item.
void ImageListController::makeDurationAction()
{
    m_durationAction = new QAction(QStringLiteral("Set &Duration…"), &m_view);
    m_durationAction->setObjectName(QStringLiteral("durationAction"));
    m_durationAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_durationAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_view.addAction(m_durationAction);
    connect(m_durationAction, &QAction::triggered, this, &ImageListController::setDurationOfSelected);
}

void ImageListController::addDurationAction(QMenu& menu)
{
    if (!m_durationsShown)
        return;
    m_durationAction->setEnabled(!busy() && m_list->firstSelected() >= 0);
    menu.addAction(m_durationAction);
}

void ImageListController::showDurations(bool shown)
{
    m_durationsShown = shown;
    m_view.setDurationsShown(shown);
}

void ImageListController::setDurationOfSelected()
{
    const QList<int> rows = m_list->selectedRows();
    if (busy() || !m_durationsShown || rows.isEmpty())
        return;
    // The field starts with the pictures' time when they all have the same.
    const double first = m_list->at(rows.first()).duration;
    const bool same =
        std::all_of(rows.cbegin(), rows.cend(), [&](int row) { return m_list->at(row).duration == first; });
    QString text = same ? Picture::durationText(first) : QString();
    double seconds = 0;
    for (;;) {
        if (!m_dialogs.askText(QStringLiteral("Set Duration"), durationPrompt(int(rows.size())), text))
            return;
        if (Picture::parseDuration(text, seconds))
            break;
        m_dialogs.messageBox(durationRangeMessage(), QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    }
    // The rows may have changed while the question was open (a folder read ends): the selection holds now.
    const QList<int> chosen = m_list->selectedRows();
    if (busy() || chosen.isEmpty())
        return;
    const ListHistory::Edit edit(*m_history, QStringLiteral("Set Duration"));
    m_list->setDuration(chosen, seconds);
}
