#pragma once

#include "platform/Desktop.h"

#include <functional>

// The desktop of a run without the window: messages go to standard error,
// the overwrite question gets the answer given on the command line, and
// nothing is played or opened.
class TerminalDesktop final : public Desktop {
public:
    explicit TerminalDesktop(bool answerYes);

    void showMessage(const QString& text, const QString& title, Icon icon) override;
    OverwriteAnswer askOverwrite(const QString& text, const QString& details, const QString& title,
                                 std::stop_token stop) override;
    std::optional<QString> pickFolder(const QString&, const QString&) override { return std::nullopt; }
    void playSound(const QString&) override {}
    bool openUrl(const QUrl&) override { return false; }

    // Existing targets left as they were because the answer was no.
    int skipped() const { return m_skipped; }
    // Called before a message, so that it does not land inside the progress line.
    std::function<void()> beforeMessage;

private:
    bool m_answerYes;
    int m_skipped = 0;
};
