// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class ImageListView;
class PicturePopup;
class PreviewWindow;
class QAbstractItemDelegate;
class QAction;
class QMenu;
class SettingsStore;
class ThumbnailDelegate;
class ThumbnailProvider;

// How the list shows its rows: the paths (the list's own look, the default) or each picture's thumbnail with its
// name. Only the drawing changes: the rows, their order, the selection and every way of editing them are the list's
// own in both. The look is switched by the checkable "Thumbnails" item of the list's context menu or Ctrl+T anywhere
// in the window, and kept in the settings.
//
// In the thumbnail look, the pointer resting on a row shows a larger picture with its path and pixel size (a
// PicturePopup, in place of the row's tip). In either look, Space on the list or the menu's "Preview" opens the
// current picture in a PreviewWindow, which follows the list's current row.
//
// The list must outlive it: the window deletes the list's controller, which owns it, before the list.
//
// The thumbnails come from a ThumbnailProvider made when they are first shown: the rows being painted ask for theirs,
// a scroll drops the requests of rows that went out of view, and each thumbnail that arrives repaints the list.
class ListPresentation : public QObject
{
    Q_OBJECT
public:
    enum class Look { Paths, Thumbnails };

    ListPresentation(ImageListView& view, SettingsStore& settings, QObject* parent = nullptr);
    ~ListPresentation() override;

    Look look() const { return m_look; }
    // Shows the rows this way and keeps the choice in the settings.
    void setLook(Look look);

    QAction* thumbnailsAction() const { return m_thumbnailsAction; }
    QAction* previewAction() const { return m_previewAction; }
    // The items of the list's context menu that choose how the list looks.
    void addViewItems(QMenu& menu) const;

    // The thumbnails' source; made on first use.
    ThumbnailProvider& provider();

    // Opens the preview of the current row (the first selected one when none is current); nothing when no row is.
    void showPreview();
    // The preview window and the hover popup once they were first shown, otherwise null.
    PreviewWindow* previewWindow() const;
    PicturePopup* popup() const;

    static const QString kSettingKey;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(Look look);
    bool showPopup(const QPoint& viewportPos, const QPoint& globalPos);
    void hidePopup();
    void stepPreview(int step);
    void followCurrentRow();

    ImageListView& m_view;
    // Compared with the watched object only: it receives events (a hide) while the list is going down.
    QPointer<QWidget> m_viewport;
    SettingsStore& m_settings;
    Look m_look = Look::Paths;
    QAction* m_thumbnailsAction;
    QAction* m_previewAction;
    QPointer<QAbstractItemDelegate> m_pathsDelegate;
    std::unique_ptr<ThumbnailProvider> m_provider;
    ThumbnailDelegate* m_thumbnailDelegate = nullptr;
    QPointer<PicturePopup> m_popup;
    QPointer<PreviewWindow> m_preview;
};
