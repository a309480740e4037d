#include "cli/TerminalDesktop.h"

#include "cli/ErrorOutput.h"

TerminalDesktop::TerminalDesktop(bool answerYes)
    : m_answerYes(answerYes)
{}

void TerminalDesktop::showMessage(const QString& text, const QString&, Icon)
{
    if (beforeMessage)
        beforeMessage();
    ErrorOutput::print(text);
}

OverwriteAnswer TerminalDesktop::askOverwrite(const QString&, const QString&, const QString&, std::stop_token)
{
    // Each question on its own, so that every target left is counted.
    if (!m_answerYes)
        ++m_skipped;
    return m_answerYes ? OverwriteAnswer::Yes : OverwriteAnswer::No;
}
