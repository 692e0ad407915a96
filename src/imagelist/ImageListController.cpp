// SPDX-License-Identifier: MIT
#include "imagelist/ImageListController.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "core/ErrorReport.h"
#include "core/Paths.h"
#include "folders/FolderScan.h"
#include "folders/FolderWalk.h"
#include "folders/NameScreening.h"
#include "folders/SampleFiles.h"
#include "imagelist/ImageListView.h"
#include "imagelist/ListHost.h"
#include "imagelist/PointerFile.h"
#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"

namespace {

const QString kLastFolderKey = QStringLiteral("LastFolder");
const QString kOpenTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
// The converter reads every kind below by its content; PNG stays the first choice, under its original text. Phones
// and cameras write their names in capitals (IMG_0001.HEIC), and the dialog's patterns may heed case.
const QString kOpenFilter = QStringLiteral(
    "PNG Files(*.png);;All pictures (*.png *.jpg *.jpeg *.bmp *.heic *.heif *.avif *.webp *.tif *.tiff *.PNG *.JPG "
    "*.JPEG *.BMP *.HEIC *.HEIF *.AVIF *.WEBP *.TIF *.TIFF)");
const QString kFolderPrompt = QStringLiteral("Please select folder:");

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
    : QObject(parent), m_view(view), m_dialogs(dialogs), m_settings(settings), m_errors(errors), m_host(host)
{
    const std::optional<QCursor> drag =
        loadPointerFile(m_host.programFolder() + QStringLiteral("/drag.ico"), qApp->devicePixelRatio());
    m_view.setDragCursor(drag.value_or(QCursor(Qt::ClosedHandCursor)));

    connect(&m_view, &ImageListView::deleteKeyPressed, this, [this] { removeSelected(SelectAfter::Next); });
    connect(&m_view, &ImageListView::listDoubleClicked, this, [this] { removeSelected(SelectAfter::Nothing); });
    connect(&m_view, &ImageListView::pathsDropped, this, &ImageListController::dropPaths);
    connect(&m_view, &ImageListView::pointerMoved, this, [this] {
        const WindowPointer pointer = m_host.pointer();
        if (pointer != WindowPointer::Busy && pointer != WindowPointer::Normal)
            m_host.setPointer(WindowPointer::Normal);
    });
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

// A run, or a scan of this controller's own that lets the window handle input meanwhile.
bool ImageListController::busy() const
{
    return m_host.runInProgress() || m_scanning;
}

void ImageListController::setScanning(bool scanning)
{
    m_scanning = scanning;
    m_host.setPointer(scanning ? WindowPointer::Busy : WindowPointer::Normal);
}

void ImageListController::yieldIfDue(QElapsedTimer& sinceYield, QStringList& pending)
{
    if (sinceYield.isValid() && sinceYield.elapsed() < m_yieldInterval)
        return;
    m_view.appendMany(pending);
    pending.clear();
    m_host.yield();
    sinceYield.start();
}

QSet<QString> ImageListController::appendTree(const QString& folder, const QString& pattern)
{
    QElapsedTimer sinceYield;
    QStringList pending;
    QSet<QString> visible;
    Folders::ScanHooks hooks;
    hooks.reporter = &m_errors;
    hooks.yield = [&] { yieldIfDue(sinceYield, pending); };
    const auto sink = [&](const QStringList& paths) {
        pending.append(paths);
        visible.unite(NameScreening::seenByScan(paths));
    };
    try {
        FolderScan::collectFiles(folder, pattern, hooks, sink);
    } catch (...) {
        m_view.appendMany(pending); // what was found stays listed
        throw;
    }
    m_view.appendMany(pending);
    return visible;
}

void ImageListController::addImageFiles()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton1_Click")));
    QStringList picked;
    trap.line(100, [&] { picked = m_dialogs.openFiles(kOpenTitle, kOpenFilter, QString()); });
    if (!picked.isEmpty()) {
        if (dialogResultLength(picked) > kMaxDialogResult) {
            m_dialogs.messageBox(tooManyFilesMessage(), QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
            return;
        }
        trap.line(102, [&] {
            if (picked.size() == 1) {
                m_view.append(picked.first());
                return;
            }
            QStringList paths;
            paths.reserve(picked.size());
            for (const QString& path : std::as_const(picked))
                paths.append(Paths::collapseSlashes(path));
            m_view.appendMany(paths);
        });
    }
    trap.line(104, [&] { screenUnsupportedNames(); });
}

void ImageListController::addFolder()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton5_Click")));
    QString lastFolder;
    trap.line(100, [&] { lastFolder = m_settings.value(kLastFolderKey, QString()); });
    QString chosen;
    trap.line(102, [&] { chosen = m_dialogs.pickFolder(kFolderPrompt, lastFolder); });
    if (chosen.isEmpty())
        return;
    trap.line(104, [&] { m_settings.save(kLastFolderKey, chosen); });
    trap.line(106, [&] { setScanning(true); });
    QSet<QString> seenJustNow;
    trap.line(108, [&] { seenJustNow = appendTree(chosen, QStringLiteral("*.png")); });
    trap.line(110, [&] { setScanning(false); });
    trap.line(112, [&] { screenUnsupportedNames(seenJustNow); });
}

void ImageListController::openPaths(const QStringList& paths)
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("OpenPaths")));
    // During a run the pointer and the rows already listed belong to the run: the paths are appended, without
    // the pointer change and without the screening, which could take rows away under it.
    const bool duringRun = busy();
    QSet<QString> seenJustNow;
    if (!duringRun)
        trap.line(100, [&] { setScanning(true); });
    trap.line(102, [&] { seenJustNow = appendPaths(paths, QStringLiteral("*.png")); });
    if (duringRun)
        return;
    trap.line(104, [&] { setScanning(false); });
    trap.line(106, [&] { screenUnsupportedNames(seenJustNow); });
}

