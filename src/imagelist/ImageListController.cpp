// SPDX-License-Identifier: MIT
#include "imagelist/ImageListController.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QUrl>

#include <optional>

#include "core/ErrorReport.h"
#include "core/Paths.h"
#include "folders/FolderScan.h"
#include "folders/FolderWalk.h"
#include "folders/NameScreening.h"
#include "folders/PictureKinds.h"
#include "folders/SampleFiles.h"
#include "imagelist/ImageListView.h"
#include "imagelist/ListContextMenu.h"
#include "imagelist/ListHost.h"
#include "imagelist/ListOrder.h"
#include "imagelist/ListPresentation.h"
#include "imagelist/ListScan.h"
#include "imagelist/PictureList.h"
#include "imagelist/PointerFile.h"
#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"

namespace {

const QString kLastFolderKey = QStringLiteral("LastFolder");
const QString kOpenTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
// The converter reads every kind of picture by its content; PNG stays the first choice, under its original text. Phones
// and cameras write their names in capitals (IMG_0001.HEIC), and the dialog's patterns may heed case.
QString openFilter()
{
    const QStringList lower = PictureKinds::allPatterns();
    QStringList upper;
    for (const QString& pattern : lower)
        upper.append(pattern.toUpper());
    return QStringLiteral("PNG Files(*.png);;All pictures (%1 %2)")
        .arg(lower.join(QLatin1Char(' ')), upper.join(QLatin1Char(' ')));
}
const QString kFolderPrompt = QStringLiteral("Please select folder:");
// The list's paths as the window left them, a JSON array of texts.
const QString kListKey = QStringLiteral("ListFiles");
// How many of the pictures gone since the last start the message names; the rest are counted.
constexpr qsizetype kMissingNamed = 10;

// The open-file dialog hands its choice over as one text of at most this many characters.
constexpr qsizetype kMaxDialogResult = 30000;

// The length of that text: the path alone for one file; for several, their folder, then a NUL and a
// name per file (a file from elsewhere counts with its whole path).
qsizetype dialogResultLength(const QStringList& picked)
{
    if (picked.size() == 1)
        return picked.first().size();
    const QString folder = QFileInfo(picked.first()).path();
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    qsizetype length = folder.size();
    for (const QString& path : picked)
        length += 1 + (path.startsWith(prefix) ? path.size() - prefix.size() : path.size());
    return length;
}

// The controller's list, shown by the view from the start (the look and the menu work on the view's selection).
PictureList* shownList(ImageListView& view, QObject* owner)
{
    auto* list = new PictureList(owner);
    view.setList(*list);
    return list;
}

} // namespace

ImageListController::ImageListController(ImageListView& view, Dialogs& dialogs, SettingsStore& settings,
                                         ErrorReporter& errors, ListHost& host, QObject* parent)
    : QObject(parent), m_view(view), m_list(shownList(view, this)), m_dialogs(dialogs), m_settings(settings),
      m_errors(errors), m_host(host), m_history(new ListHistory(*m_list, this)),
      m_presentation(new ListPresentation(view, settings, this)),
      m_contextMenu(new ListContextMenu(view, *this, *m_presentation, this))
{
    // Undo and redo bring the rows they put back into view.
    connect(m_history, &ListHistory::shown, &m_view, &ImageListView::scrollToRow);
    const std::optional<QCursor> drag =
        loadPointerFile(m_host.programFolder() + QStringLiteral("/drag.ico"), qApp->devicePixelRatio());
    m_view.setDragCursor(drag.value_or(QCursor(Qt::ClosedHandCursor)));

    connect(&m_view, &ImageListView::deleteKeyPressed, this, [this] { removeSelected(SelectAfter::Next); });
    connect(&m_view, &ImageListView::listDoubleClicked, this, [this] { removeSelected(SelectAfter::Nothing); });
    connect(&m_view, &ImageListView::pathsDropped, this, &ImageListController::dropPaths);
    connect(&m_view, &ImageListView::rowsDragged, this, &ImageListController::moveRows);
    connect(&m_view, &ImageListView::pointerMoved, this, [this] {
        const MousePointer pointer = m_host.pointer();
        if (pointer != MousePointer::Busy && pointer != MousePointer::Normal)
            m_host.setPointer(MousePointer::Normal);
    });
    makeDurationAction();
}

