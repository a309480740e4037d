#pragma once

#include "CopyHost.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The engine's host while the engine runs on a worker thread. What the engine
// reports is kept here and handed to the window's thread in queued calls:
// the log lines in batches and in their order, the status at most every
// StatusIntervalMs (the latest text wins). The overwrite question is asked on
// the window's thread while the walk waits for the answer. Made and used on
// the window's thread; the CopyHost calls come from the one worker thread.
class QueuedHost final : public QObject, public CopyHost {
    Q_OBJECT

public:
    static constexpr int StatusIntervalMs = 50;

    // What the engine has reported since the last delivery.
    struct Reports {
        QStringList logLines;
        std::optional<QString> statusText;
        std::optional<bool> logButtonEnabled;
        std::optional<bool> clearButtonEnabled;
    };
    // Both are called on the window's thread.
    struct Receiver {
        std::function<void(const Reports&)> deliver;
        std::function<bool(const QString& question)> ask;
    };

    // logLines: the lines the log holds when the run starts.
    QueuedHost(qsizetype logLines, Receiver receiver);

    // Delivers what is pending at once, whenever the last delivery was.
    void deliverNow();
    // Counts a line the window appends itself, as the engine's header rule looks at the log's size.
    void countWindowLine() { ++m_logLines; }
    // The window goes away: a question waiting or still to come is answered No.
    void abandon();
    bool abandoned() const;

    void setStatusText(const QString& text) override;
    void appendLogLine(const QString& line) override;
    qsizetype logLineCount() const override { return m_logLines; }
    void setLogButtonEnabled(bool enabled) override;
    void setClearButtonEnabled(bool enabled) override;
    bool confirmOverwrite(const QString& question) override;
    // The window's thread runs its own event loop.
    void yield() override {}

private:
    // Worker side, with the lock held: one queued delivery at a time.
    void postDelivery();
    void deliverWhenDue();
    void ask(const QString& question);

    Receiver m_receiver;
    std::atomic<qsizetype> m_logLines;

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    Reports m_pending;
    bool m_deliveryPosted = false;
    std::optional<bool> m_answer;
    bool m_abandoned = false;

    // The window's thread only.
    QTimer m_dueTimer;
    QElapsedTimer m_sinceDelivery;
};