void ImageListController::dropPaths(const QStringList& paths)
{
    // A drop has no report of its own in the window; a failure ends this drop, and the rows it had
    // appended stay.
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("ListView1_OLEDragDrop")));
    trap.line(100, [&] { appendPaths(paths, QStringLiteral("*.*")); });
}

// Folders by their tree's pictures matching pattern, anything else as it is. Returns what appendTree saw.
QSet<QString> ImageListController::appendPaths(const QStringList& paths, const QString& pattern)
{
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (Paths::folderExists(path))
            seen.unite(appendTree(path, pattern));
        else
            m_view.append(path);
    }
    return seen;
}

void ImageListController::screenUnsupportedNames(const QSet<QString>& seenJustNow)
{
    if (m_view.count() == 0)
        return;
    const NameScreening::Result result = NameScreening::screen(m_view.texts(), seenJustNow);
    if (result.badPositions.isEmpty())
        return;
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
    trap.line(100, [&] {
        const int i = m_view.selectedRow();
        if (i >= 2) {
            m_view.insertAt(i - 1, m_view.textAt(i));
            m_view.removeAt(i + 1);
            m_view.selectRow(i - 1);
            m_view.scrollToRow(i - 1);
        }
    });
    trap.line(102, [&] { m_view.setFocus(); });
}

void ImageListController::moveDown()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton6_Click")));
    if (busy() || m_view.count() == 0)
        return;
    trap.line(100, [&] {
        const int i = m_view.selectedRow();
        const int n = m_view.count();
        if (i >= 1 && i < n) {
            m_view.insertAt(i + 2, m_view.textAt(i));
            m_view.removeAt(i);
            m_view.selectRow(i + 1);
            m_view.scrollToRow(i + 1);
        }
    });
    trap.line(102, [&] { m_view.setFocus(); });
}

void ImageListController::removeSelected(SelectAfter after)
{
    if (busy() || m_view.count() == 0)
        return;
    const int i = m_view.selectedRow();
    if (i == 0)
        return;
    m_view.removeAt(i);
    // The list would move the selection on by itself; what follows is chosen here. From the keyboard the
    // next row (or the new last one) is selected, so Delete can be pressed again; the double-click, aimed at
    // one entry, leaves nothing selected.
    m_view.clearSelection();
    if (after == SelectAfter::Next && m_view.count() > 0) {
        const int next = qMin(i, m_view.count());
        m_view.selectRow(next);
        m_view.scrollToRow(next);
    }
}

void ImageListController::clearList()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton7_Click")));
    if (busy())
        return;
    trap.line(100, [&] { m_view.clearAll(); });
}

void ImageListController::recordSampleFiles()
{
    if (!m_settings.value(SampleFiles::kSettingKey, QString()).isEmpty())
        return;
    QElapsedTimer sinceYield;
    QStringList none;
    const QString plain = SampleFiles::sampleListText(m_host.programFolder());
    m_settings.save(SampleFiles::kSettingKey,
                    SampleFiles::scrambleText(plain, SampleFiles::kScrambleKey, [&] { yieldIfDue(sinceYield, none); }));
}

void ImageListController::loadSampleFiles()
{
    ErrorTrap trap(m_errors, ErrorReport::windowLocation(QStringLiteral("PushButton8_Click")));
    trap.line(100, [&] {
        QElapsedTimer sinceYield;
        QStringList none;
        const QString stored = m_settings.value(SampleFiles::kSettingKey, QStringLiteral("False"));
        const QString plain =
            SampleFiles::unscrambleText(stored, SampleFiles::kScrambleKey, [&] { yieldIfDue(sinceYield, none); });
        for (const QString& path : SampleFiles::samplePaths(plain)) {
            if (Paths::fileExists(path) && !contains(path))
                m_view.append(path);
        }
        const Dialogs::Answer answer =
            m_dialogs.messageBox(sampleQuestion(), QString(), Dialogs::Buttons::YesNo, Dialogs::Icon::None);
        if (answer == Dialogs::Answer::Yes)
            m_dialogs.openUrl(
                QUrl::fromLocalFile(SampleFiles::sampleFolder(m_host.programFolder()) + QLatin1Char('/')));
    });
}
