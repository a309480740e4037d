#pragma once

#include "platform/Desktop.h"

#include <QList>
#include <QStringList>

#include <functional>

// Records every request and answers from a queue, so no box ever waits for a person.
class FakeDesktop final : public Desktop {
public:
    struct Message {
        QString text;
        QString title;
        Icon icon = Icon::None;
    };

    void setNextAnswer(bool yes) { m_answers.append(yes ? OverwriteAnswer::Yes : OverwriteAnswer::No); }
    void setNextAnswer(OverwriteAnswer answer) { m_answers.append(answer); }
    // A queued nullopt is a reply too: that pick returns no folder, and the next entry waits for
    // the next call.
    void setNextFolder(std::optional<QString> folder) { m_folders.append(folder); }

    void showMessage(const QString& text, const QString& title, Icon icon) override
    {
        messages.append({text, title, icon});
    }
    OverwriteAnswer askOverwrite(const QString& text, const QString& details, const QString& title,
                                 std::stop_token stop) override
    {
        questions.append({text, title, Icon::Question});
        questionDetails.append(details);
        if (whenAsked)
            whenAsked(text);
        // A stop while the question is up closes it as No.
        if (stop.stop_requested() || m_answers.isEmpty())
            return OverwriteAnswer::No;
        return m_answers.takeFirst();
    }
    // Told as a message; the offered button is pressed when the next answer is Yes.
    bool showMessageOffering(const QString& text, const QString& title, Icon icon, const QString& action) override
    {
        messages.append({text, title, icon});
        offers.append(action);
        return !m_answers.isEmpty() && m_answers.takeFirst() == OverwriteAnswer::Yes;
    }
    bool askYesNo(const QString& text, const QString& title) override
    {
        questions.append({text, title, Icon::Warning});
        return !m_answers.isEmpty() && m_answers.takeFirst() == OverwriteAnswer::Yes;
    }
    std::optional<QString> pickFolder(const QString& title, const QString& startFolder) override
    {
        pickerCalls.append({title, startFolder});
        return m_folders.isEmpty() ? std::nullopt : m_folders.takeFirst();
    }
    void playSound(const QString& file) override { sounds.append(file); }
    bool openUrl(const QUrl& url) override
    {
        urls.append(url);
        return true;
    }
    void notify(const QString& title, const QString& text) override { notifications.append({text, title}); }

    // Runs while a question is up, before it is answered.
    std::function<void(const QString& question)> whenAsked;

    QList<Message> messages;
    // The buttons messages offered, in their order.
    QStringList offers;
    QList<Message> questions;
    // The informative text under each question.
    QStringList questionDetails;
    QList<QPair<QString, QString>> pickerCalls;
    QStringList sounds;
    QList<QUrl> urls;
    QList<Message> notifications;

private:
    QList<OverwriteAnswer> m_answers;
    QList<std::optional<QString>> m_folders;
};
