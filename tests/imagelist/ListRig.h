// SPDX-License-Identifier: MIT
#pragma once

// A list control with its controller, a scripted dialog seam, a settings file and a stand-in window, all
// in a temporary folder: the list as the window uses it, without the window.

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "FakeDialogs.h"
#include "ListTestSupport.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "platform/SettingsStore.h"

struct ListRig
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    RecordingReporter errors;
    FakeListHost host;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ImageListView> view;
    std::unique_ptr<ImageListController> controller;

    // prepare runs before the controller is made (it reads the program folder on construction).
    explicit ListRig(const std::function<void(const QString& programFolder)>& prepare = {})
    {
        host.folder = dir.path() + QStringLiteral("/program");
        QDir().mkpath(host.folder);
        if (prepare)
            prepare(host.folder);
        settings = std::make_unique<SettingsStore>(dir.path() + QStringLiteral("/settings.ini"));
        view = std::make_unique<ImageListView>();
        view->setUpColumn();
        controller = std::make_unique<ImageListController>(*view, dialogs, *settings, errors, host);
    }

    // Waits (generously: the machine may be loaded) until the controller's folder reads have ended.
    bool scansEnded()
    {
        return QTest::qWaitFor([this] { return !controller->scanning(); }, 60000);
    }

    QString files() const { return dir.path() + QStringLiteral("/files"); }
    PictureList& list() const { return controller->list(); }
    QStringList rows() const { return list().paths(); }
    ListHistory& history() { return controller->history(); }
    void setRows(const QStringList& rows)
    {
        list().clear();
        list().append(rows);
    }

    // Shows the list at a fixed size so rows have places on screen.
    void show()
    {
        view->resize(460, 170);
        view->show();
        QApplication::processEvents();
    }

    QPoint rowCentre(int row) const { return view->rowRect(row).center(); }

    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* target = view->viewport();
        QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void press(const QPoint& pos) { mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
    void moveHeld(const QPoint& pos) { mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(const QPoint& pos) { mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton); }
    // Through the platform, as a user's mouse: QTest's events on the list's window, the button held between them.
    QPoint inWindow(const QPoint& viewportPos) const { return view->viewport()->mapTo(view->window(), viewportPos); }
    void pointerDown(const QPoint& pos)
    {
        QTest::mousePress(view->window()->windowHandle(), Qt::LeftButton, {}, inWindow(pos));
    }
    void pointerTo(const QPoint& pos) { QTest::mouseMove(view->window()->windowHandle(), inWindow(pos)); }
    void pointerUp(const QPoint& pos)
    {
        QTest::mouseRelease(view->window()->windowHandle(), Qt::LeftButton, {}, inWindow(pos));
    }
    void doubleClick(const QPoint& pos)
    {
        press(pos);
        release(pos);
        mouse(QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        release(pos);
    }
};
