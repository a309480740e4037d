#include "engine/SourceMounts.h"

#include <cstdlib>
#include <memory>

SourceMounts::SourceMounts(const QByteArray& top)
    : m_top(top)
    , m_points(MountPoints::read())
{
    if (!m_points.declaresAny())
        return;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(top.constData(), nullptr), &std::free);
    m_resolvedTop = resolved ? QByteArray(resolved.get()) : top;
    if (!m_resolvedTop.endsWith('/'))
        m_resolvedTop += '/';
}

bool SourceMounts::unmounted(const QByteArray& folder) const
{
    return m_points.declaresAny() && folder.startsWith(m_top) &&
           m_points.unmounted(m_resolvedTop + folder.mid(m_top.size()));
}
