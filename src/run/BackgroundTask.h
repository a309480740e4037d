#pragma once

#include <atomic>
#include <functional>
#include <stop_token>

// Work on a thread of its own while the event loop goes on, so that a window
// stays drawn and a Cancel or a stop signal is heard however long it takes:
// the shared start of the target check and the preview.
class BackgroundTask {
public:
    // From the loop's handlers: the work ends at its next step.
    void stop()
    {
        m_stopped = true;
        m_stop.request_stop();
    }
    // stop() was called, whether or not the work had ended by then, or the
    // program quit before the work had ended.
    bool stopped() const { return m_stopped; }
    // The files looked at so far.
    int filesSeen() const { return m_filesSeen; }

protected:
    // Runs work on its thread, running the event loop until it has ended. The
    // loop also ends when the program quits; the work is stopped then.
    void runAside(const std::function<void(std::stop_token)>& work);
    // From the work's thread.
    void setFilesSeen(int files) { m_filesSeen = files; }

private:
    std::stop_source m_stop;
    bool m_stopped = false;
    std::atomic<int> m_filesSeen = 0;
};
