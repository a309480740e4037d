#pragma once

#include <QString>
#include <QThreadPool>

#include <atomic>

// Plays sound files through the desktop's event sound service (libcanberra)
// on a worker thread of its own, so a slow or missing sound device never
// holds up the window. A file that is missing or cannot be played gives the
// desktop's "complete" sound instead; with no sound device nothing is heard.
class SoundPlayer {
public:
    SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    // Cuts a sound short rather than waiting for its end.
    ~SoundPlayer();

    // Returns at once.
    void play(const QString& file);
    // True when no sound is playing or waiting within the time given.
    bool waitForIdle(int msecs);

private:
    void playNow(const QString& file);

    QThreadPool m_pool;
    std::atomic<bool> m_stopping = false;
};
