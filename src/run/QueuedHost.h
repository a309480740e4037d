#pragma once

#include "engine/CopyHost.h"
#include "platform/FileError.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

// The engine's host while the engine runs on other threads. What the engine
// reports is kept here and handed to the window's thread in queued calls:
// the log lines in batches and in their order, at most every
// StatusIntervalMs. The stages are not: a run's status follows its counts
// (RunProgress::statusText). The overwrite question is asked on
// the window's thread while the walk waits for the answer; once the run's
// stop is requested it is answered No. Made and used on the window's thread.
class QueuedHost final : public QObject, public CopyHost {
    Q_OBJECT

public:
    static constexpr int StatusIntervalMs = 50;

    // What the engine has reported since the last delivery.
    struct Reports {
        QStringList logLines;
    };
    // Both are called on the window's thread.
    struct Receiver {
        std::function<void(const Reports&)> deliver;
        std::function<OverwriteAnswer(const QString& question, const OverwriteFiles& files)> ask;
        // Called after the lines are delivered: what writes them to the disk,
        // which the engine's thread then runs, so that the window does not wait.
        std::function<std::function<Status()>()> record;
    };

    QueuedHost(Receiver receiver, std::stop_token stop);

    // Delivers what is pending at once, whenever the last delivery was.
    void deliverNow();

    void setStage(Stage) override {}
    void appendLogLine(const QString& line) override;
    OverwriteAnswer confirmOverwrite(const QString& question, const OverwriteFiles& files) override;
    bool keepOnRecord() override;

private:
    // Worker side, with the lock held: one queued delivery at a time.
    void postDelivery();
    void deliverWhenDue();
    void ask(const QString& question, const OverwriteFiles& files);

    Receiver m_receiver;
    const std::stop_token m_stop;

    std::mutex m_mutex;
    std::condition_variable_any m_answered;
    Reports m_pending;
    bool m_deliveryPosted = false;
    std::optional<OverwriteAnswer> m_answer;
    // What keepOnRecord runs, once the window's thread has delivered the lines.
    std::optional<std::function<Status()>> m_writeRecord;

    // The window's thread only.
    QTimer m_dueTimer;
    QElapsedTimer m_sinceDelivery;
};