ImageListController::~ImageListController()
{
    stopScans();
}

QString ImageListController::tooManyFilesMessage()
{
    return QStringLiteral("You've selected too many files to add.\n\nPlease try adding via the \"Add All\" button.");
}

QString ImageListController::sampleQuestion()
{
    return QStringLiteral("Would you like this software to open the folder where these sample files are stored (so "
                          "that you can view them before working with them)?");
}

// A run, or a folder read of this controller's own.
bool ImageListController::busy() const
{
    return m_host.runInProgress() || scanning();
}

void ImageListController::setScanning(bool scanning)
{
    m_host.setPointer(scanning ? MousePointer::Busy : MousePointer::Normal);
}

void ImageListController::addRows(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (m_insertAt < 0) {
        m_list->append(paths);
        m_view.scrollToRow(m_list->count() - 1);
        return;
    }
    const int at = qMin(m_insertAt, m_list->count());
    m_list->insert(at, paths);
    m_insertAt = at + int(paths.size());
    m_view.scrollToRow(m_insertAt - 1);
}

void ImageListController::addImageFiles()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton1_Click")));
    const ListHistory::Edit edit(*m_history, QStringLiteral("Add Image Files"));
    QStringList picked;
    trap.line(100, [&] { picked = m_dialogs.openFiles(kOpenTitle, openFilter(), QString()); });
    if (!picked.isEmpty()) {
        if (dialogResultLength(picked) > kMaxDialogResult) {
            m_dialogs.messageBox(tooManyFilesMessage(), QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
            return;
        }
        trap.line(102, [&] {
            if (picked.size() == 1) {
                addRows(picked);
                return;
            }
            QStringList paths;
            paths.reserve(picked.size());
            for (const QString& path : std::as_const(picked))
                paths.append(Paths::collapseSlashes(path));
            addRows(paths);
        });
    }
    trap.line(104, [&] { screenUnsupportedNames(); });
}

void ImageListController::addFolder()
{
    const QString location = ErrorReport::windowLocation(QStringLiteral("PushButton5_Click"));
    ErrorTrap trap(m_errors, location);
    QString lastFolder;
    trap.line(100, [&] { lastFolder = m_settings.value(kLastFolderKey, QString()); });
    QString chosen;
    trap.line(102, [&] { chosen = m_dialogs.pickFolder(kFolderPrompt, lastFolder); });
    if (chosen.isEmpty())
        return;
    trap.line(104, [&] { m_settings.save(kLastFolderKey, chosen); });
    startScan({{chosen}, QStringLiteral("*.png"), QStringLiteral("Add Folder"), -1, location, 108, true});
}

void ImageListController::openPaths(const QStringList& paths)
{
    // During a run the pointer and the rows already listed belong to the run: the paths are appended, without
    // the pointer change and without the screening, which could take rows away under it.
    const bool duringRun = m_host.runInProgress();
    startScan({paths, QStringLiteral("*.png"), QStringLiteral("Add"), -1,
               ErrorReport::windowLocation(QStringLiteral("OpenPaths")), 102, !duringRun});
}

void ImageListController::dropPaths(const QStringList& paths, int row)
{
    // A drop has no report of its own in the window; a failure ends this drop, and the rows it had
    // added stay.
    startScan({paths, QStringLiteral("*.*"), QStringLiteral("Drop"), row,
               ErrorReport::windowLocation(QStringLiteral("ListView1_OLEDragDrop")), 100, false});
}

void ImageListController::screenUnsupportedNames(const QSet<QString>& seenJustNow)
{
    if (m_list->isEmpty())
        return;
    const NameScreening::Result result = NameScreening::screen(m_list->paths(), seenJustNow);
    if (result.badPositions.isEmpty())
        return;
    const ListHistory::Edit edit(*m_history, QStringLiteral("Remove"));
    QList<int> bad;
    bad.reserve(result.badPositions.size());
    for (int position : result.badPositions)
        bad.append(position - 1); // the screening counts the rows from 1, as its messages do
    m_list->remove(bad);
    m_dialogs.messageBox(result.message, QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
}

bool ImageListController::contains(const QString& text) const
{
    return m_list->contains(text);
}

void ImageListController::moveUp()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton3_Click")));
    if (busy() || m_list->isEmpty())
        return;
    trap.line(100, [&] { moveSelected(-1); });
    trap.line(102, [&] { m_view.setFocus(); });
}

