// Replaced by the kernel's sources.
