#include "run/QueuedHost.h"

#include <utility>

QueuedHost::QueuedHost(Receiver receiver, std::stop_token stop)
    : m_receiver(std::move(receiver))
    , m_stop(std::move(stop))
{
    m_dueTimer.setSingleShot(true);
    connect(&m_dueTimer, &QTimer::timeout, this, &QueuedHost::deliverNow);
}

void QueuedHost::deliverNow()
{
    Reports reports;
    {
        const std::lock_guard lock(m_mutex);
        reports = std::exchange(m_pending, Reports());
        m_deliveryPosted = false;
    }
    m_dueTimer.stop();
    m_sinceDelivery.start();
    if (!reports.logLines.isEmpty())
        m_receiver.deliver(reports);
}

void QueuedHost::deliverWhenDue()
{
    // The first delivery counts as due. Later, 20 ms after one, the timer gets the remaining 30.
    const qint64 since = m_sinceDelivery.isValid() ? m_sinceDelivery.elapsed() : StatusIntervalMs;
    if (since >= StatusIntervalMs)
        deliverNow();
    else if (!m_dueTimer.isActive())
        m_dueTimer.start(int(StatusIntervalMs - since));
}

void QueuedHost::postDelivery()
{
    if (m_deliveryPosted)
        return;
    // Stays set while the timer runs, so reports arriving meanwhile join the same batch.
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, &QueuedHost::deliverWhenDue, Qt::QueuedConnection);
}

void QueuedHost::appendLogLine(const QString& line)
{
    const std::lock_guard lock(m_mutex);
    m_pending.logLines.append(line);
    postDelivery();
}

OverwriteAnswer QueuedHost::confirmOverwrite(const QString& question, const OverwriteFiles& files)
{
    std::unique_lock lock(m_mutex);
    if (m_stop.stop_requested())
        return OverwriteAnswer::No;
    // An earlier question's answer would end the wait at once.
    m_answer.reset();
    QMetaObject::invokeMethod(
        this, [this, question, files] { ask(question, files); }, Qt::QueuedConnection);
    m_answered.wait(lock, m_stop, [this] { return m_answer.has_value(); });
    return m_answer.value_or(OverwriteAnswer::No);
}

bool QueuedHost::keepOnRecord()
{
    std::unique_lock lock(m_mutex);
    if (m_stop.stop_requested() || !m_receiver.record)
        return !m_receiver.record;
    m_writeRecord.reset();
    QMetaObject::invokeMethod(
        this,
        [this] {
            deliverNow();
            std::function<Status()> write = m_receiver.record();
            const std::lock_guard lock(m_mutex);
            m_writeRecord = std::move(write);
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    m_answered.wait(lock, m_stop, [this] { return m_writeRecord.has_value(); });
    if (!m_writeRecord)
        return false;
    const std::function<Status()> write = std::exchange(m_writeRecord, std::nullopt).value();
    lock.unlock();
    return write().ok();
}

void QueuedHost::ask(const QString& question, const OverwriteFiles& files)
{
    // What the walk reported before the question shows first.
    deliverNow();
    const OverwriteAnswer answer = m_receiver.ask(question, files);
    const std::lock_guard lock(m_mutex);
    m_answer = answer;
    m_answered.notify_all();
}
