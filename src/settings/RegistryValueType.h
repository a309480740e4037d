#pragma once

// Value types as stored: the program writes and reads only these two. The
// numbers are the registry's own, so a value of another type that another tool
// wrote is never taken for one of them (it reads as the default).
enum class RegistryValueType : int {
    String = 1,
    Dword = 4,
};