void ImageListController::moveDown()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton6_Click")));
    if (busy() || m_list->isEmpty())
        return;
    trap.line(100, [&] { moveSelected(1); });
    trap.line(102, [&] { m_view.setFocus(); });
}

// The selected rows go one place; they stay selected, and the one that leads the way is scrolled into view, so
// the button or key can be pressed again.
void ImageListController::moveSelected(int step)
{
    const QList<int> selected = m_list->selectedRows();
    if (selected.isEmpty())
        return;
    const ListHistory::Edit edit(*m_history, step < 0 ? QStringLiteral("Move Up") : QStringLiteral("Move Down"));
    const ListOrder::Moved moved = ListOrder::stepSelection(m_list->pictures(), selected, step);
    if (moved.selected == selected)
        return;
    const int current = m_list->currentRow();
    m_list->setPictures(moved.rows);
    m_list->select(moved.selected);
    // The current row (where Shift extends the selection from) travels with its picture.
    const qsizetype held = selected.indexOf(current);
    if (held >= 0)
        m_list->setCurrent(moved.selected.at(held));
    m_view.scrollToRow(step < 0 ? moved.selected.first() : moved.selected.last());
}

void ImageListController::removeSelected(SelectAfter after)
{
    if (busy() || m_list->isEmpty())
        return;
    const QList<int> selected = m_list->selectedRows();
    if (selected.isEmpty())
        return;
    const ListHistory::Edit edit(*m_history, QStringLiteral("Remove"));
    m_list->remove(selected);
    // The list would move the selection on by itself; what follows is chosen here. From the keyboard the
    // row after the first removed one (or the new last one) is selected, so Delete can be pressed again; the
    // double-click, aimed at one entry, leaves nothing selected.
    m_list->clearSelection();
    if (after == SelectAfter::Next && !m_list->isEmpty()) {
        const int next = qMin(selected.first(), m_list->count() - 1);
        m_list->selectOnly(next);
        m_view.scrollToRow(next);
    }
}

// A drag is a move: the rows go where they were let go, together and in their order, and every other row keeps its
// order. One inside an open edit (a folder still being read) belongs to that edit.
void ImageListController::moveRows(const QList<int>& rows, int held, int gap)
{
    const ListHistory::Edit edit(*m_history, QStringLiteral("Move"));
    const ListOrder::Moved moved = ListOrder::moveSelectionTo(m_list->pictures(), rows, gap);
    if (moved.selected.isEmpty())
        return;
    m_list->setPictures(moved.rows);
    m_list->select(moved.selected);
    const qsizetype at = rows.indexOf(held);
    const int landed = moved.selected.at(at >= 0 ? at : 0);
    m_list->setCurrent(landed);
    m_view.scrollToRow(landed);
}

void ImageListController::addRemoveAction(QMenu& menu)
{
    QAction* remove = menu.addAction(QStringLiteral("Remove"), this, [this] { removeSelected(SelectAfter::Next); });
    remove->setObjectName(QStringLiteral("removeAction"));
    remove->setEnabled(!busy() && m_list->firstSelected() >= 0);
}

void ImageListController::clearList()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton7_Click")));
    if (busy())
        return;
    const ListHistory::Edit edit(*m_history, QStringLiteral("Clear List"));
    trap.line(100, [&] { m_list->clear(); });
}

