#pragma once

#include "platform/OverwriteAnswer.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>

// What the program asks of the desktop: message boxes, the folder picker,
// sounds, links and notifications. Windows receive it, so tests answer without a person.
class Desktop {
public:
    enum class Icon { None, Information, Warning, Question, Critical };

    virtual ~Desktop() = default;

    virtual void showMessage(const QString& text, const QString& title, Icon icon) = 0;
    // The overwrite question, with the buttons Yes, No (the default, and the
    // answer when the box is closed), Yes to All, No to All and Cancel, and
    // details under the text (the box's informative text). Once stop is
    // requested the question closes as No.
    virtual OverwriteAnswer askOverwrite(const QString& text, const QString& details, const QString& title,
                                         std::stop_token stop = {}) = 0;
    // A warning with the buttons Yes and No (the default, and the answer
    // when the box is closed); true for Yes. A desktop that cannot ask says No.
    virtual bool askYesNo(const QString& text, const QString& title)
    {
        Q_UNUSED(text);
        Q_UNUSED(title);
        return false;
    }
    // A message with OK (the default, and the answer when the box is closed)
    // and a button that offers what to do next, captioned action; true when
    // that was pressed. A desktop that cannot offer shows the message alone.
    virtual bool showMessageOffering(const QString& text, const QString& title, Icon icon, const QString& action)
    {
        Q_UNUSED(action);
        showMessage(text, title, icon);
        return false;
    }
    // The chosen folder, or nothing when the picker was cancelled. An empty
    // start folder means no preselection.
    virtual std::optional<QString> pickFolder(const QString& title, const QString& startFolder) = 0;
    // Starts playing a sound file and returns at once.
    virtual void playSound(const QString& file) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows a passing notification and returns at once; where the desktop has
    // no notification service nothing shows. A desktop that cannot notify ignores it.
    virtual void notify(const QString& title, const QString& text)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
    }
};
