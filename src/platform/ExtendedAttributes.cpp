/*
 * Lists the source's attributes into a buffer that grows as needed, then copies the wanted ones
 * one by one between the two descriptors. Those already written stay on the target when a later
 * one fails.
 */
#include "platform/ExtendedAttributes.h"

#include <cerrno>
#include <cstring>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <vector>

namespace ExtendedAttributes {

Status copyUser(int from, int to, const std::function<bool(const char* name)>& wanted, const QByteArray& source,
                const QByteArray& target, bool* refused)
{
    std::vector<char> names(1024);
    ssize_t size = 0;
    while ((size = ::flistxattr(from, names.data(), names.size())) < 0) {
        if (errno != ERANGE)
            return {}; // the source's file system keeps none
        const ssize_t needed = ::flistxattr(from, nullptr, 0);
        if (needed < 0)
            return {};
        // The list may have grown again since it was measured, hence the loop. The extra byte
        // keeps the size above 0, at which the call would only report a length and fill nothing.
        names.resize(size_t(needed) + 1);
    }
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        if (std::strncmp(name, "user.", 5) != 0 || !wanted(name))
            continue;
        value.resize(XATTR_SIZE_MAX);
        const ssize_t length = ::fgetxattr(from, name, value.data(), value.size());
        if (length < 0 && errno == ENODATA)
            continue; // removed since it was listed
        if (length < 0)
            return Status::fromErrno(errno, source);
        if (::fsetxattr(to, name, value.data(), size_t(length), 0) != 0) {
            if (errno != ENOTSUP)
                return Status::fromErrno(errno, target);
            // This is never reset to false here, so the caller has to initialize it.
            if (refused)
                *refused = true;
            return {};
        }
    }
    return {};
}

} // namespace ExtendedAttributes
