// SPDX-License-Identifier: MIT
#include "imagelist/ImageListController.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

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
// The filter the open-file dialog was last left on, so a folder of JPEGs does not look empty at each visit.
const QString kOpenFilterKey = QStringLiteral("OpenFilter");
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

} // namespace

ImageListController::ImageListController(ImageListView& view, Dialogs& dialogs, SettingsStore& settings,
                                         ErrorReporter& errors, ListHost& host, QObject* parent)
    : QObject(parent), m_view(view), m_dialogs(dialogs), m_settings(settings), m_errors(errors), m_host(host),
      m_history(new ListHistory(view, this)), m_presentation(new ListPresentation(view, settings, this)),
      m_contextMenu(new ListContextMenu(view, *this, *m_presentation, this))
{
    const std::optional<QCursor> drag =
        loadPointerFile(m_host.programFolder() + QStringLiteral("/drag.ico"), qApp->devicePixelRatio());
    m_view.setDragCursor(drag.value_or(QCursor(Qt::ClosedHandCursor)));

    connect(&m_view, &ImageListView::deleteKeyPressed, this, [this] { removeSelected(SelectAfter::Next); });
    connect(&m_view, &ImageListView::listDoubleClicked, this, [this] { removeSelected(SelectAfter::Nothing); });
    connect(&m_view, &ImageListView::pathsDropped, this, &ImageListController::dropPaths);
    // A whole drag, however far the rows went, is one step to undo; one inside an open edit (a folder still being
    // read) belongs to that edit.
    connect(&m_view, &ImageListView::rowDragStarted, this, [this] { m_dragBefore = m_history->state(); });
    connect(&m_view, &ImageListView::rowDragFinished, this, [this] {
        if (m_dragBefore && !m_history->editing())
            m_history->record(QStringLiteral("Move"), *m_dragBefore);
        m_dragBefore.reset();
    });
    connect(&m_view, &ImageListView::pointerMoved, this, [this] {
        const WindowPointer pointer = m_host.pointer();
        if (pointer != WindowPointer::Busy && pointer != WindowPointer::Normal)
            m_host.setPointer(WindowPointer::Normal);
    });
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
    m_host.setPointer(scanning ? WindowPointer::Busy : WindowPointer::Normal);
}

void ImageListController::addRows(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (m_insertAt <= 0) {
        m_view.appendMany(paths);
        m_view.scrollToRow(m_view.count());
        return;
    }
    const int at = qMin(m_insertAt, m_view.count() + 1);
    m_view.insertMany(at, paths);
    m_insertAt = at + int(paths.size());
    m_view.scrollToRow(m_insertAt - 1);
}

void ImageListController::addImageFiles()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton1_Click")));
    const ListHistory::Edit edit(*m_history, QStringLiteral("Add Image Files"));
    QStringList picked;
    trap.line(100, [&] {
        QString filter = m_settings.value(kOpenFilterKey, QString());
        picked = m_dialogs.openFiles(kOpenTitle, openFilter(), QString(), &filter);
        if (!filter.isEmpty() && filter != m_settings.value(kOpenFilterKey, QString()))
            m_settings.save(kOpenFilterKey, filter);
    });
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
    startScan({{chosen}, QStringLiteral("*.png"), QStringLiteral("Add Folder"), 0, location, 108, true});
}

void ImageListController::openPaths(const QStringList& paths)
{
    // During a run the pointer and the rows already listed belong to the run: the paths are appended, without
    // the pointer change and without the screening, which could take rows away under it.
    const bool duringRun = m_host.runInProgress();
    startScan({paths, QStringLiteral("*.png"), QStringLiteral("Add"), 0,
               ErrorReport::windowLocation(QStringLiteral("OpenPaths")), 102, !duringRun});
}

void ImageListController::dropPaths(const QStringList& paths, int position)
{
    // A drop has no report of its own in the window; a failure ends this drop, and the rows it had
    // added stay.
    startScan({paths, QStringLiteral("*.*"), QStringLiteral("Drop"), position,
               ErrorReport::windowLocation(QStringLiteral("ListView1_OLEDragDrop")), 100, false});
}

