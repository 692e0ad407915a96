// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

#include "platform/RunLock.h"
#include "platform/WorkFolder.h"

// The lock of a work folder as another program takes it: the folder opened by its descriptor, the run's lock on it.
class WorkFolderLock
{
public:
    explicit WorkFolderLock(const QString& folder)
    {
        if (m_folder.open(folder, WorkFolder::Check::Owned).isEmpty())
            m_lock.emplace(m_folder);
    }

    // False when the folder could not be opened or another holder has the lock.
    bool tryLock() { return m_lock && m_lock->tryLock(); }
    void unlock()
    {
        if (m_lock)
            m_lock->unlock();
    }
    bool heldByAnother() const { return m_lock && m_lock->heldByAnother(); }

private:
    WorkFolder m_folder;
    std::optional<RunLock> m_lock;
};
