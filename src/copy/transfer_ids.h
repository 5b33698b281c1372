#pragma once

#include <expected>
#include <string>

namespace fenk::copy {

// The next plain transfer id: the decimal value of the process-wide id counter,
// which starts at 1.
std::string next_plain_transfer_id();

// A Verified Delivery transfer id of 70 digits: "1", the time in nanoseconds since
// 1970 in 39 digits, the process id in 10 and the next value of the same counter in
// 20. Fails with the clock's complaint when it reads before 1970.
std::expected<std::string, std::string> make_verified_transfer_id();

// The next conflict token: a process-wide counter from 1, in decimal.
std::string next_conflict_token();

} // namespace fenk::copy
