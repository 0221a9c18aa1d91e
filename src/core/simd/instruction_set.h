// The instruction sets the lane kernels are compiled for, and the one this
// processor runs. Nothing here needs a compiler flag: the AVX2 kernels carry
// their target on every function (lanes_avx2.cpp) and are called only where
// detected_instruction_set() says the processor has AVX2.
#ifndef KORVANIX_CORE_INSTRUCTION_SET_H
#define KORVANIX_CORE_INSTRUCTION_SET_H

namespace korvanix {

// Ordered: each set can run the kernels of the sets before it.
enum class InstructionSet { Portable = 0, Sse2 = 1, Avx2 = 2 };

// The widest set both compiled in and supported by the processor (and its
// operating system, which must save the 256-bit registers). Found once.
InstructionSet detected_instruction_set();

// The set the operations use: the detected one, lowered (never raised) by the
// environment variable KORVANIX_INSTRUCTION_SET = "portable" | "sse2" |
// "avx2", which exists so that tests can run every path of one build on one
// machine. Read at every call: an operation picks its kernels once, at its
// start.
InstructionSet instruction_set();

const char* instruction_set_name(InstructionSet set);

}  // namespace korvanix

#endif
