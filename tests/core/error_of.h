// The message of the error a call raises, for the tests of both test
// binaries (R-free core tests and the tests of the R-facing classes).
#ifndef KORVANIX_TEST_ERROR_OF_H
#define KORVANIX_TEST_ERROR_OF_H

#include <exception>
#include <functional>
#include <string>

namespace korvanix_test {

// What the exception raised by `call` says; "" when nothing was raised.
inline std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace korvanix_test

#endif
