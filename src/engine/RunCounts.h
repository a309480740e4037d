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
        // The whole: the files (and their bytes) that the source's own tests
        // let through, as far as the first look has found them; whether it
        // has found them all.
        quint64 wholeFiles = 0;
        quint64 wholeBytes = 0;
        bool wholeKnown = false;
        // Of the whole, the files done without a copy (the target held them,
        // or their copy failed), and their bytes.
        quint64 filesPassed = 0;
        quint64 bytesPassed = 0;
        // Copies handed over, and ended (copied, failed or stopped).
        quint64 copiesStarted = 0;
        quint64 copiesEnded = 0;
        // The largest copy in flight that is at least LargeFileBytes: its
        // source, size and bytes written so far; no path when there is none.
        QByteArray largeFile;
        quint64 largeFileSize = 0;
        quint64 largeFileDone = 0;
        // /V: each copy is read back, half of its work.
        bool readBack = false;
        // /P: the files removed from the target (or moved into history), and their bytes.
        quint64 filesRemoved = 0;
        quint64 bytesRemoved = 0;
    };

    // A copy this large has a progress of its own.
    static constexpr qint64 LargeFileBytes = qint64(64) << 20;

    void reset()
    {
        m_entriesChecked = 0;
        m_filesCopied = 0;
        m_bytesCopied = 0;
        m_failures = 0;
        m_bytesVerified = 0;
        m_filesUnchanged = 0;
        m_wholeFiles = 0;
        m_wholeBytes = 0;
        m_wholeKnown = false;
        m_readBack = false;
        m_filesPassed = 0;
        m_bytesPassed = 0;
        m_copiesStarted = 0;
        m_copiesEnded = 0;
        m_filesRemoved = 0;
        m_bytesRemoved = 0;
        setFolder({});
        std::lock_guard lock(m_mutex);
        m_large = {};
    }
    void entryChecked() { m_entriesChecked.fetch_add(1, std::memory_order_relaxed); }
    // Bytes as the copies write them; a copy that fails or stops takes its own back.
    void addBytes(qint64 bytes) { m_bytesCopied.fetch_add(quint64(bytes), std::memory_order_relaxed); }
    void addVerifiedBytes(qint64 bytes) { m_bytesVerified.fetch_add(quint64(bytes), std::memory_order_relaxed); }
    void fileCopied() { m_filesCopied.fetch_add(1, std::memory_order_relaxed); }
    void fileUnchanged() { m_filesUnchanged.fetch_add(1, std::memory_order_relaxed); }
    void failed() { m_failures.fetch_add(1, std::memory_order_relaxed); }
    // The first look found a file of the whole; or found them all.
    void addToWhole(qint64 bytes)
    {
        m_wholeBytes.fetch_add(quint64(bytes), std::memory_order_relaxed);
        m_wholeFiles.fetch_add(1, std::memory_order_relaxed);
    }
    void wholeFound() { m_wholeKnown.store(true, std::memory_order_relaxed); }
    void readsBack(bool readBack) { m_readBack.store(readBack, std::memory_order_relaxed); }
    // A file of the whole done without a copy.
    void filePassed(qint64 bytes)
    {
        m_bytesPassed.fetch_add(quint64(bytes), std::memory_order_relaxed);
        m_filesPassed.fetch_add(1, std::memory_order_relaxed);
    }
    void removed(qint64 files, qint64 bytes)
    {
        m_filesRemoved.fetch_add(quint64(files), std::memory_order_relaxed);
        m_bytesRemoved.fetch_add(quint64(bytes), std::memory_order_relaxed);
    }
    void copyStarted() { m_copiesStarted.fetch_add(1, std::memory_order_release); }
    void copyEnded() { m_copiesEnded.fetch_add(1, std::memory_order_release); }
    // A large copy has written done of its size bytes; the largest in flight is shown.
    void largeFileProgress(const QByteArray& source, qint64 size, qint64 done)
    {
        std::lock_guard lock(m_mutex);
        if (m_large.path.isEmpty() || m_large.path == source || quint64(size) > m_large.size)
            m_large = {source, quint64(size), quint64(done)};
    }
    void largeFileEnded(const QByteArray& source)
    {
        std::lock_guard lock(m_mutex);
        if (m_large.path == source)
            m_large = {};
    }
    void setFolder(const QByteArray& folder)
    {
        std::lock_guard lock(m_mutex);
        m_folder = folder;
    }

    quint64 failures() const { return m_failures.load(std::memory_order_relaxed); }

    Snapshot snapshot() const
    {
        Snapshot snapshot;
        snapshot.entriesChecked = m_entriesChecked.load(std::memory_order_relaxed);
        snapshot.filesCopied = m_filesCopied.load(std::memory_order_relaxed);
        snapshot.bytesCopied = m_bytesCopied.load(std::memory_order_relaxed);
        snapshot.failures = m_failures.load(std::memory_order_relaxed);
        snapshot.bytesVerified = m_bytesVerified.load(std::memory_order_relaxed);
        snapshot.filesUnchanged = m_filesUnchanged.load(std::memory_order_relaxed);
        snapshot.wholeFiles = m_wholeFiles.load(std::memory_order_relaxed);
        snapshot.wholeBytes = m_wholeBytes.load(std::memory_order_relaxed);
        snapshot.wholeKnown = m_wholeKnown.load(std::memory_order_relaxed);
        snapshot.readBack = m_readBack.load(std::memory_order_relaxed);
        snapshot.filesRemoved = m_filesRemoved.load(std::memory_order_relaxed);
        snapshot.bytesRemoved = m_bytesRemoved.load(std::memory_order_relaxed);
        snapshot.filesPassed = m_filesPassed.load(std::memory_order_relaxed);
        snapshot.bytesPassed = m_bytesPassed.load(std::memory_order_relaxed);
        // Ended before started: a copy read as ended is read as started too.
        snapshot.copiesEnded = m_copiesEnded.load(std::memory_order_acquire);
        snapshot.copiesStarted = m_copiesStarted.load(std::memory_order_acquire);
        std::lock_guard lock(m_mutex);
        snapshot.folder = m_folder;
        snapshot.largeFile = m_large.path;
        snapshot.largeFileSize = m_large.size;
        snapshot.largeFileDone = m_large.done;
        return snapshot;
    }

private:
    std::atomic<quint64> m_entriesChecked = 0;
    std::atomic<quint64> m_filesCopied = 0;
    std::atomic<quint64> m_bytesCopied = 0;
    std::atomic<quint64> m_failures = 0;
    std::atomic<quint64> m_bytesVerified = 0;
    std::atomic<quint64> m_filesUnchanged = 0;
    std::atomic<quint64> m_wholeFiles = 0;
    std::atomic<quint64> m_wholeBytes = 0;
    std::atomic<bool> m_wholeKnown = false;
    std::atomic<bool> m_readBack = false;
    std::atomic<quint64> m_filesPassed = 0;
    std::atomic<quint64> m_bytesPassed = 0;
    std::atomic<quint64> m_copiesStarted = 0;
    std::atomic<quint64> m_copiesEnded = 0;
    std::atomic<quint64> m_filesRemoved = 0;
    std::atomic<quint64> m_bytesRemoved = 0;
    mutable std::mutex m_mutex;
    QByteArray m_folder;
    struct LargeFile {
        QByteArray path;
        quint64 size = 0;
        quint64 done = 0;
    } m_large;
};
