/*
 * Matches file names against a wildcard pattern folded once at construction; each name is folded
 * the same way before the comparison.
 */
#include "platform/NamePattern.h"

NamePattern::NamePattern(const QString& pattern)
    : m_folded(pattern.toCaseFolded())
    , m_matchesAll(pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
{}

bool NamePattern::matches(const QByteArray& name) const
{
    if (m_matchesAll)
        return true;
    const QString text = QString::fromUtf8(name).toCaseFolded();
    // Greedy matching with one backtrack point for the last "*".
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < m_folded.size() && (m_folded.at(p) == u'?' || m_folded.at(p) == text.at(t))) {
            ++p;
            ++t;
        } else if (p < m_folded.size() && m_folded.at(p) == u'*') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            // The last star takes one more character: "*ab" on "aab" fails at the second "a", then
            // resumes with t = 1.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // With the name used up, trailing stars match nothing, so "a*" accepts "a".
    while (p < m_folded.size() && m_folded.at(p) == u'*')
        ++p;
    return p == m_folded.size();
}
