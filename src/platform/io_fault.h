// A test hook for fault injection in the file services of "platform/dos_file.h".
//
// When an injector is installed it is called before every host open, read, write, sync and
// rename those services make; a non-zero return is taken as the errno of that call, which then
// fails without touching the file. Tests use it to fail the Nth write and check what is left.
#pragma once

#include <functional>
#include <string>

namespace talvex::platform {

enum class FaultPoint { kOpen, kRead, kWrite, kSync, kRename };

using FaultInjector = std::function<int(FaultPoint point, const std::string& hostPath)>;

// An empty function removes the injector.
void setFaultInjector(FaultInjector injector);

}  // namespace talvex::platform
