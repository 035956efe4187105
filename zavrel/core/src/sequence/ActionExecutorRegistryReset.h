// ActionExecutorRegistryReset.h — dropping the process's registry, so that a test can watch it
// being made again (with a new engine folder or native executor factory).
#pragma once

/// Drops the registry and its executors, the engine folder and a replaced factory.
void ResetActionExecutorRegistry();
