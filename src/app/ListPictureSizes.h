// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

// The pixel sizes of the list's pictures, read from their headers on a worker of its own (a folder of 10,000 pictures
// on a network share must not hold up the window) and kept, so that the window can say what "As the largest picture"
// will make while the list changes. Sizes are handed back to the window's thread in batches; changed() follows each.
class ListPictureSizes : public QObject
{
    Q_OBJECT
public:
    explicit ListPictureSizes(QObject* parent = nullptr);
    ~ListPictureSizes() override;

    // The list as it is now; pictures not read yet are read.
    void setPictures(const QStringList& paths);

    // The size of each picture of the list whose header was read (an invalid size for one that cannot be read here),
    // in list order; those not read yet are left out.
    QList<QSize> known() const;
    // The picture with the largest area among those known (the earlier one on equal areas); invalid when none.
    QSize largest() const;
    // Every picture of the list has been read, and every one could be.
    bool complete() const;

signals:
    void changed();

private:
    void readAhead();
    void arrived(const QStringList& paths, const QList<QSize>& sizes);

    QStringList m_paths;
    QHash<QString, QSize> m_sizes; // the window's thread's only
    QThread* m_worker = nullptr;
    std::shared_ptr<std::atomic_bool> m_stop;
};
