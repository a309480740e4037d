#pragma once

#include "gui/desktop/SoundPlayer.h"
#include "platform/Desktop.h"

// The desktop as Qt and the system give it: QMessageBox, the folder dialog,
// libcanberra for sounds, the default handlers for links and the session
// bus's notification service. Boxes and the picker are modal to the active window.
class QtDesktop final : public Desktop {
public:
    void showMessage(const QString& text, const QString& title, Icon icon) override;
    OverwriteAnswer askOverwrite(const QString& text, const QString& details, const QString& title,
                                 std::stop_token stop = {}) override;
    bool askYesNo(const QString& text, const QString& title) override;
    bool showMessageOffering(const QString& text, const QString& title, Icon icon, const QString& action) override;
    std::optional<QString> pickFolder(const QString& title, const QString& startFolder) override;
    void playSound(const QString& file) override;
    bool openUrl(const QUrl& url) override;
    void notify(const QString& title, const QString& text) override;

    // For tests and for a quiet end: true when no sound plays within the time given.
    bool waitForSounds(int msecs) { return m_sound.waitForIdle(msecs); }

private:
    SoundPlayer m_sound;
};