void ImageListController::applyOrder(const QStringList& paths, const QString& what)
{
    if (busy() || paths == m_list->paths())
        return;
    // Each picture goes with its own attributes and its selection: the n-th copy of a path before is the n-th copy
    // in the new order.
    const QList<Picture>& before = m_list->pictures();
    const QList<int> selected = m_list->selectedRows();
    QHash<QString, QList<int>> copies; // the rows of each path, in order
    for (int i = 0; i < before.size(); ++i)
        copies[before.at(i).path].append(i);
    QHash<QString, qsizetype> seen;
    QList<Picture> rows;
    QList<int> selectedAfter;
    for (int i = 0; i < paths.size(); ++i) {
        const QList<int>& places = copies.value(paths.at(i));
        const qsizetype n = seen[paths.at(i)]++;
        if (n >= places.size()) {
            rows.append({paths.at(i)});
            continue;
        }
        rows.append(before.at(places.at(n)));
        if (selected.contains(places.at(n)))
            selectedAfter.append(i);
    }
    const ListHistory::Edit edit(*m_history, what);
    m_list->setPictures(rows);
    m_list->select(selectedAfter);
    m_view.scrollToRow(selectedAfter.isEmpty() ? 0 : selectedAfter.first());
}

void ImageListController::undo()
{
    if (!busy())
        m_history->undo();
}

void ImageListController::redo()
{
    if (!busy())
        m_history->redo();
}

QString ImageListController::missingPicturesMessage(const QStringList& missing)
{
    QString text =
        missing.size() == 1
            ? QStringLiteral("1 picture of the last list is gone and was left out:\n")
            : QStringLiteral("%1 pictures of the last list are gone and were left out:\n").arg(missing.size());
    for (qsizetype i = 0; i < missing.size() && i < kMissingNamed; ++i)
        text += QLatin1Char('\n') + missing.at(i);
    if (missing.size() > kMissingNamed)
        text += QStringLiteral("\n... and %1 more").arg(missing.size() - kMissingNamed);
    return text;
}

void ImageListController::saveList()
{
    // A picture with a time of its own is kept with it; the others as their path alone, as lists always were.
    QJsonArray rows;
    for (const Picture& picture : m_list->pictures())
        rows.append(picture.duration > 0 ? QJsonValue(QJsonObject{{QStringLiteral("path"), picture.path},
                                                                  {QStringLiteral("duration"), picture.duration}})
                                         : QJsonValue(picture.path));
    m_settings.save(kListKey, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
}

// The list of the last session comes back as it was left, before anything else joins it; it is not an edit to
// undo. A picture gone since (deleted, moved, on a drive not mounted now) is left out.
void ImageListController::restoreList()
{
    const QJsonArray stored = QJsonDocument::fromJson(m_settings.value(kListKey, QString()).toUtf8()).array();
    QList<Picture> kept;
    QStringList missing;
    for (const QJsonValue& value : stored) {
        Picture picture{value.isObject() ? value[QStringLiteral("path")].toString() : value.toString()};
        double seconds = 0;
        if (Picture::parseDuration(Picture::durationText(value[QStringLiteral("duration")].toDouble()), seconds))
            picture.duration = seconds;
        if (picture.path.isEmpty())
            continue;
        if (Paths::fileExists(picture.path))
            kept.append(picture);
        else
            missing.append(picture.path);
    }
    m_list->insertPictures(m_list->count(), kept);
    if (!missing.isEmpty())
        m_dialogs.messageBox(missingPicturesMessage(missing), QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
}

void ImageListController::recordSampleFiles()
{
    if (!m_settings.value(SampleFiles::kSettingKey, QString()).isEmpty())
        return;
    const QString plain = SampleFiles::sampleListText(m_host.programFolder());
    m_settings.save(SampleFiles::kSettingKey, SampleFiles::scrambleText(plain, SampleFiles::kScrambleKey));
}

void ImageListController::loadSampleFiles()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton8_Click")));
    trap.line(100, [&] {
        const QString stored = m_settings.value(SampleFiles::kSettingKey, QStringLiteral("False"));
        const QString plain = SampleFiles::unscrambleText(stored, SampleFiles::kScrambleKey);
        const ListHistory::Edit edit(*m_history, QStringLiteral("Load Sample Files"));
        for (const QString& path : SampleFiles::samplePaths(plain)) {
            if (Paths::fileExists(path) && !contains(path))
                addRows({path});
        }
        const Dialogs::Answer answer =
            m_dialogs.messageBox(sampleQuestion(), QString(), Dialogs::Buttons::YesNo, Dialogs::Icon::None);
        if (answer == Dialogs::Answer::Yes)
            m_dialogs.openUrl(
                QUrl::fromLocalFile(SampleFiles::sampleFolder(m_host.programFolder()) + QLatin1Char('/')));
    });
}
