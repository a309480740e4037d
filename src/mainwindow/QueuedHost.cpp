/*
 * Carries the engine's reports and questions from its thread to the thread of this object. Reports
 * gather in m_pending under the mutex, and one queued call leads through deliverWhenDue() to
 * deliverNow(), which passes the batch to the receiver. A question blocks the engine's thread
 * until ask() has an answer or abandon() is called.
 */
#include "QueuedHost.h"

#include <utility>

QueuedHost::QueuedHost(qsizetype logLines, Receiver receiver)
    : m_receiver(std::move(receiver))
    , m_logLines(logLines)
{
    m_dueTimer.setSingleShot(true);
    connect(&m_dueTimer, &QTimer::timeout, this, &QueuedHost::deliverNow);
}

void QueuedHost::deliverNow()
{
    Reports reports;
    {
        // The receiver is called after the lock is released, so the engine can go on reporting
        // meanwhile; a report that comes after the swap posts a new delivery.
        const std::lock_guard lock(m_mutex);
        reports = std::exchange(m_pending, Reports());
        m_deliveryPosted = false;
    }
    m_dueTimer.stop();
    m_sinceDelivery.start();
    if (!reports.logLines.isEmpty() || reports.statusText || reports.logButtonEnabled || reports.clearButtonEnabled)
        m_receiver.deliver(reports);
}

void QueuedHost::deliverWhenDue()
{
    // Before the first delivery there is nothing to wait for, so it counts as due at once.
    const qint64 since = m_sinceDelivery.isValid() ? m_sinceDelivery.elapsed() : StatusIntervalMs;
    if (since >= StatusIntervalMs)
        deliverNow();
    else if (!m_dueTimer.isActive())
        m_dueTimer.start(int(StatusIntervalMs - since));
}

// Called with m_mutex held. The flag stays set while the due timer runs, so reports of that time
// join the same batch.
void QueuedHost::postDelivery()
{
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, &QueuedHost::deliverWhenDue, Qt::QueuedConnection);
}

void QueuedHost::abandon()
{
    const std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_answered.notify_all();
}

bool QueuedHost::abandoned() const
{
    const std::lock_guard lock(m_mutex);
    return m_abandoned;
}

void QueuedHost::setStatusText(const QString& text)
{
    const std::lock_guard lock(m_mutex);
    m_pending.statusText = text;
    postDelivery();
}

void QueuedHost::appendLogLine(const QString& line)
{
    const std::lock_guard lock(m_mutex);
    m_pending.logLines.append(line);
    ++m_logLines;
    postDelivery();
}

void QueuedHost::setLogButtonEnabled(bool enabled)
{
    const std::lock_guard lock(m_mutex);
    m_pending.logButtonEnabled = enabled;
    postDelivery();
}

void QueuedHost::setClearButtonEnabled(bool enabled)
{
    const std::lock_guard lock(m_mutex);
    m_pending.clearButtonEnabled = enabled;
    postDelivery();
}

bool QueuedHost::confirmOverwrite(const QString& question)
{
    std::unique_lock lock(m_mutex);
    if (m_abandoned)
        return false;
    m_answer.reset();
    QMetaObject::invokeMethod(
        this, [this, question] { ask(question); }, Qt::QueuedConnection);
    // The lock is held from the reset up to this wait, so ask() cannot store its answer unnoticed.
    // Abandoned without an answer counts as no.
    m_answered.wait(lock, [this] { return m_answer.has_value() || m_abandoned; });
    return m_answer.value_or(false);
}

void QueuedHost::ask(const QString& question)
{
    // What the walk reported before the question shows first.
    deliverNow();
    const bool yes = m_receiver.ask(question);
    const std::lock_guard lock(m_mutex);
    m_answer = yes;
    m_answered.notify_all();
}
