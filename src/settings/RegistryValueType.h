#pragma once

// Value types as stored. The numbers are the registry's own, so a value that
// another tool wrote keeps its meaning; the program writes only String and Dword.
enum class RegistryValueType : int {
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
    Qword = 11,
};
