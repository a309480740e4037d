#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <mutex>

// What a run has done so far. The engine counts as it goes; whoever shows
// progress reads a snapshot at its own pace from any thread, so nothing is
// sent to a view for each file.
class RunCounts {
public:
    struct Snapshot {
        quint64 entriesChecked = 0;
        quint64 filesCopied = 0;
        quint64 bytesCopied = 0;
        quint64 failures = 0;
        // The source folder the walk is in, ending in "/".
        QByteArray folder;
        // With /V: bytes of the copies read back so far.
        quint64 bytesVerified = 0;
        // /N: files left as they are, their targets being the same.
        quint64 filesUnchanged = 0;
    };

    void reset()
    {
        m_entriesChecked = 0;
        m_filesCopied = 0;
        m_bytesCopied = 0;
        m_failures = 0;
        m_bytesVerified = 0;
        m_filesUnchanged = 0;
        setFolder({});
    }
    void entryChecked() { m_entriesChecked.fetch_add(1, std::memory_order_relaxed); }
    // Bytes as the copies write them; a copy that fails or stops takes its own back.
    void addBytes(qint64 bytes) { m_bytesCopied.fetch_add(quint64(bytes), std::memory_order_relaxed); }
    void addVerifiedBytes(qint64 bytes) { m_bytesVerified.fetch_add(quint64(bytes), std::memory_order_relaxed); }
    void fileCopied() { m_filesCopied.fetch_add(1, std::memory_order_relaxed); }
    void fileUnchanged() { m_filesUnchanged.fetch_add(1, std::memory_order_relaxed); }
    void failed() { m_failures.fetch_add(1, std::memory_order_relaxed); }
    void setFolder(const QByteArray& folder)
    {
        std::lock_guard lock(m_mutex);
        m_folder = folder;
    }

    Snapshot snapshot() const
    {
        Snapshot snapshot{m_entriesChecked.load(std::memory_order_relaxed),
                          m_filesCopied.load(std::memory_order_relaxed),
                          m_bytesCopied.load(std::memory_order_relaxed),
                          m_failures.load(std::memory_order_relaxed),
                          {},
                          m_bytesVerified.load(std::memory_order_relaxed),
                          m_filesUnchanged.load(std::memory_order_relaxed)};
        std::lock_guard lock(m_mutex);
        snapshot.folder = m_folder;
        return snapshot;
    }

private:
    std::atomic<quint64> m_entriesChecked = 0;
    std::atomic<quint64> m_filesCopied = 0;
    std::atomic<quint64> m_bytesCopied = 0;
    std::atomic<quint64> m_failures = 0;
    std::atomic<quint64> m_bytesVerified = 0;
    std::atomic<quint64> m_filesUnchanged = 0;
    mutable std::mutex m_mutex;
    QByteArray m_folder;
};
