/*
 * Stands in for message boxes on a terminal: messages go to standard error, and every question
 * gets the one answer fixed at construction, refusals being counted.
 */
#include "TerminalDesktop.h"

#include <cstdio>

TerminalDesktop::TerminalDesktop(bool answerYes)
    : m_answerYes(answerYes)
{}

void TerminalDesktop::showMessage(const QString& text, const QString&, Icon)
{
    if (beforeMessage)
        beforeMessage();
    std::fprintf(stderr, "tavlo: %s\n", qPrintable(text));
    std::fflush(stderr);
}

bool TerminalDesktop::askYesNo(const QString&, const QString&, Icon, bool)
{
    if (!m_answerYes)
        ++m_skipped;
    return m_answerYes;
}
