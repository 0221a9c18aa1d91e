// Forcing one instruction set for a scope through KORVANIX_INSTRUCTION_SET,
// for the tests that run every SIMD path of one build on one machine.
#ifndef KORVANIX_TEST_FORCED_SET_H
#define KORVANIX_TEST_FORCED_SET_H

#include <cstdlib>

// Sets the variable for the scope, and takes it away again.
class ForcedSet {
public:
    explicit ForcedSet(const char* name) { setenv("KORVANIX_INSTRUCTION_SET", name, 1); }
    ~ForcedSet() { unsetenv("KORVANIX_INSTRUCTION_SET"); }
    ForcedSet(const ForcedSet&) = delete;
    ForcedSet& operator=(const ForcedSet&) = delete;
};

#endif
