#include "engine/TargetLook.h"

#include "platform/FileAttributes.h"
#include "platform/LinkCopy.h"
#include "platform/SingleFileCopy.h"

FileRules::Target lookAtTarget(const FileAt& target, bool asLink)
{
    FileRules::Target found;
    found.exists = asLink ? LinkCopy::targetExists(target) : SingleFileCopy::targetExists(target);
    if (found.exists) {
        if (const auto attributes = asLink ? LinkCopy::targetAttributes(target) : FileAttributes::read(target);
            attributes.ok())
            found.attributes = attributes.value();
    }
    return found;
}
