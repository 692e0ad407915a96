// SPDX-License-Identifier: MIT
#include "imagelist/ListPresentation.h"

#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "imagelist/PicturePopup.h"
#include "imagelist/PreviewWindow.h"
#include "imagelist/ThumbnailDelegate.h"
#include "platform/SettingsStore.h"
#include "thumbnails/ThumbnailProvider.h"

namespace {

const QString kThumbnailsText = QStringLiteral("Thumbnails");
const QString kPathsText = QStringLiteral("Paths");

} // namespace

const QString ListPresentation::kSettingKey = QStringLiteral("ListShows");

ListPresentation::ListPresentation(ImageListView& view, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_view(view), m_viewport(view.viewport()), m_settings(settings),
      m_thumbnailsAction(new QAction(kThumbnailsText, this)),
      m_previewAction(new QAction(QStringLiteral("Preview"), this)), m_pathsDelegate(view.itemDelegate())
{
    m_thumbnailsAction->setObjectName(QStringLiteral("thumbnailsAction"));
    m_thumbnailsAction->setCheckable(true);
    m_thumbnailsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // Anywhere in the window, as the other keys of the list are.
    m_thumbnailsAction->setShortcutContext(Qt::WindowShortcut);
    m_view.addAction(m_thumbnailsAction);
    connect(m_thumbnailsAction, &QAction::triggered, this,
            [this](bool checked) { setLook(checked ? Look::Thumbnails : Look::Paths); });

    m_previewAction->setObjectName(QStringLiteral("previewAction"));
    m_previewAction->setShortcut(QKeySequence(Qt::Key_Space));
    // Space elsewhere presses the button that has the focus.
    m_previewAction->setShortcutContext(Qt::WidgetShortcut);
    m_view.addAction(m_previewAction);
    connect(m_previewAction, &QAction::triggered, this, &ListPresentation::showPreview);
    m_view.viewport()->installEventFilter(this);
    connect(m_view.selectionModel(), &QItemSelectionModel::currentChanged, this, &ListPresentation::followCurrentRow);

    // A row scrolled out of view no longer needs its thumbnail; the rows now in view ask again as they are painted.
    connect(m_view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        hidePopup();
        if (m_provider)
            m_provider->dropPending();
    });

    if (m_settings.value(kSettingKey, kPathsText).compare(kThumbnailsText, Qt::CaseInsensitive) == 0)
        apply(Look::Thumbnails);
}

ListPresentation::~ListPresentation()
{
    // Both hold on to the provider.
    delete m_preview;
    delete m_popup;
    // The delegate asks the provider while it paints: it goes first.
    if (m_look == Look::Thumbnails && m_pathsDelegate)
        m_view.setItemDelegate(m_pathsDelegate);
    delete m_thumbnailDelegate;
}

ThumbnailProvider& ListPresentation::provider()
{
    if (!m_provider) {
        m_provider = std::make_unique<ThumbnailProvider>();
        // One update of the viewport: Qt gathers the many that arrive together into one repaint of the rows in view.
        connect(m_provider.get(), &ThumbnailProvider::thumbnailReady, &m_view, [this] { m_view.viewport()->update(); });
    }
    return *m_provider;
}

void ListPresentation::setLook(Look look)
{
    apply(look);
    m_settings.save(kSettingKey, look == Look::Thumbnails ? kThumbnailsText : kPathsText);
}

void ListPresentation::apply(Look look)
{
    m_look = look;
    m_thumbnailsAction->setChecked(look == Look::Thumbnails);
    m_view.setThumbnailLook(look == Look::Thumbnails);
    if (look == Look::Thumbnails) {
        if (!m_thumbnailDelegate)
            m_thumbnailDelegate = new ThumbnailDelegate(provider());
        m_view.setItemDelegate(m_thumbnailDelegate);
    } else {
        hidePopup();
        m_view.setItemDelegate(m_pathsDelegate);
        if (m_provider)
            m_provider->dropPending();
    }
    // The rows take the new height at once; the current row stays in view.
    m_view.doItemsLayout();
    if (m_view.currentIndex().isValid())
        m_view.scrollTo(m_view.currentIndex());
}

void ListPresentation::addViewItems(QMenu& menu) const
{
    menu.addAction(m_thumbnailsAction);
    m_previewAction->setEnabled(m_view.currentIndex().isValid() || m_view.list()->firstSelected() >= 0);
    menu.addAction(m_previewAction);
}

bool ListPresentation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewport.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        return showPopup(help->pos(), help->globalPos());
    }
    case QEvent::MouseMove:
        // Another row, or none, under the pointer: the popup was for the one it left.
        if (m_popup && m_popup->isVisible() &&
            m_view.list()->path(m_view.rowAt(static_cast<QMouseEvent*>(event)->position().toPoint())) !=
                m_popup->path())
            hidePopup();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Hide:
        hidePopup();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Over a row of the thumbnail look, the popup in place of the row's tip; elsewhere the list's own tips.
bool ListPresentation::showPopup(const QPoint& viewportPos, const QPoint& globalPos)
{
    const int row = m_view.rowAt(viewportPos);
    if (m_look != Look::Thumbnails || row < 0) {
        hidePopup();
        return false;
    }
    if (!m_popup)
        m_popup = new PicturePopup(provider(), &m_view);
    m_popup->showFor(m_view.list()->path(row), globalPos);
    return true;
}

void ListPresentation::hidePopup()
{
    if (m_popup)
        m_popup->hide();
}

PreviewWindow* ListPresentation::previewWindow() const
{
    return m_preview;
}

PicturePopup* ListPresentation::popup() const
{
    return m_popup;
}

void ListPresentation::showPreview()
{
    const int row = m_view.currentIndex().isValid() ? m_view.currentIndex().row() : m_view.list()->firstSelected();
    if (row < 0)
        return;
    hidePopup();
    if (!m_preview) {
        // A window of its own, closed with the list's window.
        m_preview = new PreviewWindow(provider(), m_view.window());
        connect(m_preview, &PreviewWindow::stepRequested, this, &ListPresentation::stepPreview);
    }
    m_preview->showPicture(m_view.list()->path(row));
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}

void ListPresentation::stepPreview(int step)
{
    const int row = (m_view.currentIndex().isValid() ? m_view.currentIndex().row() : -1) + step;
    if (row < 0 || row >= m_view.list()->count())
        return;
    m_view.list()->selectOnly(row);
    m_view.scrollToRow(row);
}

void ListPresentation::followCurrentRow()
{
    if (m_preview && m_preview->isVisible() && m_view.currentIndex().isValid())
        m_preview->showPicture(m_view.list()->path(m_view.currentIndex().row()));
}
