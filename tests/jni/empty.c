/* Nothing: measures what the toolchain alone puts into a shared object. */
