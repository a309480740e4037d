/*
 * Carries signals out of the handler into Qt's event loop. onSignal() writes one byte, the
 * notifier calls readPipe(), and that emits received() once for each byte read. The handler has no
 * object to work with, so it finds the pipe through writeEnd, which must be set before the
 * handlers are installed and cleared only after the earlier ones are back.
 */
#include "run/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Handled = {SIGTERM, SIGHUP, SIGINT};

volatile std::sig_atomic_t writeEnd = -1;

void onSignal(int signalNumber)
{
    // write() can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // A full pipe already holds a wake-up; this one may go.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject* parent)
    : QObject(parent)
{
    int ends[2];
    // Non-blocking at both ends: a full pipe cannot stall the handler, and readPipe()'s loop ends
    // once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd.reset(ends[0]);
    m_writeEnd.reset(ends[1]);
    writeEnd = m_writeEnd.get();

    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StopSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on, so the rest of the program never sees EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &action, &m_previous[i]);
}

StopSignals::~StopSignals()
{
    if (!m_writeEnd.valid())
        return;
    for (size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &m_previous[i], nullptr);
    writeEnd = -1;
}

void StopSignals::readPipe()
{
    char byte = 0;
    while (::read(m_readEnd.get(), &byte, 1) == 1)
        emit received(int(byte));
}
