#include "gui/desktop/SoundPlayer.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <condition_variable>
#include <mutex>

namespace {

constexpr uint32_t SoundId = 1;
// Longer than any finish sound; a backend that never reports the end is given up.
constexpr int LongestSoundMs = 30000;

struct Playback {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

void onFinished(ca_context*, uint32_t, int, void* userdata)
{
    auto* playback = static_cast<Playback*>(userdata);
    const std::lock_guard lock(playback->mutex);
    playback->done = true;
    playback->ended.notify_all();
}

int startSound(ca_context* context, const char* key, const QByteArray& value, Playback& playback)
{
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS)
        return CA_ERROR_OOM;
    ca_proplist_sets(properties, key, value.constData());
    ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, "Copy finished");
    ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    const int result = ca_context_play_full(context, SoundId, properties, onFinished, &playback);
    ca_proplist_destroy(properties);
    return result;
}

// ALSA's library writes its errors to standard error, some sixteen lines on
// a machine without a sound card for every sound; a missing sound is no
// news worth a line on the terminal.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

SoundPlayer::SoundPlayer()
{
    m_pool.setMaxThreadCount(1);
    snd_lib_error_set_handler(quietAlsaError);
}

SoundPlayer::~SoundPlayer()
{
    m_stopping = true;
    m_pool.clear();
    m_pool.waitForDone();
}

void SoundPlayer::play(const QString& file)
{
    m_pool.start([this, file] { playNow(file); });
}

bool SoundPlayer::waitForIdle(int msecs)
{
    return m_pool.waitForDone(msecs);
}

void SoundPlayer::playNow(const QString& file)
{
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Tavlo", nullptr);

    Playback playback;
    int result = CA_ERROR_NOTFOUND;
    const QFileInfo info(file);
    if (info.isFile() && info.isReadable())
        result = startSound(context, CA_PROP_MEDIA_FILENAME, QFile::encodeName(info.absoluteFilePath()), playback);
    if (result != CA_SUCCESS)
        result = startSound(context, CA_PROP_EVENT_ID, QByteArrayLiteral("complete"), playback);

    if (result == CA_SUCCESS) {
        const QDeadlineTimer deadline(LongestSoundMs);
        std::unique_lock lock(playback.mutex);
        while (!playback.done && !m_stopping && !deadline.hasExpired())
            playback.ended.wait_for(lock, std::chrono::milliseconds(50));
        lock.unlock();
        if (!playback.done)
            ca_context_cancel(context, SoundId);
    }
    // Also waits for the finish callback, so playback outlives every call into it.
    ca_context_destroy(context);
}
