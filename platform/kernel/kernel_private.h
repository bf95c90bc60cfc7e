// State of the kernel's own files that a new machine root resets.
#pragma once

void Kernel_ResetTempPath();
void Kernel_ResetModulePath();
