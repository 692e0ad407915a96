#include "ImageListController.h"

#include "ImageListView.h"

ImageListController::ImageListController(ImageListView& view, Dialogs& dialogs, SettingsStore& settings,
                                         ErrorReporter& errors, ListHost& host, QObject* parent)
    : QObject(parent), m_view(view), m_dialogs(dialogs), m_settings(settings), m_errors(errors), m_host(host)
{
}

// Placeholders until the list operations land.
void ImageListController::addImageFiles() {}
void ImageListController::addFolder() {}
void ImageListController::moveUp() {}
void ImageListController::moveDown() {}
void ImageListController::clearList()
{
    m_view.clearAll();
}
void ImageListController::loadSampleFiles() {}
void ImageListController::recordSampleFiles() {}
