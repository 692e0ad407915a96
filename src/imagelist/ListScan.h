// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

// One read of paths for the list, on a worker thread of its own: a folder gives its tree's files that match the
// patterns (FolderScan), any other path is taken as it is, in the order given. What it finds reaches the list's
// thread in batches (found) as it goes, so the list grows while the window stays free; a failure of the walk
// arrives as an error report for the window to show (reported), and the end once (finished). stop() cancels and
// waits for the worker; no signal is delivered after the object is deleted. One object per read.
class ListScan : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QStringList paths;
        QStringList patterns;
        // A folder that gives nothing for the patterns is looked at again for the other kinds of picture.
        bool offerOtherPictures = false;
    };
    // A folder that gave no picture for the patterns but holds other pictures the program reads.
    struct Offer
    {
        int at = 0; // how many rows the read had found before this folder's others
        QStringList paths;
        bool besidePng = false; // the folder had PNG pictures too: the others go after them
    };

    explicit ListScan(Request request, QObject* parent = nullptr);
    ~ListScan() override;

    void start();
    // Cancels the read and returns once the worker has ended.
    void stop();

    // Rows are handed over at most this often (milliseconds; 0: after each folder).
    void setBatchInterval(int milliseconds) { m_batchInterval = milliseconds; }
    // Runs on the worker before each folder it reads; the tests hold the read there (until it is cancelled).
    void setGate(std::function<void(const std::atomic_bool& cancelled)> gate) { m_gate = std::move(gate); }

    // Known once finished has arrived: the visible paths found in folders (the screening need not look them up
    // again), and the folders with other pictures.
    const QSet<QString>& seenByScan() const { return m_seen; }
    const QList<Offer>& offers() const { return m_offers; }

signals:
    void found(const QStringList& paths);
    void reported(const QString& description, const QString& location, int line);
    void finished();

private:
    void work();
    void readFolder(const QString& folder);
    void flush(bool always);

    Request m_request;
    QThread* m_thread = nullptr;
    std::atomic_bool m_cancel = false;
    int m_batchInterval = 30;
    std::function<void(const std::atomic_bool& cancelled)> m_gate;
    // The worker's own while it runs; handed over with finished.
    QStringList m_pending;
    qint64 m_lastFlush = 0;
    int m_rowsFound = 0;
    QSet<QString> m_seen;
    QList<Offer> m_offers;
};
