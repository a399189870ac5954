// Only the host of the test programs' precompiled headers.
