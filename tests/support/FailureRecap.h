// Repeats every failed assertion, with its test's name, after the run's
// summary: a long log is often read by its end only, and the reason for a
// failure would otherwise sit far above it.
#pragma once

namespace hpil::test {

// Call once after InitGoogleTest.
void AddFailureRecap();

}  // namespace hpil::test