void ImageListController::screenUnsupportedNames(const QSet<QString>& seenJustNow)
{
    if (m_view.count() == 0)
        return;
    const NameScreening::Result result = NameScreening::screen(m_view.texts(), seenJustNow);
    if (result.badPositions.isEmpty())
        return;
    const ListHistory::Edit edit(*m_history, QStringLiteral("Remove"));
    m_view.removePositions(result.badPositions);
    m_dialogs.messageBox(result.message, QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
}

bool ImageListController::contains(const QString& text) const
{
    const int n = m_view.count();
    for (int i = 1; i <= n; ++i) {
        if (m_view.textAt(i) == text)
            return true;
    }
    return false;
}

void ImageListController::moveUp()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton3_Click")));
    if (busy() || m_view.count() == 0)
        return;
    trap.line(100, [&] { moveSelected(-1); });
    trap.line(102, [&] { m_view.setFocus(); });
}

void ImageListController::moveDown()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton6_Click")));
    if (busy() || m_view.count() == 0)
        return;
    trap.line(100, [&] { moveSelected(1); });
    trap.line(102, [&] { m_view.setFocus(); });
}

// The selected rows go one place; they stay selected, and the one that leads the way is scrolled into view, so
// the button or key can be pressed again.
void ImageListController::moveSelected(int step)
{
    const QList<int> selected = m_view.selectedRows();
    if (selected.isEmpty())
        return;
    const ListHistory::Edit edit(*m_history, step < 0 ? QStringLiteral("Move Up") : QStringLiteral("Move Down"));
    const ListOrder::Moved moved = ListOrder::stepSelection(m_view.texts(), selected, step);
    if (moved.selected == selected)
        return;
    const int current = m_view.currentIndex().row() + 1;
    m_view.setRows(moved.rows);
    m_view.selectRows(moved.selected);
    // The current row (where Shift extends the selection from) travels with its picture.
    const qsizetype held = selected.indexOf(current);
    if (held >= 0)
        m_view.setCurrentItem(m_view.topLevelItem(moved.selected.at(held) - 1), 0, QItemSelectionModel::NoUpdate);
    m_view.scrollToRow(step < 0 ? moved.selected.first() : moved.selected.last());
}

void ImageListController::removeSelected(SelectAfter after)
{
    if (busy() || m_view.count() == 0)
        return;
    const QList<int> selected = m_view.selectedRows();
    if (selected.isEmpty())
        return;
    const ListHistory::Edit edit(*m_history, QStringLiteral("Remove"));
    m_view.removePositions(selected);
    // The list would move the selection on by itself; what follows is chosen here. From the keyboard the
    // row after the first removed one (or the new last one) is selected, so Delete can be pressed again; the
    // double-click, aimed at one entry, leaves nothing selected.
    m_view.clearSelection();
    if (after == SelectAfter::Next && m_view.count() > 0) {
        const int next = qMin(selected.first(), m_view.count());
        m_view.selectRow(next);
        m_view.scrollToRow(next);
    }
}

void ImageListController::clearList()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton7_Click")));
    if (busy())
        return;
    const ListHistory::Edit edit(*m_history, QStringLiteral("Clear List"));
    trap.line(100, [&] { m_view.clearAll(); });
}

void ImageListController::applyOrder(const QStringList& rows, const QString& what)
{
    if (busy() || rows == m_view.texts())
        return;
    // The selection goes with its pictures: the n-th selected copy of a path is the n-th copy in the new order.
    const QStringList before = m_view.texts();
    QHash<QString, QList<bool>> chosen;
    const QList<int> selected = m_view.selectedRows();
    for (int i = 0; i < before.size(); ++i)
        chosen[before.at(i)].append(selected.contains(i + 1));
    QHash<QString, qsizetype> seen;
    QList<int> selectedAfter;
    for (int i = 0; i < rows.size(); ++i) {
        const QList<bool>& marks = chosen.value(rows.at(i));
        const qsizetype n = seen[rows.at(i)]++;
        if (n < marks.size() && marks.at(n))
            selectedAfter.append(i + 1);
    }
    const ListHistory::Edit edit(*m_history, what);
    m_view.setRows(rows);
    m_view.selectRows(selectedAfter);
    m_view.scrollToRow(selectedAfter.isEmpty() ? 1 : selectedAfter.first());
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
    m_settings.save(
        kListKey,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(m_view.texts())).toJson(QJsonDocument::Compact)));
}

// The list of the last session comes back as it was left, before anything else joins it; it is not an edit to
// undo. A picture gone since (deleted, moved, on a drive not mounted now) is left out.
void ImageListController::restoreList()
{
    const QJsonArray stored = QJsonDocument::fromJson(m_settings.value(kListKey, QString()).toUtf8()).array();
    QStringList kept;
    QStringList missing;
    for (const QJsonValue& value : stored) {
        const QString path = value.toString();
        if (path.isEmpty())
            continue;
        (Paths::fileExists(path) ? kept : missing).append(path);
    }
    m_view.appendMany(kept);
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
