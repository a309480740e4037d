/*
 * Processes pending events on the first call, then at most every IntervalMs.
 */
#include "EventLoopYield.h"

#include <QCoreApplication>

void EventLoopYield::operator()()
{
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < IntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceLast.start();
}
