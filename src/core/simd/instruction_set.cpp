#include "instruction_set.h"

#include <cstdlib>
#include <cstring>

namespace korvanix {

namespace {

InstructionSet detect() {
#if defined(__x86_64__) && defined(__GNUC__)
    // x86-64 includes SSE2. GCC's and clang's run-time checks report AVX2
    // only where the operating system also saves the YMM registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return InstructionSet::Avx2;
    return InstructionSet::Sse2;
#elif defined(__SSE2__)
    return InstructionSet::Sse2;
#else
    return InstructionSet::Portable;
#endif
}

}  // namespace

InstructionSet detected_instruction_set() {
    // Initialised once (thread-safe), never changed afterwards.
    static const InstructionSet detected = detect();
    return detected;
}

InstructionSet instruction_set() {
    const InstructionSet detected = detected_instruction_set();
    const char* wanted = std::getenv("KORVANIX_INSTRUCTION_SET");
    if (wanted == nullptr) return detected;
    InstructionSet asked = detected;
    if (std::strcmp(wanted, "portable") == 0) asked = InstructionSet::Portable;
    else if (std::strcmp(wanted, "sse2") == 0) asked = InstructionSet::Sse2;
    else if (std::strcmp(wanted, "avx2") == 0) asked = InstructionSet::Avx2;
    return static_cast<int>(asked) < static_cast<int>(detected) ? asked : detected;
}

const char* instruction_set_name(InstructionSet set) {
    switch (set) {
        case InstructionSet::Portable: return "portable";
        case InstructionSet::Sse2: return "sse2";
        case InstructionSet::Avx2: return "avx2";
    }
    return "portable";
}

}  // namespace korvanix
