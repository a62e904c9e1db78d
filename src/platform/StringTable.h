#pragma once

// Text of a string-table id; "" for an id without a string.
const char* LoadStringId(unsigned id);
