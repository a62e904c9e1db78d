#pragma once
#include <QString>

// The running test's own temporary folder, for its screenshots. Every failure message of the
// test names it; it is kept when the test fails (or FENNICK_KEEP_SHOTS is set, to look at the
// pictures of passing tests) and removed otherwise, or when it is empty.
QString TestFolder();
